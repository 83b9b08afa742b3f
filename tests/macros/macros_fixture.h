// A board directory on drive C: (also the current directory) behind the
// POSIX file system, a fake clock, a DOS memory arena, and fakes for the
// terminal and host routines the macro layer calls: they keep what was
// shown, logged and run, and answer the prompts as a test tells them.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/exchange_files.h"
#include "host/pcboard_dat.h"
#include "host/time_limits.h"
#include "macros/calls_below.h"
#include "macros/macros.h"
#include "macros/upcalls.h"
#include "platform/doubles/test_machine.h"
#include "serial/com.h"
#include "support/dos_file.h"
#include "support/host_data.h"
#include "support/run_state.h"
#include "support/strings.h"
#include "term/input.h"
#include "term/local_screen.h"
#include "term/output.h"

// Counts calls like its base and also keeps every name looked for, in order.
class recording_files : public platform::fault_injecting_files {
 public:
  using fault_injecting_files::fault_injecting_files;
  std::vector<std::string> looked_for;
  bool find_first(std::string_view dos_name, uint8_t attribute_mask) override {
    looked_for.emplace_back(dos_name);
    return fault_injecting_files::find_first(dos_name, attribute_mask);
  }
};

// What the fakes of the layers below saw, and how they answer.
struct below_record {
  std::string shown;                // everything sent, "\r\n" for each line end
  std::vector<std::string> pieces;  // each out_raw text
  std::vector<std::string> logged;
  std::vector<std::string> access_asked;
  bool access_granted = true;
  struct program_run {
    std::string sysop_line;
    std::string caller_words;
  };
  std::vector<program_run> programs;
  int more_checks = 0;
  // The More checks (counted from 1) at which the caller answers N.
  std::vector<int> stop_at;
  int waits = 0;
  int force_mores = 0;
  int beeps = 0;
  // Answers typed at ask_none prompts, in order; empty when they run out.
  std::deque<std::string> answers;
  int status_redraws = 0;
};

inline below_record* record = nullptr;

namespace fake_below {

inline void out_raw(std::string_view text) {
  record->pieces.emplace_back(text);
  record->shown.append(text);
}
inline void out_newline() {
  record->shown.append("\r\n");
  term::out.line_count.count_line();
}
inline void out_text_mac(std::string_view text) {
  support::counted_str<255> copy = text;
  macros::expand_macros(copy);
  out_raw(copy);
}
inline void out_line(std::string_view text) {
  out_raw(text);
  out_newline();
}
inline void out_default_color() { out_raw(term::color_code(term::default_color)); }
inline void beep() {
  ++record->beeps;
  out_raw("\x07");
}
// As the real page check: a No answer holds until the next command, and an
// aborted or ending call stops every listing.
inline bool more_prompt() {
  ++record->more_checks;
  if (support::run.logoff_requested || term::out.line_count >= term::stop_requested) return true;
  for (int n : record->stop_at) {
    if (n == record->more_checks) {
      record->shown.append("[More:N]");
      term::out.line_count.stop();
      return true;
    }
  }
  return false;
}
inline void wait_enter() {
  ++record->waits;
  record->shown.append("[Enter]");
  term::out.line_count.start_page();
}
inline support::counted_str<255> ask_none(std::string_view prompt) {
  record->shown.append("[").append(prompt).append("]");
  support::counted_str<255> answer;
  if (!record->answers.empty()) {
    answer = record->answers.front();
    record->answers.pop_front();
  }
  support::to_upper(answer);
  term::set_command_line(answer);
  term::out.line_count.start_page();
  return answer;
}
inline void force_more() {
  ++record->force_mores;
  term::out.line_count.force_more(support::board.user.byte(support::usr::page_length));
}
// The word routines of the input layer.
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
  term::out.line_count.end_stop();
  support::counted_str<255> command = term::command_line();
  term::in.command_word = take_word(command);
  term::set_command_line(command);
}
inline void push_back_word() {
  support::counted_str<255> buffer = term::command_line();
  if (!term::in.command_word.empty()) {
    support::counted_str<255> joined = term::in.command_word;
    joined += " ";
    joined += buffer;
    buffer = joined;
  }
  support::trim_right(buffer);
  term::set_command_line(buffer);
}
inline void log_event(std::string_view text, bool) { record->logged.emplace_back(text); }
inline bool check_file_access(std::string_view name, std::string_view) {
  record->access_asked.emplace_back(name);
  return record->access_granted;
}
inline void run_program(std::string_view sysop_line, std::string_view caller_words) {
  record->programs.push_back({std::string(sysop_line), std::string(caller_words)});
}
inline void draw_status_line(support::status_mode) { ++record->status_redraws; }

}  // namespace fake_below

class macros_test : public ::testing::Test {
 protected:
  platform::test_machine machine;
  platform::temp_dir& dir = machine.drive;
  platform::fake_environment& env = machine.env;
  platform::fake_clock& clock = machine.clock;
  platform::fake_console& console = machine.console;
  recording_files* const files = &machine.use_file_double<recording_files>();
  below_record seen;

  void SetUp() override {
    machine.at(11, 59, 55);

    support::reset_run_state();
    support::reset_host_records();
    support::reset_file_layer();
    term::reset_output();
    term::reset_input();
    term::reset_screen();
    host::reset_names();
    host::reset_line_reader();
    host::reset_times();
    serial::reset_port();
    macros::reset_params();
    macros::reset_upcalls();
    record = &seen;
    macros::below = macros::calls_below{
        fake_below::out_raw,     fake_below::out_newline,   fake_below::out_text_mac,
        fake_below::out_line,    fake_below::out_default_color, fake_below::beep,
        fake_below::more_prompt, fake_below::wait_enter,    fake_below::ask_none,
        fake_below::force_more,  fake_below::next_word,     fake_below::push_back_word,
        fake_below::take_word,   fake_below::log_event,     fake_below::check_file_access,
        fake_below::run_program,
    };
    macros::up.draw_status_line = fake_below::draw_status_line;
  }

  void TearDown() override {
    macros::reset_calls_below();
    macros::reset_upcalls();
    support::reset_file_layer();
    record = nullptr;
  }

  // A DOS memory arena of that size ("" for the default).
  void use_memory(std::string_view size) { machine.use_memory(size); }

  static std::string expanded(std::string_view text) {
    support::counted_str<255> t = text;
    macros::expand_macros(t);
    return t.str();
  }
};
