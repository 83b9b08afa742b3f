// The public drop files a BBS of today writes for a door: DOOR32.SYS,
// DOOR.SYS and DORINFO1.DEF, each a text file of one value per line,
// written from named fields.
//
// The tables here are the test host's own (line numbers as the formats
// count them, from 1); every field is the text written on its line, so a
// test can put anything there. The defaults describe a valid remote caller
// on COM1 (DOOR32.SYS: a telnet socket at descriptor 3) at 38400, with 60
// minutes left, ANSI, security 20 on node 1, record 2.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace testhost {

// How a drop file is laid out, apart from its values.
struct drop_file_form {
  // Fewer than the format's lines for a short file.
  std::size_t lines_written = static_cast<std::size_t>(-1);
  // Lines after the format's own, which a reader must ignore.
  std::vector<std::string> extra_lines;
  std::string line_end = "\r\n";
  bool end_last_line = true;
  bool end_with_ctrl_z = false;
  // The file's bytes as given, instead of any of the above.
  std::optional<std::string> raw_bytes;

 protected:
  std::string text_of(const std::vector<std::string>& lines) const;
};

// line, name, default
#define TESTHOST_DOOR32_SYS_LINES(F)  \
  F(1, comm_type, "2")                \
  F(2, handle, "3")                   \
  F(3, baud, "38400")                 \
  F(4, bbs_id, "Test host BBS 1.0")   \
  F(5, user_number, "2")              \
  F(6, real_name, "John Doe")         \
  F(7, alias, "Night Owl")            \
  F(8, security, "20")                \
  F(9, minutes_left, "60")            \
  F(10, emulation, "1")               \
  F(11, node, "1")

struct door32_sys : drop_file_form {
  static constexpr std::size_t line_total = 11;
#define TESTHOST_MEMBER(line, name, init) std::string name = init;
  TESTHOST_DOOR32_SYS_LINES(TESTHOST_MEMBER)
#undef TESTHOST_MEMBER

  // Comm type 0: a caller at the console.
  door32_sys& local_caller();
  std::string& line(std::size_t n);
  std::string bytes() const;
};

#define TESTHOST_DOOR_SYS_LINES(F)        \
  F(1, com_port, "COM1:")                 \
  F(2, baud, "38400")                     \
  F(3, data_bits, "8")                    \
  F(4, node, "1")                         \
  F(5, dte_rate, "38400")                 \
  F(6, screen_display, "Y")               \
  F(7, printer, "N")                      \
  F(8, page_bell, "N")                    \
  F(9, caller_alarm, "Y")                 \
  F(10, full_name, "John Doe")            \
  F(11, city, "Anytown, USA")             \
  F(12, home_phone, "555-555-0199")       \
  F(13, data_phone, "555-555-0100")       \
  F(14, password, "SECRET")               \
  F(15, security, "20")                   \
  F(16, times_on, "5")                    \
  F(17, last_date_called, "05/20/92")     \
  F(18, seconds_left, "3600")             \
  F(19, minutes_left, "60")               \
  F(20, graphics, "GR")                   \
  F(21, page_length, "23")                \
  F(22, expert, "N")                      \
  F(23, conferences, "ABCDEFG")           \
  F(24, conference_from, "0")             \
  F(25, expiry_date, "00/00/00")          \
  F(26, record_number, "2")               \
  F(27, protocol, "Z")                    \
  F(28, uploads, "0")                     \
  F(29, downloads, "0")                   \
  F(30, kbytes_today, "0")                \
  F(31, kbytes_daily_limit, "1024")       \
  F(32, birth_date, "01/01/70")           \
  F(33, main_dir, "C:\\PCB\\MAIN\\")      \
  F(34, gen_dir, "C:\\PCB\\GEN\\")        \
  F(35, sysop_name, "Sam Sysop")          \
  F(36, alias, "Night Owl")               \
  F(37, event_time, "")                   \
  F(38, error_correcting, "Y")            \
  F(39, ansi_in_ng_mode, "N")             \
  F(40, record_locking, "Y")              \
  F(41, default_color, "7")               \
  F(42, time_credits, "0")                \
  F(43, last_new_files_scan, "05/20/92")  \
  F(44, time_of_call, "10:00")            \
  F(45, time_of_last_call, "09:00")       \
  F(46, daily_files_limit, "32767")       \
  F(47, files_today, "0")                 \
  F(48, kbytes_uploaded, "0")             \
  F(49, kbytes_downloaded, "0")           \
  F(50, comment, "")                      \
  F(51, doors_opened, "0")                \
  F(52, messages_left, "0")

struct door_sys : drop_file_form {
  static constexpr std::size_t line_total = 52;
#define TESTHOST_MEMBER(line, name, init) std::string name = init;
  TESTHOST_DOOR_SYS_LINES(TESTHOST_MEMBER)
#undef TESTHOST_MEMBER

  // COM0: a caller at the console.
  door_sys& local_caller();
  std::string& line(std::size_t n);
  std::string bytes() const;
};

#define TESTHOST_DORINFO_LINES(F)          \
  F(1, bbs_name, "QUILLET TEST BOARD")     \
  F(2, sysop_first_name, "SAM")            \
  F(3, sysop_last_name, "SYSOP")           \
  F(4, com_port, "COM1")                   \
  F(5, baud, "38400 BAUD,N,8,1")           \
  F(6, network, "0")                       \
  F(7, first_name, "JOHN")                 \
  F(8, last_name, "DOE")                   \
  F(9, city, "ANYTOWN, USA")               \
  F(10, graphics, "1")                     \
  F(11, security, "20")                    \
  F(12, minutes_left, "60")                \
  F(13, fossil, "-1")

struct dorinfo_def : drop_file_form {
  static constexpr std::size_t line_total = 13;
#define TESTHOST_MEMBER(line, name, init) std::string name = init;
  TESTHOST_DORINFO_LINES(TESTHOST_MEMBER)
#undef TESTHOST_MEMBER

  // COM0: a caller at the console.
  dorinfo_def& local_caller();
  std::string& line(std::size_t n);
  std::string bytes() const;
};

}  // namespace testhost
