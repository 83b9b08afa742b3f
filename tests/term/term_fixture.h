// The terminal layer on its own: a fake clock, a local keyboard that types
// one key per wait (as a person does, never during output unless told to),
// a console that keeps what was shown and when, and recording fakes of the
// higher layers' routines in the terminal's hook table (and the caller log
// in the serial layer's, through which the terminal logs).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/doubles/test_machine.h"
#include "platform/state_reset.h"
#include "serial/carrier.h"
#include "serial/com.h"
#include "serial/hooks.h"
#include "support/dos_file.h"
#include "support/false_alarms.h"
#include "support/host_data.h"
#include "support/run_state.h"
#include "support/strings.h"
#include "term/hooks.h"
#include "term/input.h"
#include "term/local_screen.h"
#include "term/output.h"
#include "term/prompts.h"

namespace term_test {

// Keys that arrive only while the door waits: a key is there only once the
// clock has moved since the last one was read, so the poll in out_raw never
// takes it into typeahead. With paced off every key is there at once, as
// when the sysop types during a listing.
class typing_keyboard : public platform::keyboard {
 public:
  explicit typing_keyboard(platform::fake_clock& clock) : clock_(clock) {}
  bool paced = true;

  void type(std::string_view keys) {
    for (char c : keys) pending_.push_back({static_cast<uint8_t>(c), 0});
  }
  void type_extended(uint8_t scan_code) {
    pending_.push_back({0, 0});
    pending_.push_back({scan_code, 0});
  }
  // A key that comes only after this many milliseconds of the clock's day.
  void type_at(int64_t ms_of_day, uint8_t key) { pending_.push_back({key, ms_of_day}); }
  std::size_t left() const { return pending_.size(); }

  bool key_pressed() override {
    if (pending_.empty()) return false;
    int64_t now = clock_ms();
    if (pending_.front().not_before > now) return false;
    return !paced || now != last_read_;
  }
  uint8_t read_key() override {
    if (pending_.empty()) return 0;
    uint8_t k = pending_.front().key;
    pending_.pop_front();
    last_read_ = clock_ms();
    return k;
  }
  int wait_fd() override { return -1; }

 private:
  struct typed {
    uint8_t key;
    int64_t not_before;
  };
  int64_t clock_ms() {
    clock_.now();  // takes in the time the last slices moved it
    return clock_.ms_of_day();
  }
  platform::fake_clock& clock_;
  std::deque<typed> pending_;
  int64_t last_read_ = -1;
};

// The local console: every byte shown, and for each write the second of
// the day it was made at.
class recording_console : public platform::console {
 public:
  explicit recording_console(platform::fake_clock& clock) : clock_(clock) {}
  std::string written;
  struct write_at {
    int32_t second;
    std::string bytes;
  };
  std::vector<write_at> writes;
  bool fail_writes = false;

  bool write(std::string_view bytes) override {
    if (fail_writes) return false;
    written.append(bytes);
    platform::date_time t = clock_.now();
    writes.push_back({t.hour * 3600 + t.minute * 60 + t.second, std::string(bytes)});
    return true;
  }
  void flush() override {}
  std::string take() {
    std::string s;
    s.swap(written);
    return s;
  }

