// The sysop console with the layers below it: a board directory on drive C:
// (also the current directory), a fake clock, a console that keeps every
// byte, and a keyboard on which both people type. The sysop's keys come
// from the local keyboard; the caller's keys are marked as having come over
// the line (waiting_remote), which is all the console asks of them.
//
// Macros are expanded by a small fake: the colours become the escapes a
// caller with graphics receives, so that the local screen interprets them
// and the texts keep their columns.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/errors.h"
#include "host/exchange_files.h"
#include "host/exit_log.h"
#include "host/hooks.h"
#include "host/time_limits.h"
#include "macros/macros.h"
#include "platform/doubles/fake_line.h"
#include "platform/doubles/test_machine.h"
#include "platform/pc_hardware.h"
#include "platform/text_screen.h"
#include "serial/carrier.h"
#include "serial/com.h"
#include "serial/hooks.h"
#include "support/dos_file.h"
#include "support/host_data.h"
#include "support/macro_params.h"
#include "support/run_state.h"
#include "support/strings.h"
#include "sysop/chat.h"
#include "sysop/shell.h"
#include "sysop/status.h"
#include "term/hooks.h"
#include "term/input.h"
#include "term/local_screen.h"
#include "term/output.h"
#include "tests/term/term_state_access.h"
#include "platform/state_reset.h"


namespace sysop_test {

// Keys that arrive only while the door waits: one is there only once the
// clock has moved since the last was read, so the keyboard poll during
// output never takes one into typeahead.
class two_party_keyboard : public platform::keyboard {
 public:
  explicit two_party_keyboard(platform::fake_clock& clock) : clock_(clock) {}

  void sysop_types(std::string_view keys) {
    for (char c : keys) queue({static_cast<uint8_t>(c), false});
  }
  void sysop_presses(uint8_t scan_code) {
    queue({0, false});
    queue({scan_code, false});
  }
  void caller_types(std::string_view keys) {
    for (char c : keys) queue({static_cast<uint8_t>(c), true});
  }
  std::size_t left() const { return pending_.size(); }

  bool key_pressed() override { return !pending_.empty() && now() != last_read_; }
  uint8_t read_key() override {
    if (pending_.empty()) return 0;
    typed k = pending_.front();
    pending_.pop_front();
    last_read_ = now();
    // The input wait marks a local key as the sysop's just before it reads
    // it; a key of the caller's is marked as one from the line instead.
    if (k.callers) set_waiting_remote(true);
    return k.key;
  }
  int wait_fd() override { return -1; }

 private:
  struct typed {
    uint8_t key;
    bool callers;
  };
  // The first key, too, comes only once the door waits.
  void queue(typed k) {
    if (pending_.empty()) last_read_ = now();
    pending_.push_back(k);
  }
  int64_t now() {
    clock_.now();
    return clock_.ms_of_day();
  }
  platform::fake_clock& clock_;
  std::deque<typed> pending_;
  int64_t last_read_ = -1;
};

class recording_console : public platform::console {
 public:
  std::string written;
  bool write(std::string_view bytes) override {
    written.append(bytes);
    return true;
  }
  void flush() override {}
};

struct colour_macro {
  std::string_view name;
  std::string_view escape;
  std::string_view shown;  // how rendered() shows it
};
inline constexpr colour_macro colour_macros[] = {
    {"$WHITE$", "\x1b[0;1;37m", "<W>"}, {"$GREEN$", "\x1b[0;1;32m", "<G>"},
    {"$RED$", "\x1b[0;1;31m", "<R>"},   {"$CYAN$", "\x1b[0;1;36m", "<C>"},
    {"$YELLOW$", "\x1b[0;1;33m", "<Y>"}, {"$DEFAULT$", "\x1b[0m", "<D>"},
};

inline void replace_every(std::string& text, std::string_view name, std::string_view value) {
  for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
    text.replace(at, name.size(), value);
}

inline void fake_expand(support::counted_ref text) {
  using namespace support;
  std::string t(text.view());
  for (const auto& c : colour_macros) replace_every(t, c.name, c.escape);
  replace_every(t, "@SYSTIME@", now_hhmm().view());
  replace_every(t, "$2$", params.p2.view());
  replace_every(t, "$3$", params.p3.view());
  replace_every(t, "$5W$", word_to_text(params.p5w).view());
  text.assign(t);
}

// The colour escapes of the fake shown as short marks.
inline std::string rendered(std::string text) {
  for (const auto& c : colour_macros) replace_every(text, c.escape, c.shown);
  return text;
}

class sysop_fixture : public ::testing::Test {
 protected:
  recording_console console;
  platform::test_machine machine;
  platform::temp_dir& board_dir = machine.drive;
  platform::fake_environment& env = machine.env;
  platform::fake_clock& clock = machine.clock;
  two_party_keyboard keys{clock};
  platform::fault_injecting_files* const files = machine.faults();

