// A board directory on drive C: (also the current directory) behind the
// POSIX file system, a fake clock, a DOS memory arena, and the macro layer
// over the real terminal and host layers. What it shows is read where the
// sysop's screen gets it (the console); the caller's part is played through
// the terminal's hook table: the caller answers the topic questions as a
// test says and presses Enter at every pause (as an input file would type
// it), and says No at the More checks a test names. Programs are recorded
// by the platform's program double instead of run.
#pragma once

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/exchange_files.h"
#include "host/hooks.h"
#include "host/pcboard_dat.h"
#include "host/time_limits.h"
#include "macros/macros.h"
#include "platform/doubles/program_double.h"
#include "platform/doubles/test_machine.h"
#include "serial/com.h"
#include "serial/hooks.h"
#include "support/dos_file.h"
#include "support/host_data.h"
#include "support/run_state.h"
#include "support/strings.h"
#include "term/hooks.h"
#include "term/input.h"
#include "term/local_screen.h"
#include "term/output.h"
#include "platform/state_reset.h"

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

// What the layers below showed, and how the caller answers.
struct call_record {
  std::string shown;  // everything the sysop's screen got, "\r\n" for each line end
  // Where each text the output channel was given began in shown: the
  // channel polls the local keyboard once before each text it sends.
  std::vector<std::size_t> text_starts;
  int more_checks = 0;
  // The More checks (counted from 1) at which the caller answers N, and
  // those just before which a Ctrl-K of the caller's aborts the output.
  std::vector<int> stop_at;
  std::vector<int> abort_at;
  int waits = 0;  // the "Press (Enter)" pauses answered
  // Answers typed at the topic questions, in order; Enter alone once they
  // run out.
  std::deque<std::string> answers;
  // When set the caller types nothing more at all.
  bool caller_gone = false;
  std::string typing;  // the rest of the answer being typed
  int status_redraws = 0;

  // Each text the output channel was given, in order, with the empty ones.
  std::vector<std::string> pieces() const {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < text_starts.size(); ++i) {
      std::size_t end = i + 1 < text_starts.size() ? text_starts[i + 1] : shown.size();
      texts.push_back(shown.substr(text_starts[i], end - text_starts[i]));
    }
    return texts;
  }
};

inline call_record* record = nullptr;

namespace call_doubles {

// The sysop's screen: every byte written to the local console.
class recording_console : public platform::console {
 public:
  bool write(std::string_view bytes) override {
    if (record) record->shown.append(bytes);
    return true;
  }
  void flush() override {}
};

// A local keyboard nobody types on; it notes where the output stood each
// time the output channel looked at it.
class polled_keyboard : public platform::keyboard {
 public:
  bool key_pressed() override {
    if (record) record->text_starts.push_back(record->shown.size());
    return false;
  }
  uint8_t read_key() override { return 0; }
  int wait_fd() override { return -1; }
};

// The prompts as the terminal shows them to a caller without graphics.
inline constexpr std::string_view topic_hint = " (Enter)=none? ";
inline constexpr std::string_view enter_prompt = "Press (Enter) to continue: ";

// The More check starts with the time-limit check: counted here, and
// answered No (or cut short by a Ctrl-K) where the test says.
inline void page_check() {
  int n = ++record->more_checks;
  if (std::find(record->abort_at.begin(), record->abort_at.end(), n) != record->abort_at.end())
    term::line_count().abort();
  if (std::find(record->stop_at.begin(), record->stop_at.end(), n) != record->stop_at.end()) {
    record->shown.append("[More:N]");
    term::line_count().stop();
  }
}

// The caller's keys, one per wait: a field starts with the next answer at
// a topic question, with Enter alone at a pause.
inline bool caller_key(uint8_t& key) {
  if (record->caller_gone) return false;
  if (record->typing.empty()) {
    if (std::string_view(record->shown).ends_with(topic_hint) && !record->answers.empty()) {
      record->typing = record->answers.front();
      record->answers.pop_front();
    }
    if (std::string_view(record->shown).ends_with(enter_prompt)) ++record->waits;
    record->typing += '\r';
  }
  key = static_cast<uint8_t>(record->typing.front());
  record->typing.erase(0, 1);
  return true;
}

inline void draw_status_line(support::status_mode) { ++record->status_redraws; }

}  // namespace call_doubles

class macros_test : public ::testing::Test {
 protected:
  // Before the machine, which uses them for its life.
  call_doubles::recording_console console;
  call_doubles::polled_keyboard keyboard;
  platform::test_machine machine;
  platform::temp_dir& dir = machine.drive;
  platform::fake_environment& env = machine.env;
  platform::fake_clock& clock = machine.clock;
  recording_files* const files = &machine.use_file_double<recording_files>();
  platform::recording_programs programs;
  std::unique_ptr<platform::scoped_program_runner> runner;
  call_record seen;

  void SetUp() override {
    machine.at(11, 59, 55);
    machine.use_console(console);
    machine.use_keyboard(keyboard);
    // Programs are run without handing the host's files over.
    env.variables["NOSAVE"] = "1";
    runner = std::make_unique<platform::scoped_program_runner>(programs);

    platform::reset_all_state();
    record = &seen;
    // The sysop's screen shows the call, bells and all; events go to the
    // caller log.
    support::board.pcb.set_flag(support::sys::display_flag, true);
    support::board.pcb.set_flag(support::sys::caller_alarm_flag, true);
    support::savestr(support::board.dat.caller_log_path, "CALLERS");
    term::install_hooks({
        .expand_macros = macros::expand_macros,
        .redirected_key = call_doubles::caller_key,
        .check_time_limit = call_doubles::page_check,
    });
    host::install_hooks({
        .expand_command_macros = macros::expand_command_macros,
        .draw_status_line = call_doubles::draw_status_line,
    });
  }

  void TearDown() override {
    platform::reset_all_state();
    runner.reset();
    record = nullptr;
  }

  // A DOS memory arena of that size ("" for the default).
  void use_memory(std::string_view size) { machine.use_memory(size); }

  // The events logged, as the caller log holds them without their indent
  // and padding.
  std::vector<std::string> logged() const {
    std::vector<std::string> events;
    if (!dir.exists("CALLERS")) return events;
    std::string bytes = dir.read("CALLERS");
    for (std::size_t at = 0; at + 64 <= bytes.size(); at += 64) {
      std::string line = bytes.substr(at, 62);
      line.erase(0, line.find_first_not_of(' '));
      line.erase(line.find_last_not_of(' ') + 1);
      events.push_back(line);
    }
    return events;
  }

  // What a topic question shows once the caller has typed the answer.
  static std::string asked(std::string_view question, std::string_view typed = "") {
    return std::string(question) + std::string(call_doubles::topic_hint) + std::string(typed) + "\r\n";
  }
  // What the pause shows: its line, and the line wiped once Enter is typed.
  static std::string paused() {
    std::string prompt(call_doubles::enter_prompt);
    // The line held the line feed and the prompt.
    return "\r\n" + prompt + "\r" + std::string(prompt.size() + 1, ' ') + "\r";
  }

  static std::string expanded(std::string_view text) {
    support::counted_str<255> t = text;
    macros::expand_macros(t);
    return t.str();
  }
};
