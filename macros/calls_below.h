// The routines of the terminal and host layers through which this layer
// shows text, pauses, asks, logs and runs programs. They are the real ones;
// a test puts fakes in their place to see what a display, a help file or a
// translation did, and to answer its prompts.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/counted_str.h"

namespace macros {

struct calls_below {
  // term: output
  void (*out_raw)(std::string_view text);
  void (*out_newline)();
  void (*out_text_mac)(std::string_view text);
  void (*out_line)(std::string_view text);
  void (*out_default_color)();
  void (*beep)();
  // term: prompts and the More check (true: stop the listing)
  bool (*more_prompt)();
  void (*wait_enter)();
  support::counted_str<255> (*ask_none)(std::string_view prompt);
  void (*force_more)();
  // term: the command line's words
  void (*next_word)();
  void (*push_back_word)();
  support::counted_str<128> (*take_word)(support::counted_ref source);
  // host
  void (*log_event)(std::string_view text, bool shown);
  bool (*check_file_access)(std::string_view name, std::string_view list);
  void (*run_program)(std::string_view sysop_line, std::string_view caller_words);
};
extern calls_below below;
// Puts the real routines back.
void reset_calls_below();

}  // namespace macros