 private:
  platform::fake_clock& clock_;
};

// What the fakes of the higher layers saw, and how they behave.
struct hook_record {
  std::vector<std::string> logged;  // log_event texts (shown ones marked "+")
  std::vector<int32_t> status_redraws;  // second of the day of each draw_status_line
  std::vector<uint8_t> sysop_keys;
  std::vector<std::string> help_shown;
  std::vector<std::string> translations;
  std::vector<char> classes_selected;
  int chat_request_checks = 0;
  int disconnect_checks = 0;
  int time_status_shown = 0;
  int time_limit_checks = 0;
  char time_class = '0';
  std::string redirected;  // keys an input file gives, one per wait_key
  std::function<void()> on_time_limit_check;
  std::function<void(std::string_view)> on_help;
  std::function<void(uint8_t)> on_sysop_key;
};
inline hook_record rec;

namespace fakes {
inline void log_event(std::string_view text, bool shown) {
  FALSE_ALARM_GCC_STRING_RESTRICT_BEGIN
  rec.logged.push_back((shown ? "+" : "-") + std::string(text));
  FALSE_ALARM_GCC_STRING_RESTRICT_END
}
inline void draw_status_line(support::status_mode) {
  rec.status_redraws.push_back(support::secs_since_midnight());
}
inline void sysop_key(uint8_t scan) {
  rec.sysop_keys.push_back(scan);
  if (rec.on_sysop_key) rec.on_sysop_key(scan);
}
inline void show_help(std::string_view name) {
  rec.help_shown.emplace_back(name);
  if (rec.on_help) rec.on_help(name);
}
inline void translate(std::string_view name) { rec.translations.emplace_back(name); }
inline void select_time_class(char c) { rec.classes_selected.push_back(c); }
inline char current_time_class() { return rec.time_class; }
inline void check_chat_request() { ++rec.chat_request_checks; }
inline void check_disconnect_warning() { ++rec.disconnect_checks; }
inline void show_time_status() { ++rec.time_status_shown; }
inline void check_time_limit() {
  ++rec.time_limit_checks;
  if (rec.on_time_limit_check) rec.on_time_limit_check();
}
// As the composition root wires the input wait's periodic work.
inline void wait_work(term::wait_moment moment) {
  if (moment == term::wait_moment::each_pass)
    check_time_limit();
  else
    draw_status_line(support::status_mode::normal);
}
inline bool redirected_key(uint8_t& key) {
  if (rec.redirected.empty()) return false;
  key = static_cast<uint8_t>(rec.redirected.front());
  rec.redirected.erase(0, 1);
  return true;
}
// As the error counter of the host layer counts.
inline void count_input_error(int16_t limit) {
  support::run_state& run = support::run;
  if (limit <= 0) {
    run.input_error_count = 0;
    return;
  }
  if (++run.input_error_count >= limit) {
    term::out_newline();
    log_event("Excessive Input Errors!", true);
    run.logoff_requested = true;
  }
}
}  // namespace fakes

inline void install_fakes() {
  serial::install_hooks({.log_event = fakes::log_event});
  term::install_hooks({
      .translate = fakes::translate,
      .show_help = fakes::show_help,
      .sysop_key = fakes::sysop_key,
      .check_chat_request = fakes::check_chat_request,
      .redirected_key = fakes::redirected_key,
      .wait_work = fakes::wait_work,
      .check_time_limit = fakes::check_time_limit,
      .show_time_status = fakes::show_time_status,
      .current_time_class = fakes::current_time_class,
      .select_time_class = fakes::select_time_class,
      .check_disconnect_warning = fakes::check_disconnect_warning,
      .count_input_error = fakes::count_input_error,
  });
}

inline void reset_layers() {
  platform::reset_all_state();
  rec = hook_record{};
}

class term_test : public ::testing::Test {
 protected:
  platform::test_machine machine;
  platform::fake_clock& clock = machine.clock;
  platform::fake_environment& env = machine.env;
  typing_keyboard keys{clock};
  recording_console console{clock};

  void SetUp() override {
    machine.at(12, 0);
    machine.use_keyboard(keys);
    machine.use_console(console);
    reset_layers();
    term::screen_init();
    install_fakes();
    // The sysop watches the call and hears its bells; pages of 23 lines.
    support::board.pcb.set_flag(support::sys::display_flag, true);
    support::board.pcb.set_flag(support::sys::caller_alarm_flag, true);
    support::board.user.set_byte(support::usr::page_length, 23);
  }

  void TearDown() override { reset_layers(); }

  int32_t now_seconds() { return support::secs_since_midnight(); }
};

}  // namespace term_test
