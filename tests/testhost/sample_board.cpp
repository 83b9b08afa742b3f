/*
 * Builds a small board in a directory for the tests and the sample tool. lay_out_sample_board
 * copies the text files, converting their line ends, and then writes three binary files from
 * records built here in memory. The caller data and the user list belong together: the user number
 * set for a caller is that caller's place in the list, counted from 1.
 */
#include "tests/testhost/sample_board.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "tests/testhost/board.h"

namespace testhost {

std::string sample_board_source() { return std::string(QUILLET_SOURCE_DIR) + "/examples/board"; }

pcboard_sys sample_pcboard_sys(int logon_hour, int logon_minute, bool remote) {
  pcboard_sys sys;
  if (remote) {
    sys.connect_text = "38400";
    sys.baud_text = "38400";
    sys.user_number = 2;
    sys.first_name_field = "GUEST";
    sys.full_name_field = "GUEST CALLER";
  } else {
    sys.local_caller();
    sys.baud_text = "19200";
    sys.user_number = 1;
    sys.first_name_field = "SYSOP";
    sys.full_name_field = "SYSOP";
  }
  sys.graphics_mode = 'Y';
  // Minutes since midnight, so a logon at 13:45 gives 13 * 60 + 45 = 825; the text field below is
  // made from the same two numbers and must agree with it.
  sys.logon_minute = static_cast<uint16_t>(logon_hour * 60 + logon_minute);
  char hhmm[8];
  std::snprintf(hhmm, sizeof hhmm, "%02d:%02d", logon_hour, logon_minute);
  sys.logon_time = hhmm;
  sys.time_allowed = 120;
  sys.minutes_left_field = 120;
  sys.kbytes_allowed = 32767;
  return sys;
}

users_file sample_users() {
  users_file users;
  user_record sysop = sysop_record();
  sysop.city = "SAMPLE CITY, ST";
  sysop.comment1 = "THE SYSOP OF THE SAMPLE BOARD";
  // The order of the two push_back calls matters: sample_pcboard_sys gives the sysop user number 1
  // and the guest number 2.
  users.records.push_back(sysop);
  user_record guest;
  guest.city = "ELSEWHERE, ST";
  guest.comment1 = "A GUEST ACCOUNT FOR TRYING REMOTE CALLS";
  guest.security = 20;
  users.records.push_back(guest);
  return users;
}

std::vector<node_record> sample_nodes() {
  return {node_record::for_node(1, 'D', "SYSOP", "SAMPLE CITY, ST")};
}

namespace {

// The repository keeps its text files with Unix line ends; the board gets
// them as a DOS host has them. A file that already holds a CR is taken as
// it is.
std::string dos_line_ends(const std::string& text) {
  if (text.find('\r') != std::string::npos) return text;
  std::string out;
  for (const char c : text) {
    // "a\nb" becomes "a\r\nb"; the early return above keeps an existing "\r\n" from turning into
    // "\r\r\n".
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace

bool lay_out_sample_board(const std::string& dir, const std::string& source, int logon_hour,
                          int logon_minute, std::string& error, bool remote) {
  // A directory that already exists is accepted, so a board can be laid out again over an old one.
  // mkdir makes one level only, so a missing parent is an error.
  if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
    error = "cannot make " + dir + ": " + std::strerror(errno);
    return false;
  }
  const auto names = list_dir(source);
  if (names.empty()) {
    error = "no sample board files in " + source;
    return false;
  }
  for (const auto& name : names) {
    if (name.back() == '/' || name[0] == '.') continue;
    const auto text = read_file(source + "/" + name);
    if (!text) {
      error = "cannot read " + source + "/" + name;
      return false;
    }
    if (!write_file(dir + "/" + name, dos_line_ends(*text))) {
      error = "cannot write " + dir + "/" + name + ": " + std::strerror(errno);
      return false;
    }
  }
  // These bytes go out without dos_line_ends, which would put a CR before each byte of value 10
  // and shift what follows. A failure here or above leaves the files already written in place.
  const struct {
    const char* name;
    std::string bytes;
  } binaries[] = {
      {"PCBOARD.SYS", sample_pcboard_sys(logon_hour, logon_minute, remote).bytes()},
      {"USERS", sample_users().bytes()},
      {"NODES", node_file_bytes(sample_nodes())},
  };
  for (const auto& b : binaries) {
    if (!write_file(dir + "/" + b.name, b.bytes)) {
      error = "cannot write " + dir + "/" + b.name + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

}  // namespace testhost
