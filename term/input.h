// Keyboard and line input: the only way the door reads from the caller or
// the sysop. wait_key keeps the call alive while it waits (time limit,
// carrier, keyboard time-out, status rows).
#pragma once

#include <cstdint>
#include <string_view>

#include "support/counted_str.h"

namespace term {

using support::counted_ref;
using support::counted_str;

// Key codes with a fixed meaning.
inline constexpr uint8_t key_no_more_input = 227;  // carrier lost, time-out, logoff
inline constexpr uint8_t key_nothing = 255;        // a sysop key was handled
inline constexpr uint8_t key_abort = 11;           // Ctrl-K: output aborted

struct input_state {
  counted_str<255> command_word;  // the byte after its last character is zero
  int16_t command_value = 0;
  bool waiting_remote = false;
};
extern input_state in;
void reset_input();

uint8_t wait_key();
void input_timed_out();
void line_input(counted_ref target, uint8_t max_len, bool echo);
void get_line(counted_ref target, uint8_t max_len);
void request_redisplay();
counted_str<128> take_word(counted_ref source);
void next_word();
void push_back_word();
uint8_t key_filter(uint8_t key);

}  // namespace term
