// PCBOARD.DAT, the host's configuration: one setting per line in a fixed
// order, 150 lines. Lines are numbered from 1 as the host numbers them.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

namespace testhost {

// The lines the door reads.
namespace dat_line {
constexpr std::size_t version = 1;
constexpr std::size_t sysop_name = 2;
constexpr std::size_t local_graphics = 5;
constexpr std::size_t users_path = 29;
constexpr std::size_t caller_log_path = 30;
constexpr std::size_t file_security_path = 33;
constexpr std::size_t node_file_path = 41;
constexpr std::size_t logoff_display_file = 47;
constexpr std::size_t port = 52;
constexpr std::size_t off_hook_command = 56;
constexpr std::size_t ignore_cts = 57;
constexpr std::size_t off_hook_after_logoff = 61;
constexpr std::size_t all_characters_input = 71;
constexpr std::size_t auto_exit = 78;
constexpr std::size_t expiration_enforced = 81;
constexpr std::size_t keyboard_timeout = 89;
constexpr std::size_t networked = 90;
constexpr std::size_t node_text = 91;
constexpr std::size_t node_poll_seconds = 93;
constexpr std::size_t board_name = 94;
constexpr std::size_t compressed_ext = 96;
constexpr std::size_t function_key_1 = 97;  // to 106 for key 10
constexpr std::size_t color_second = 110;
constexpr std::size_t color_first = 111;
constexpr std::size_t event_active = 112;
constexpr std::size_t event_time = 113;
constexpr std::size_t event_minutes_before = 114;
constexpr std::size_t no_shorten = 116;
constexpr std::size_t printer_port = 119;
}  // namespace dat_line

// Defaults: version 14, sysop "SYSOP", the host's files in C: (the board
// directory when the door starts there), port COM1, no event, a single node,
// no keyboard time-out. Lines the door does not read are empty.
class pcboard_dat {
 public:
  static constexpr std::size_t line_total = 150;

  pcboard_dat();

  // By number.
  pcboard_dat& set(std::size_t line, std::string text);
  pcboard_dat& set_flag(std::size_t line, bool on);     // "-1" or "0", as the host writes
  pcboard_dat& set_number(std::size_t line, long value);
  // Appends "  # text" to the line as it stands.
  pcboard_dat& comment(std::size_t line, const std::string& text);
  const std::string& get(std::size_t line) const;

  // By name.
  pcboard_dat& version(std::string text) { return set(dat_line::version, std::move(text)); }
  pcboard_dat& sysop_name(std::string text) { return set(dat_line::sysop_name, std::move(text)); }
  pcboard_dat& local_graphics(bool on) { return set_flag(dat_line::local_graphics, on); }
  pcboard_dat& users_path(std::string path) { return set(dat_line::users_path, std::move(path)); }
  pcboard_dat& caller_log_path(std::string path) { return set(dat_line::caller_log_path, std::move(path)); }
  pcboard_dat& file_security_path(std::string path) { return set(dat_line::file_security_path, std::move(path)); }
  pcboard_dat& node_file_path(std::string path) { return set(dat_line::node_file_path, std::move(path)); }
  pcboard_dat& logoff_display_file(std::string path) { return set(dat_line::logoff_display_file, std::move(path)); }
  pcboard_dat& port(std::string text) { return set(dat_line::port, std::move(text)); }
  pcboard_dat& off_hook_command(std::string text) { return set(dat_line::off_hook_command, std::move(text)); }
  pcboard_dat& ignore_cts(bool on) { return set_flag(dat_line::ignore_cts, on); }
  pcboard_dat& off_hook_after_logoff(bool on) { return set_flag(dat_line::off_hook_after_logoff, on); }
  pcboard_dat& all_characters_input(bool on) { return set_flag(dat_line::all_characters_input, on); }
  pcboard_dat& auto_exit(bool on) { return set_flag(dat_line::auto_exit, on); }
  pcboard_dat& expiration_enforced(bool on) { return set_flag(dat_line::expiration_enforced, on); }
  pcboard_dat& keyboard_timeout(long minutes) { return set_number(dat_line::keyboard_timeout, minutes); }
  pcboard_dat& networked(bool on) { return set_flag(dat_line::networked, on); }
  pcboard_dat& node_text(std::string text) { return set(dat_line::node_text, std::move(text)); }
  pcboard_dat& node_poll_seconds(long seconds) { return set_number(dat_line::node_poll_seconds, seconds); }
  pcboard_dat& board_name(std::string text) { return set(dat_line::board_name, std::move(text)); }
  pcboard_dat& compressed_ext(std::string text) { return set(dat_line::compressed_ext, std::move(text)); }
  // n = 1 to 10
  pcboard_dat& function_key(std::size_t n, std::string text);
  pcboard_dat& color_second(std::string text) { return set(dat_line::color_second, std::move(text)); }
  pcboard_dat& color_first(std::string text) { return set(dat_line::color_first, std::move(text)); }
  pcboard_dat& event_active(bool on) { return set_flag(dat_line::event_active, on); }
  pcboard_dat& event_time(std::string hh_mm) { return set(dat_line::event_time, std::move(hh_mm)); }
  pcboard_dat& event_minutes_before(long minutes) { return set_number(dat_line::event_minutes_before, minutes); }
  pcboard_dat& no_shorten(bool on) { return set_flag(dat_line::no_shorten, on); }
  pcboard_dat& printer_port(long n) { return set_number(dat_line::printer_port, n); }

  // The shape of the file.
  pcboard_dat& lines_written(std::size_t count);  // fewer than 150 for a short file
  pcboard_dat& line_end(std::string bytes);      // "\r\n" by default
  pcboard_dat& end_with_ctrl_z(bool on);         // a 0x1A after the last line
  // The file's bytes as given, instead of anything above (garbage).
  pcboard_dat& raw_bytes(std::string bytes);

  std::string bytes() const;

 private:
  std::array<std::string, line_total> lines_;
  std::size_t lines_written_ = line_total;
  std::string line_end_ = "\r\n";
  bool ctrl_z_ = false;
  std::optional<std::string> raw_;
};

}  // namespace testhost
