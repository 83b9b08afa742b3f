// Keyboard and line input: the only way the door reads from the caller or
// the sysop. wait_key keeps the call alive while it waits (time limit,
// carrier, keyboard time-out, status rows).
#pragma once

#include <cstdint>
#include <string_view>

#include "support/call_state.h"
#include "support/counted_str.h"

namespace term {

using support::counted_ref;
using support::counted_str;

struct input_state {
  counted_str<255> command_word;  // the byte after its last character is zero
  int16_t command_value = 0;
  // The wait for the last key looked at the caller's line: the key was not
  // the sysop's.
  bool waiting_remote = false;
};
// Read here; changed only by the routines of this header.
const input_state& input();
// The word the word routines work on, as a prompt or the translation table
// leaves it.
void set_command_word(std::string_view word);
// Before a key is read whose typist matters (chat, an input file's
// question): the next wait says again who typed it.
void forget_key_source();

support::key_press wait_key();
void input_timed_out();
void line_input(counted_ref target, uint8_t max_len, bool echo);
void get_line(counted_ref target, uint8_t max_len);
void request_redisplay();
counted_str<128> take_word(counted_ref source);
void next_word();
void push_back_word();

// The caller's command line, upper case, as the last prompt read it: the
// word routines take it apart, a command typed at the More prompt waits
// in it for the door, and Ctrl-K empties it. This module alone holds it.
std::string_view command_line();
void set_command_line(std::string_view text);
void clear_command_line();
// Reads the caller's answer into the command line and upper-cases it.
// The line is edited in place, so a Ctrl-K while typing empties it.
void read_command_line();
uint8_t key_filter(uint8_t key);

}  // namespace term
