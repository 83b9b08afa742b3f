// A board for the host layer's tests: drive C: is a fresh directory (also
// the current directory) with the system directory C:\PCB in it, behind the
// POSIX file system and a fault-injecting double; a fake clock, keyboard and
// environment; a console that keeps what was written and, inside a death
// test, also copies it to standard error where the test can match it.
//
// The macro layer is not part of these tests: the parameter slots the host
// fills are kept here, and "expansion" puts them in place of "$3$", "$4$",
// "$5W$", "$6W$" and "$7L$" as plain numbers, leaving every other macro as
// written.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/errors.h"
#include "host/exchange_files.h"
#include "host/hooks.h"
#include "host/pcboard_dat.h"
#include "host/pcboard_sys.h"
#include "host/startup.h"
#include "host/time_limits.h"
#include "platform/doubles/test_machine.h"
#include "platform/state_reset.h"
#include "serial/com.h"
#include "support/dos_file.h"
#include "support/host_data.h"
#include "support/macro_params.h"
#include "support/run_state.h"
#include "term/hooks.h"
#include "term/input.h"
#include "term/output.h"

namespace host_test {

// What the fake expansion saw: how often it ran, and the "$5W$" value of
// every text that named it.
struct recorded_expansions {
  std::vector<uint16_t> word5_history;
  int expansions = 0;
};
inline recorded_expansions params;

inline void replace_every(std::string& s, const std::string& from, const std::string& to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

inline void expand_params(support::counted_ref text) {
  ++params.expansions;
  std::string s(text.view());
  const support::macro_params& slots = support::params;
  if (s.find("$5W$") != std::string::npos) params.word5_history.push_back(slots.p5w);
  replace_every(s, "$3$", std::string(slots.p3.view()));
  replace_every(s, "$4$", std::string(slots.p4.view()));
  replace_every(s, "$5W$", std::to_string(slots.p5w));
  replace_every(s, "$6W$", std::to_string(slots.p6w));
  replace_every(s, "$7L$", std::to_string(slots.p7l));
  text.assign(s);
}

class tee_console : public platform::console {
 public:
  std::string written;
  bool to_stderr = false;
  // When set, every write is also appended to this host file, which
  // outlives a death test's child.
  std::string copy_path;
  bool write(std::string_view bytes) override {
    written.append(bytes);
    if (to_stderr) std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    if (!copy_path.empty()) {
      if (std::FILE* f = std::fopen(copy_path.c_str(), "ab")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
      }
    }
    return true;
  }
  void flush() override {
    if (to_stderr) std::fflush(stderr);
  }
};

// Every module's state as at start-up, and the fake expansion in place.
inline void reset_host_state() {
  platform::reset_all_state();
  params = recorded_expansions{};
  term::install_hooks({.expand_macros = expand_params});
}

// PCBOARD.SYS images built from fields.
struct caller {
  std::string full_name = "JOHN DOE";
  std::string first_name = "JOHN";
  std::string user_number;  // two raw bytes; empty: the word of number
  uint16_t number = 3;
  std::string connect = "2400";
  std::string baud = "2400";
  char graphics = 'Y';
  std::string language;
  uint16_t length = 144;
};

inline std::string pcboard_sys_bytes(const caller& c) {
  support::pcboard_sys_rec rec;
  rec.fill(' ');
  rec.set_flag(support::sys::display_flag, true);
  rec.set_flag(support::sys::printer_flag, false);
  rec.set_flag(support::sys::page_bell_flag, false);
  rec.set_flag(support::sys::caller_alarm_flag, true);
  rec.set_ch(support::sys::sysop_flag, ' ');
  rec.set_ch(support::sys::graphics_mode, c.graphics);
  rec.set_text(support::sys::baud_text, c.baud);
  rec.set_text(support::sys::connect_text, c.connect);
  if (c.user_number.empty())
    rec.set_word(support::sys::user_number, c.number);
  else
    rec.set_text(support::sys::user_number, c.user_number);
  rec.set_text(support::sys::first_name_field, c.first_name);
  rec.set_word(support::sys::logon_minute, 700);
  rec.set_text(support::sys::logon_time, "11:40");
  rec.set_word(support::sys::time_allowed, 60);
  rec.set_word(support::sys::kbytes_allowed, 500);
  rec.set_text(support::sys::language_field, c.language);
  rec.set_text(support::sys::full_name_field, c.full_name);
  rec.set_word(support::sys::event_adjust, 0);
  rec.set_word(support::sys::credit_minutes, 0);
  rec.set_word(support::sys::added_minutes, 0);
  rec.set_word(support::sys::conference_word, 0);
  std::string bytes(reinterpret_cast<const char*>(rec.bytes), sizeof rec.bytes);
  bytes.resize(c.length, '\x5A');
  return bytes;
}

// USERS records: each filled with its own byte pattern, so a record read
// from the wrong place shows.
inline support::user_rec user_record(uint16_t number) {
  support::user_rec rec;
  for (int i = 0; i < 400; ++i) rec.bytes[i] = static_cast<uint8_t>((i * 7 + number) & 0xFF);
  rec.set_byte(support::usr::security_level, 20);
  rec.set_byte(support::usr::expired_security, 5);
  rec.set_text(support::usr::expiration_date, "000000");
  rec.set_byte(support::usr::last_conference, 4);
  rec.set_word(support::usr::conference_word, 300);
  return rec;
}

inline std::string users_bytes(uint16_t records) {
  std::string bytes;
  for (uint16_t n = 1; n <= records; ++n) {
    support::user_rec rec = user_record(n);
    bytes.append(reinterpret_cast<const char*>(rec.bytes), sizeof rec.bytes);
  }
  return bytes;
}

// PCBOARD.DAT: 150 lines, each a plain text naming its line, with the
// settings the tests rely on; set() changes one line.
struct pcboard_dat_file {
  std::vector<std::string> lines;
  pcboard_dat_file() {
    for (int n = 1; n <= 150; ++n) lines.push_back("LINE " + std::to_string(n));
    set(1, "*** PCBoard Version 14.5 ***");
    set(29, "C:\\PCB\\USERS");
    set(30, "C:\\PCB\\CALLER");
    set(52, "COM1");
    for (int n : {5, 57, 61, 71, 78, 81, 90, 112, 116}) set(n, " 0");
    for (int n : {89, 93, 114, 119}) set(n, "0");
    set(96, ".ZIP");
    set(110, "37");
    set(111, "0");
    set(113, "00:00");
  }
  void set(int number, std::string text) { lines[number - 1] = std::move(text); }
  std::string bytes(std::size_t count = 150) const {
    std::string all;
    for (std::size_t i = 0; i < count && i < lines.size(); ++i) all += lines[i] + "\r\n";
    return all;
  }
};

class host_fixture : public ::testing::Test {
 protected:
  tee_console console;
  platform::test_machine machine;
  platform::temp_dir& drive = machine.drive;
  platform::fake_environment& env = machine.env;
  platform::fake_clock& clock = machine.clock;
  platform::fake_keyboard& keys = machine.keys;
  platform::fault_injecting_files* const faults = machine.faults();

  void SetUp() override {
    machine.use_console(console);
    drive.make_dir("PCB");
    machine.at(11, 59, 55);
    reset_host_state();
    support::run.system_dir = "C:\\PCB";
    host::set_system_paths("C:\\PCB");
  }

  void TearDown() override {
    // The line reader's buffer goes back to this test's memory.
    platform::reset_all_state();
  }

  // The host's files of a real call.
  void lay_out_board(const caller& c = caller{}, uint16_t users = 10,
                     const pcboard_dat_file& dat = pcboard_dat_file{}) {
    drive.write("PCB/PCBOARD.SYS", pcboard_sys_bytes(c));
    drive.write("PCB/PCBOARD.DAT", dat.bytes());
    drive.write("PCB/USERS", users_bytes(users));
  }

  std::string error_log() const { return drive.exists("$door.err") ? drive.read("$door.err") : ""; }
  std::string bytes_of(std::string_view name) const { return drive.read(name); }
};

}  // namespace host_test
