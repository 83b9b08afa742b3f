// Fakes of the terminal and host routines for the fuzz targets: output goes
// nowhere, prompts answer at once, and a caller who keeps being asked to
// press Enter leaves after a while, as a real one would.
#pragma once

#include "macros/calls_below.h"
#include "macros/macros.h"
#include "support/run_state.h"
#include "support/strings.h"
#include "term/input.h"
#include "term/output.h"

namespace fuzz_below {

inline int waits = 0;
inline volatile std::size_t sent = 0;  // keeps the output from being optimised away

inline void out_raw(std::string_view text) { sent = sent + text.size(); }
inline void out_newline() { term::out.line_count.count_line(); }
inline void out_text_mac(std::string_view text) {
  support::counted_str<255> copy = text;
  macros::expand_macros(copy);
  out_raw(copy);
}
inline void out_line(std::string_view text) { out_raw(text); }
inline void out_default_color() {}
inline void beep() {}
inline bool more_prompt() {
  return support::run.logoff_requested || term::out.line_count.stopped();
}
inline void wait_enter() {
  term::out.line_count.start_page();
  if (++waits > 50) support::run.logoff_requested = true;
}
inline support::counted_str<255> ask_none(std::string_view) {
  term::clear_command_line();
  wait_enter();
  return {};
}
inline void force_more() {}
inline support::counted_str<128> take_word(support::counted_ref source) {
  support::trim_left(source);
  support::trim_right(source);
  std::size_t i = 0;
  while (i < source.size() && static_cast<uint8_t>(source[i]) > 32 && source[i] != ';' && source[i] != ',') ++i;
  support::counted_str<128> word = source.view().substr(0, i);
  source.erase(0, i + 1);
  return word;
}
inline void next_word() {
  support::counted_str<255> command = term::command_line();
  term::in.command_word = take_word(command);
  term::set_command_line(command);
}
inline void push_back_word() {}
inline void log_event(std::string_view, bool) {}
inline bool check_file_access(std::string_view, std::string_view) { return true; }
inline void run_program(std::string_view, std::string_view) {}

inline void install() {
  macros::below = macros::calls_below{
      out_raw,    out_newline, out_text_mac, out_line,  out_default_color, beep,
      more_prompt, wait_enter, ask_none,     force_more, next_word,        push_back_word,
      take_word,  log_event,   check_file_access, run_program,
  };
}

}  // namespace fuzz_below
