/*
 * Builds the text of a PCBOARD.DAT in memory: 150 strings that start with defaults, are changed
 * one at a time and are joined by bytes(). Changes to a line go through set(), which checks the
 * range and turns the line number, counted from 1, into an array index. A number out of range
 * records a test failure and changes nothing. Setters return the object, so calls can be chained.
 */
#include "tests/testhost/pcboard_dat.h"

#include <gtest/gtest.h>

namespace testhost {

namespace {
// Characters 21 and 22 of the version line carry the major version.
constexpr const char* default_version = "*** PCBoard Version 14.5 data file ***";
}  // namespace

pcboard_dat::pcboard_dat() {
  set(dat_line::version, default_version);
  set(dat_line::sysop_name, "SYSOP");
  local_graphics(false);
  users_path("C:\\USERS");
  caller_log_path("C:\\CALLER");
  file_security_path("C:\\FSEC");
  node_file_path("C:\\NODES");
  logoff_display_file("C:\\LOGOFF");
  port("COM1");
  off_hook_command("ATH1");
  ignore_cts(false);
  off_hook_after_logoff(false);
  all_characters_input(false);
  auto_exit(false);
  expiration_enforced(false);
  keyboard_timeout(0);
  networked(false);
  node_text("1");
  node_poll_seconds(30);
  board_name("QUILLET TEST BOARD");
  compressed_ext(".ZIP");
  for (std::size_t n = 1; n <= 10; ++n) function_key(n, "MACRO " + std::to_string(n));
  color_second("37");
  color_first("0");
  event_active(false);
  event_time("04:00");
  event_minutes_before(5);
  no_shorten(false);
  printer_port(0);
}

pcboard_dat& pcboard_dat::set(std::size_t line, std::string text) {
  if (line < 1 || line > line_total) {
    ADD_FAILURE() << "PCBOARD.DAT has lines 1 to 150, not " << line;
    return *this;
  }
  lines_[line - 1] = std::move(text);
  return *this;
}

pcboard_dat& pcboard_dat::set_flag(std::size_t line, bool on) { return set(line, on ? "-1" : "0"); }

pcboard_dat& pcboard_dat::set_number(std::size_t line, long value) {
  return set(line, std::to_string(value));
}

pcboard_dat& pcboard_dat::comment(std::size_t line, const std::string& text) {
  // Works on the line as it stands now, so set the value first: a later set() of the same line
  // drops the comment.
  return set(line, get(line) + "  # " + text);
}

const std::string& pcboard_dat::get(std::size_t line) const {
  // Static because the function returns a reference, which must still be valid after the call.
  static const std::string none;
  if (line < 1 || line > line_total) {
    ADD_FAILURE() << "PCBOARD.DAT has lines 1 to 150, not " << line;
    return none;
  }
  return lines_[line - 1];
}

pcboard_dat& pcboard_dat::function_key(std::size_t n, std::string text) {
  if (n < 1 || n > 10) {
    ADD_FAILURE() << "function keys are 1 to 10, not " << n;
    return *this;
  }
  return set(dat_line::function_key_1 + n - 1, std::move(text));
}

pcboard_dat& pcboard_dat::lines_written(std::size_t count) {
  // A count above 150 is cut to 150. Lines past the count keep their text and are only left out of
  // the output.
  lines_written_ = count < line_total ? count : line_total;
  return *this;
}

pcboard_dat& pcboard_dat::line_end(std::string bytes) {
  line_end_ = std::move(bytes);
  return *this;
}

pcboard_dat& pcboard_dat::end_with_ctrl_z(bool on) {
  ctrl_z_ = on;
  return *this;
}

pcboard_dat& pcboard_dat::raw_bytes(std::string bytes) {
  raw_ = std::move(bytes);
  return *this;
}

std::string pcboard_dat::bytes() const {
  // Tests whether raw bytes were given, not whether there are any: an empty string also replaces
  // the whole file.
  if (raw_) return *raw_;
  std::string out;
  for (std::size_t i = 0; i < lines_written_; ++i) out += lines_[i] + line_end_;
  if (ctrl_z_) out += '\x1A';
  return out;
}

}  // namespace testhost
