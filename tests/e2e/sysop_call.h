// A call on the built door for the sysop-console tests: a board of its own,
// a remote caller on a socket pair at COM1, the sysop's keys on the door's
// standard input, the local console as plain output and the local screen
// read back from TARVIK_SCREEN_DUMP when the door has ended.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/testhost/testhost.h"

namespace e2e_sysop {

using namespace std::chrono_literals;
using testhost::call_site;

// The menu line the door shows before every command.
inline std::string menu_prompt(int minutes) {
  return "<\x1b[0;1;35m" + std::to_string(minutes) + " \x1b[0;1;37mminutes left";
}

// The local screen as the door left it: rows of 80 PC characters, each row
// followed by a line feed in the dump, and the attributes beside it as two
// hexadecimal digits a cell.
struct screen_dump {
  std::string text;
  std::string attrs;

  int rows() const { return static_cast<int>(text.size() / 81); }
  // Row r and column c counted from 1, as the door counts them.
  std::string row(int r) const { return text.substr(static_cast<std::size_t>(r - 1) * 81, 80); }
  std::string row_attrs(int r) const { return attrs.substr(static_cast<std::size_t>(r - 1) * 161, 160); }
  unsigned attr(int r, int c) const {
    return static_cast<unsigned>(std::stoul(row_attrs(r).substr(static_cast<std::size_t>(c - 1) * 2, 2), nullptr, 16));
  }
  bool blank() const {
    for (int r = 1; r <= rows(); ++r)
      if (row(r) != std::string(80, ' ')) return false;
    return true;
  }
};

// The attributes of a row as the dump writes them: `count` cells of `attr`.
inline std::string attr_run(unsigned attr, int count) {
  static const char hex[] = "0123456789ABCDEF";
  std::string cell{hex[attr >> 4], hex[attr & 15]};
  std::string out;
  for (int i = 0; i < count; ++i) out += cell;
  return out;
}

// Text padded with blanks (or cut) to `width`.
inline std::string padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// A caller-log line as the door writes it: 62 characters and CR LF.
inline std::string log_line(std::string text) { return padded(std::move(text), 62); }

class sysop_call {
 public:
  explicit sysop_call(testhost::caller_line::kind kind = testhost::caller_line::kind::socket_pair)
      : line(kind), door(b) {
    files.config.welcome_file = "C:\\QWELCOME";
    welcome = "THE WELCOME SCREEN\r\n";
  }

  testhost::board b;
  testhost::board_files files;
  std::string welcome;  // the welcome file's bytes
  testhost::caller_line line;
  testhost::door_runner door;
  // 10:05:10 on a Tuesday: the caller logged on at 10:00 with 60 minutes,
  // so 55 are left, and no status redraw of the clock (second 30) comes
  // within the few seconds a test takes.
  std::string clock = testhost::clock_at(1992, 5, 26, 10, 5, 10);
  bool local = false;

  // A port locked above the connect speed makes the hang-up at the end of
  // a call wait five seconds for the modem's buffer; calls that end with a
  // hang-up are quicker with the port at the caller's speed.
  void port_at_connect_speed() { files.sys.baud_text = files.sys.connect_text; }

  // Lays out the board and starts the door on it.
  bool start(call_site where = {}) {
    if (!files.write_to(b) || !b.write("QWELCOME", welcome)) return false;
    door.args(testhost::door_words(local)).env("TARVIK_SCREEN_DUMP", "SCREEN.DMP").clock(clock);
    if (!local) door.line(line);
    return door.start(where);
  }

  // Past the welcome screen to the menu's first command.
  bool to_menu(int minutes = 55, call_site where = {}) {
    if (!line.wait_for("Press (Enter) to continue", where)) return false;
    line.type("\r", where);
    return line.wait_for(menu_prompt(minutes), where) && line.wait_for("uit ? ", where);
  }

  // One sysop key; true once the console shows `then` after it (the view
  // the key ends with, or whatever else it writes).
  bool press(uint8_t scan, std::string_view then, call_site where = {}) {
    door.out().skip_to_end();
    return door.press(scan, where) && door.wait_for(then, where);
  }

  // The caller quits at the menu; the door ends with exit code 0.
  bool quit(call_site where = {}) {
    line.type("Q\r", where);
    return ended_normally(where);
  }

  bool ended_normally(call_site where = {}) {
    const testhost::exit_status s = door.wait_exit(where);
    if (!s.exited || s.code != 0) {
      ADD_FAILURE_AT(where.file, where.line) << "the door ended with " << s << "; standard error:\n"
                                             << door.errors();
      return false;
    }
    return true;
  }

  std::optional<screen_dump> screen() const {
    auto text = b.read("SCREEN.DMP");
    auto attrs = b.read("SCREEN.DMP.attr");
    if (!text || !attrs) {
      ADD_FAILURE() << "no screen dump in " << b.dir();
      return std::nullopt;
    }
    return screen_dump{*text, *attrs};
  }

  std::vector<std::string> caller_log() const {
    auto lines = b.read_lines("CALLER");
    return lines ? lines->lines : std::vector<std::string>{};
  }

  std::optional<testhost::pcboard_sys> pcboard_sys() const { return testhost::read_pcboard_sys(b); }
  std::optional<testhost::user_record> caller_record() const {
    auto users = testhost::read_users_file(b);
    if (!users || users->records.size() < 2) return std::nullopt;
    return users->record(2);
  }
};

inline bool contains(const std::vector<std::string>& lines, const std::string& line) {
  for (const auto& l : lines)
    if (l == line) return true;
  return false;
}

inline std::size_t count_of(std::string_view text, std::string_view part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

}  // namespace e2e_sysop
