// A call in progress for the tests of the time limits, the exit and the
// file services: a board directory on drive C: (also the current
// directory), the fake clock, environment, console and keyboard, DOS
// memory, and macro hooks that expand the few macros these texts use.
//
// Some routines called here belong to modules built alongside (the output
// channel, line input, the line reader, the host files). A test that needs
// one of them asks a probe below and is skipped while it is still a
// stand-in.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/errors.h"
#include "host/exit_log.h"
#include "host/hooks.h"
#include "host/pcboard_dat.h"
#include "host/pcboard_sys.h"
#include "host/time_limits.h"
#include "platform/doubles/test_machine.h"
#include "platform/state_reset.h"
#include "serial/com.h"
#include "support/counted_str.h"
#include "support/dos_file.h"
#include "support/host_data.h"
#include "support/macro_params.h"
#include "support/run_state.h"
#include "support/strings.h"
#include "term/hooks.h"
#include "term/input.h"
#include "term/output.h"

namespace call_test {

// What the host put into the macro slots and asked to expand, and what it
// asked of the display and status hooks, in order.
struct macro_record {
  std::vector<std::string> expanded;  // the texts given to expand_macros
  std::vector<std::string> events;    // "display NAME", "status 0", "result", "close status"
  int16_t line_count_at_display = 0;
};
inline macro_record macros;

inline void replace_every(std::string& text, std::string_view name, std::string_view value) {
  for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
    text.replace(at, name.size(), value);
}

// The macros these texts use, with the values the macro layer gives them.
inline void fake_expand(support::counted_ref text) {
  using namespace support;
  macros.expanded.emplace_back(text.view());
  std::string t(text.view());
  for (auto colour : {"$WHITE$", "$YELLOW$", "$RED$", "$DEFAULT$"}) replace_every(t, colour, "");
  replace_every(t, "@SYSDATE@", today_mmddyy().view());
  replace_every(t, "@SYSTIME@", now_hhmm().view());
  replace_every(t, "$NODE$", board.dat.node_text.view());
  replace_every(t, "$NAME$", run.caller_full_name.view());
  replace_every(t, "$5W$", group_thousands(word_to_text(params.p5w)).view());
  replace_every(t, "$3$", params.p3.view());
  replace_every(t, "$4$", params.p4.view());
  text.assign(t);
}

inline void install_macro_hooks() {
  macros = macro_record{};
  // The host expands through the output channel's table.
  term::install_hooks({.expand_macros = fake_expand});
  host::install_hooks({
      .expand_command_macros = fake_expand,
      .show_logoff_screen =
          [](std::string_view name) {
            macros.events.push_back("display " + std::string(name));
            macros.line_count_at_display = term::line_count();
          },
      .show_result_file = [] { macros.events.push_back("result"); },
      .draw_status_line =
          [](support::status_mode mode) {
            macros.events.push_back("status " + std::to_string(static_cast<int>(mode)));
          },
      .close_status_line = [] { macros.events.push_back("close status"); },
  });
}

class call_fixture : public ::testing::Test {
 protected:
  platform::test_machine machine;
  platform::temp_dir& board_dir = machine.drive;
  platform::fake_environment& env = machine.env;
  platform::fake_clock& clock = machine.clock;
  platform::fake_console& console = machine.console;
  platform::fake_keyboard& keys = machine.keys;
  platform::fault_injecting_files* const files = machine.faults();

  void SetUp() override {
    at(12, 0);
    board_dir.make_dir("PCB");
    fresh_call();
  }

  // Everything as at the start of a test: the shared state reset, the
  // system directory C:\PCB, the caller log C:\CALLERS, a caller at the
  // console.
  void fresh_call() {
    reset_all();
    using namespace support;
    run.system_dir = "C:\\PCB";
    savestr(board.dat.caller_log_path, "C:\\CALLERS");
    run.caller_full_name = "JOHN DOE";
    run.local_caller = true;
    // No "Press (Enter)" pauses: nobody types at them here.
    run.no_pauses = true;
  }

  void TearDown() override { reset_all(); }

  void reset_all() {
    platform::reset_all_state();
    install_macro_hooks();
  }

  // The file system (drives read again) and the DOS memory arena made
  // again, with this TARVIK_DOS_MEMORY setting.
  void install_services(const std::string& memory_setting) {
    machine.renew_files();
    machine.use_memory(memory_setting);
  }

  // Rebuilds the DOS memory arena with this TARVIK_DOS_MEMORY setting.
  void use_memory(const std::string& setting) { install_services(setting); }

  // Sets the clock to 1992-05-26 at hh:mm:ss.
  void at(int hour, int minute, int second = 0) { machine.at(hour, minute, second); }

  // A caller who logged on at the minute of the day with this many minutes
  // allowed; the other adjustments 0.
  void logged_on(int logon_minute, int time_allowed) {
    using namespace support;
    board.pcb.set_word(sys::logon_minute, static_cast<uint16_t>(logon_minute));
    board.pcb.set_word(sys::time_allowed, static_cast<uint16_t>(time_allowed));
    board.pcb.set_text(sys::logon_time, std::string(two_digits(static_cast<int16_t>(logon_minute / 60)).view()) +
                                            ":" + std::string(two_digits(static_cast<int16_t>(logon_minute % 60)).view()));
  }

  // The caller log C:\CALLERS as lines without their CR LF; every line is
  // checked to be 64 bytes ending in CR LF.
  std::vector<std::string> caller_log() const {
    std::vector<std::string> lines;
    if (!board_dir.exists("CALLERS")) return lines;
    std::string bytes = board_dir.read("CALLERS");
    EXPECT_EQ(bytes.size() % 64, 0u) << "caller log of " << bytes.size() << " bytes";
    for (std::size_t at = 0; at + 64 <= bytes.size(); at += 64) {
      EXPECT_EQ(bytes.substr(at + 62, 2), "\r\n");
      lines.push_back(bytes.substr(at, 62));
    }
    return lines;
  }

  // A caller-log line as it must look: the text padded to 62.
  static std::string padded(std::string_view text) {
    std::string line(text.substr(0, 62));
    line.resize(62, ' ');
    return line;
  }

  // ---- probes of the modules built alongside ----

  bool output_is_real() {
    support::board.pcb.set_flag(support::sys::display_flag, true);
    std::size_t before = console.written.size();
    term::out_text("probe");
    bool real = console.written.size() > before;
    console.written.resize(before);
    return real;
  }

  bool line_input_is_real() {
    keys.type("AB\r");
    support::counted_str<20> typed;
    term::line_input(typed, 20, true);
    keys.pending.clear();
    console.written.clear();
    return typed == "AB";
  }

  bool line_reader_is_real() {
    board_dir.write("PROBE.TXT", "x\r\n");
    host::open_line_file("C:\\PROBE.TXT");
    bool real = host::line_file_open();
    if (real) host::close_line_file();
    return real;
  }

  bool command_length_check_is_real() {
    support::counted_str<255> line(std::string(126, 'x'));
    host::check_command_length(line);
    bool real = line.empty();
    // What the check logged and showed is not part of the test that asked.
    std::remove((board_dir / "CALLERS").c_str());
    console.written.clear();
    macros.expanded.clear();
    return real;
  }
};

}  // namespace call_test