  void SetUp() override {
    machine.at(12, 34, 0);
    machine.use_console(console);
    machine.use_keyboard(keys);
    platform::reset_all_state();
    install_layer_hooks();
    term::screen_init();

    using namespace support;
    // The sysop watches the call; a caller on the console unless a test
    // puts one on the line.
    board.pcb.set_flag(sys::display_flag, true);
    board.pcb.set_flag(sys::caller_alarm_flag, true);
    savestr(board.dat.caller_log_path, "C:\\CALLERS");
    run.home_dir = "C:\\";
    run.local_caller = true;
    run.caller_full_name = "JOHN Q. PUBLIC";
  }

  void TearDown() override { platform::reset_all_state(); }


  // The routines of the layers the console talks to through their tables.
  // The periodic status redraws stay off: a test draws when it means to.
  static void install_layer_hooks() {
    // The terminal logs through the serial layer's table.
    serial::install_hooks({.log_event = host::log_event});
    term::install_hooks({
        .expand_macros = fake_expand,
        .sysop_key = sysop::sysop_key,
        .redirected_key = sysop::redirected_key,
        .current_time_class = host::current_time_class,
        .select_time_class = host::select_time_class,
        .count_input_error = host::count_input_error,
    });
  }

  // A remote caller on COM1 whose line has its carrier (through the BIOS
  // driver); what the door sends to the caller collects on the line.
  static platform::fake_line* caller_on_the_line() {
    auto line = std::make_unique<platform::fake_line>(1 << 20);
    platform::fake_line* on_com1 = line.get();
    line->set_carrier(true);
    platform::attach_line(1, std::move(line));
    support::run.local_caller = false;
    serial::com_select_port(1);
    serial::com_open();
    return on_com1;
  }

  // What the local console showed since the last call, colours as marks.
  std::string shown() {
    std::string s = rendered(console.written);
    console.written.clear();
    return s;
  }

  // The caller log as lines without their CR LF (each 62 characters).
  std::vector<std::string> caller_log() const {
    std::vector<std::string> lines;
    if (!board_dir.exists("CALLERS")) return lines;
    std::string bytes = board_dir.read("CALLERS");
    EXPECT_EQ(bytes.size() % 64, 0u);
    for (std::size_t at = 0; at + 64 <= bytes.size(); at += 64) lines.push_back(bytes.substr(at, 62));
    return lines;
  }
  static std::string log_line(std::string_view text) {
    std::string line(text);
    line.resize(62, ' ');
    return line;
  }

  void at(int hour, int minute, int second) { machine.at(hour, minute, second); }

  // Rows counted from 1, as the door counts them.
  static std::string row_text(int row) {
    std::string text;
    for (int c = 0; c < platform::screen_columns; ++c) text += static_cast<char>(platform::pc_screen().cell(row - 1, c).ch);
    return text;
  }
  static std::string row_attributes(int row) {
    std::string text;
    for (int c = 0; c < platform::screen_columns; ++c) text += static_cast<char>(platform::pc_screen().cell(row - 1, c).attr);
    return text;
  }
};

// A node-file record: status letter, node-number field, name, city.
inline std::string node_record(char status, std::string_view number, std::string_view name,
                               std::string_view city) {
  std::string r(53, ' ');
  r[0] = status;
  r.replace(2, std::min<std::size_t>(number.size(), 2), number.substr(0, 2));
  r.replace(4, std::min<std::size_t>(name.size(), 25), name.substr(0, 25));
  r.replace(29, std::min<std::size_t>(city.size(), 24), city.substr(0, 24));
  return r;
}

}  // namespace sysop_test
