// A real call on a board of its own: the host's files as a host leaves them
// for a caller at the console (connect speed "Local"), the door started on
// them, and what the door left read back by field.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/testhost/testhost.h"

namespace real_call {

using namespace testhost;

// The moment every call starts at unless a test says otherwise: five minutes
// after the caller's logon at 10:00 on 05-26-92. The clock runs four times
// fast so the door's pauses (the closing dots, the fatal path's wait) are
// short, and a call that ends within its first ten real seconds ends in the
// minute it started.
inline std::string default_clock() { return clock_at(1992, 5, 26, 10, 5, 0, 4); }

// Bytes of a record the host owns and the door must carry through: every
// position differs from its neighbours and from a blank or a zero, so a
// byte the door moves, blanks or zeroes shows.
inline std::string host_pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(0x80 + (i * 7) % 0x7F);
  return bytes;
}

// The caller: JOHN DOE on record 2 at the console, 60 minutes allowed from
// 10:00, every host byte outside the named fields filled with the pattern.
inline board_files caller_files() {
  board_files f;
  f.sys.local_caller();
  f.sys.other = host_pattern(pcboard_sys::record_size);
  user_record& user = f.users.record(2);
  user.other = host_pattern(user_record::record_size);
  user.city = "SPRINGFIELD";
  user.last_date_on = "920520";
  user.last_time_on = "08:15";
  user.minutes_today = 33;
  user.last_conference = 3;
  user.conference_word = 0x0102;
  user.times_on = 41;
  user.bytes_today = 123456;
  user.total_downloaded = 9876543;
  return f;
}

// What a run of the door on the board left behind.
struct outcome {
  exit_status status;
  std::string console;
};

// Starts the door in the board's directory with its usual words (a third
// word when `run_mode` is given) and the clock.
inline std::unique_ptr<door_runner> start_door(const board& b, std::string run_mode = "",
                                               std::string clock = default_clock(),
                                               bool local = false) {
  auto r = std::make_unique<door_runner>(b);
  std::vector<std::string> words = door_words();
  if (!run_mode.empty()) words.push_back(run_mode);
  if (local) words.push_back("LOCAL");
  r->args(words).clock(std::move(clock));
  return r;
}

// From the welcome pause to the menu's question.
inline bool to_menu(door_runner& r) {
  return r.wait_for("Press (Enter) to continue: ") && r.enter() && r.wait_for("uit ? ");
}

// E, the message, Enter to confirm it, then the logoff question answered
// (Enter, Y, N or anything else).
inline bool leave_message(door_runner& r, std::string_view message, std::string_view logoff_answer) {
  return r.type_line("E") && r.wait_for("---)") && r.type_line(message) &&
         r.wait_for("(Enter=yes)? ") && r.enter() && r.wait_for("(Enter=no)? ") &&
         r.type_line(logoff_answer);
}

// The caller-log lines a door-initiated logoff leaves, each 62 characters:
// the minutes, then date, time, the node on a networked board, the name and
// how the caller went, then the asterisks.
inline std::vector<std::string> logoff_lines(int minutes, std::string_view date, std::string_view time,
                                             std::string_view name, std::string_view how,
                                             std::string_view node = "") {
  auto pad = [](std::string text) {
    text.resize(62, ' ');
    return text;
  };
  std::string off = std::string(date) + " (" + std::string(time) + ") ";
  if (!node.empty()) off += "(" + std::string(node) + ")";
  off += " " + std::string(name) + " Off " + std::string(how);
  return {pad("      Minutes Used: " + std::to_string(minutes)), pad(off), std::string(62, '*')};
}

// Modification times: the host files are dated in the past before a run, so
// that a write-back shows even when it puts back the very same bytes.
inline bool backdate(const board& b, std::string_view name) {
  const timespec times[2] = {{100000000, 0}, {100000000, 0}};
  return ::utimensat(AT_FDCWD, b.path(name).c_str(), times, 0) == 0;
}
inline bool still_backdated(const board& b, std::string_view name) {
  struct stat st;
  return ::stat(b.path(name).c_str(), &st) == 0 && st.st_mtim.tv_sec == 100000000;
}

// The host files as they stood, to check that a fatal end wrote nothing.
struct host_snapshot {
  std::optional<std::string> pcboard_sys, users;
};
inline host_snapshot snapshot(const board& b, std::string_view users_name = "USERS") {
  backdate(b, "PCBOARD.SYS");
  backdate(b, users_name);
  return {b.read("PCBOARD.SYS"), b.read(users_name)};
}
inline void expect_untouched(const board& b, const host_snapshot& before,
                             std::string_view users_name = "USERS") {
  EXPECT_EQ(b.read("PCBOARD.SYS"), before.pcboard_sys) << "PCBOARD.SYS was written";
  EXPECT_EQ(b.read(users_name), before.users) << "the USERS file was written";
  if (before.pcboard_sys) {
    EXPECT_TRUE(still_backdated(b, "PCBOARD.SYS")) << "PCBOARD.SYS was rewritten";
  }
  if (before.users) {
    EXPECT_TRUE(still_backdated(b, users_name)) << "the USERS file was rewritten";
  }
}

// A fatal end: exit code 99, the error log's two lines (the header naming
// the program and the framework's version, then a blank and the message),
// the message on the local console after the header (unless PCBOARD.SYS's
// display flag, read as it stood, turned the local display off). The
// program is named by its file until the door names itself, once start-up
// is done.
inline void expect_fatal(const board& b, const door_runner& r, const exit_status& s,
                         std::string_view message, bool shown_locally = true,
                         std::string_view program = "quillet") {
  EXPECT_TRUE(s.exited) << s;
  EXPECT_EQ(s.code, 99) << r.output();
  const auto log = b.read_lines("$door.err");
  ASSERT_TRUE(log) << "no $door.err; the console:\n" << printable(r.output());
  ASSERT_EQ(log->lines.size(), 2u) << printable(*b.read("$door.err"));
  EXPECT_TRUE(log->well_formed);
  const std::string& header = log->lines[0];
  EXPECT_EQ(header.substr(0, 14), "05-26-92 10:05") << header;
  EXPECT_NE(header.find(" in " + std::string(program) + " 3.44 of 05-22-92"), std::string::npos) << header;
  EXPECT_EQ(log->lines[1], " " + std::string(message));
  const std::string console = r.output();
  const auto at_header = console.find(header);
  EXPECT_NE(at_header, std::string::npos) << printable(console);
  EXPECT_EQ(console.find(std::string(message), at_header) != std::string::npos, shown_locally)
      << printable(console);
  EXPECT_NE(console.find("(15 second delay) Press (Enter): \a\a"), std::string::npos);
}

// Field-by-field difference of two records, for failure messages.
inline std::string sys_differences(const std::string& expected, const std::string& actual) {
  return describe_differences(expected, actual, pcboard_sys::fields, pcboard_sys::field_count);
}
inline std::string user_differences(const std::string& expected, const std::string& actual) {
  return describe_differences(expected, actual, user_record::fields, user_record::field_count);
}

}  // namespace real_call
