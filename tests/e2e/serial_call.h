// A remote call on the caller's line, for the end-to-end tests of the serial
// drivers: the board of a caller on COM1, the bytes the caller receives at
// each step of the door, written out from the door's texts, and the files a
// call leaves behind.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>

#include "door/door.h"
#include "tests/testhost/testhost.h"

namespace serial_e2e {

using namespace testhost;

// The driver picked by the first line of the door's configuration.
inline constexpr const char* interrupt_driver = "I";
inline constexpr const char* bios_driver = "BIOS";

// A caller on COM1 at 9600 on a port locked at 19200, logged on at 10:00
// with 60 minutes; the clock of the call starts at 10:05.
inline board_files remote_board_files(std::string driver, char graphics) {
  board_files f;
  f.config.serial_driver = std::move(driver);
  f.sys.graphics_mode = graphics;
  f.dat.port("COM1");
  return f;
}

inline std::string call_clock(int speed = 0) { return clock_at(1992, 5, 26, 10, 5, 0, speed); }

// The colours of the door's texts; all empty for a caller without graphics.
struct palette {
  bool graphics = true;
  std::string esc(std::string_view params) const {
    return graphics ? "\x1b[" + std::string(params) + "m" : std::string();
  }
  std::string deflt() const { return esc("0;37"); }  // the board's: PCBOARD.DAT lines 111 and 110
  std::string red() const { return esc("0;1;31"); }
  std::string green() const { return esc("0;1;32"); }
  std::string yellow() const { return esc("0;1;33"); }
  std::string blue() const { return esc("0;1;34"); }
  std::string magenta() const { return esc("0;1;35"); }
  std::string cyan() const { return esc("0;1;36"); }
  std::string white() const { return esc("0;1;37"); }
};

inline const std::string crlf = "\r\n";
inline const std::string banner = "Quillet 1.20, 05-26-92 " + std::string(door::notice);

// The configuration line in yellow, then the welcome line.
inline std::string opening(const palette& p) {
  return p.yellow() + crlf + crlf + p.yellow() + "Welcome to Quillet 1.20, 05-26-92 " +
         std::string(door::notice) + crlf + crlf;
}

// A display file of plain lines: the default colour, then each line.
inline std::string shown_file(const palette& p, std::initializer_list<std::string_view> lines) {
  std::string s = p.deflt();
  for (auto line : lines) s += std::string(line) + crlf;
  return s;
}

// A line typed into the door's line input: the default colour before the
// field and before each key's echo, and once more for the Enter.
inline std::string typed(const palette& p, std::string_view keys) {
  std::string s = p.deflt();
  for (char c : keys) s += p.deflt() + std::string(1, c);
  return s + p.deflt();
}

// The prompt line erased after the answer: an escape with graphics, else
// blanks over what stands on the line (`shown` characters since the last
// line end, the line feed itself included).
inline std::string erased_line(const palette& p, std::size_t shown) {
  if (p.graphics) return "\r\x1b[K";
  std::string blanks = "\r";
  blanks.append(shown, ' ');  // appended: "\r" + std::string(n, ' ') alarms g++ 12 at -O3
  return blanks + "\r";
}

// "Press (Enter) to continue:" and the caller's Enter.
inline std::string press_enter(const palette& p) {
  const std::string prompt = "Press (Enter) to continue: ";
  return crlf + p.yellow() + prompt + p.green() + typed(p, "") + erased_line(p, 1 + prompt.size()) +
         p.deflt();
}

inline std::string menu(const palette& p, int minutes_left) {
  auto choice = [&](std::string_view letter, std::string_view rest) {
    return p.cyan() + "[" + p.white() + std::string(letter) + p.cyan() + "]" + p.white() + std::string(rest);
  };
  return crlf + p.blue() + "<" + p.magenta() + std::to_string(minutes_left) + " " + p.white() +
         "minutes left" + p.blue() + "> " + choice("E", "nter, ") + choice("D", "isplay, ") +
         choice("Q", "uit ? ");
}

// A command typed at the menu: its echo and the new line.
inline std::string command(const palette& p, std::string_view keys) { return typed(p, keys) + crlf; }

inline std::string message_heading(const palette& p) {
  return crlf + p.yellow() + "Enter Your Message Here, No Longer Than 70 Characters Long." + crlf +
         p.white() + "(" + std::string(70, '-') + ")" + crlf + " ";
}

inline std::string confirmation(const palette& p, std::string_view message) {
  return crlf + crlf + p.yellow() + "(" + p.white() + std::string(message) + p.yellow() + ")" + crlf +
         p.magenta() + "'Q' quits Quillet without saving a message." + crlf + p.yellow() +
         "Is this what you want? " + p.green() + "(Enter=yes)? ";
}

inline std::string reports_and_logoff_question(const palette& p) {
  return crlf + p.yellow() + "Writing ANSI report......" + p.white() + "OK" + crlf + p.yellow() +
         "Writing ASCII report....." + p.white() + "OK" + crlf + p.yellow() + "Writing SysOp's report..." +
         p.white() + "OK" + crlf + crlf + p.yellow() + "Do you wish to logoff now? " + p.green() +
         "(Enter=no)? ";
}

inline std::string closing(const palette& p, std::string_view bbs_name) {
  return crlf + crlf + p.white() + "Closing " + p.red() + "Quillet " + p.white() + "and returning you to " +
         p.red() + std::string(bbs_name) + p.white() + "." + "." + ".";
}

// What logoff processing shows after the closing line.
inline std::string logoff_lines(const palette& p, int minutes_used) {
  return crlf + crlf + p.white() + "Minutes Used: " + std::to_string(minutes_used) + crlf + crlf + p.deflt();
}

// The whole call from the welcome on: Enter, E, the message, Enter to
// confirm, Y to log off, at 10:05 (55 minutes left, 6 used, unless the
// caller came with other minutes).
inline std::string whole_call(const palette& p, std::string_view welcome_shown, std::string_view message,
                              std::string_view bbs_name = "QUILLET TEST BOARD", int minutes_left = 55,
                              int minutes_used = 6) {
  return opening(p) + std::string(welcome_shown) + press_enter(p) + menu(p, minutes_left) + command(p, "E") +
         message_heading(p) + typed(p, message) + confirmation(p, message) + typed(p, "") + crlf +
         reports_and_logoff_question(p) + typed(p, "Y") + crlf + closing(p, bbs_name) +
         logoff_lines(p, minutes_used);
}

// The caller's side of the whole call, typed as each prompt arrives: the
// menu's E (or the key given), the message, Enter to confirm, Y to log off.
inline std::vector<step> whole_call_typed(std::string_view message, std::string_view menu_key = "E") {
  return {
      {"Press (Enter) to continue: ", enter},
      {"uit ? ", answer(menu_key)},
      {")\r\n ", answer(message)},
      {"(Enter=yes)? ", enter},
      {"(Enter=no)? ", answer("Y")},
  };
}

inline void type_whole_call(caller_line& line, std::string_view message, call_site where = {}) {
  ASSERT_TRUE(dialogue(caller_of(line)).run(whole_call_typed(message), where));
}

// The three reports of a confirmed message, PCBoard style, by John Doe.
inline void expect_reports(const board& b, std::string_view message) {
  const std::string rule = std::string(75, '\xC4') + " ";
  const std::string m(message);
  EXPECT_EQ(b.read("LASTCALL.ANS"),
            "\r\n@X0A" + rule + "\r\n@X0F" + banner +
                "\r\n@X0FMessage From The Last Caller Door For PCBoard Systems \r\n\r\n"
                "@X0D$FIRST$,@X0B JOHN DOE @X0DLeft This Message To You:\r\n@X0E" +
                m + "\r\n\r\n@X0FYou May Leave A Message To The Next Caller By Opening The Quillet Door.\r\n@X0A" +
                rule + "\r\n\r\n");
  EXPECT_EQ(b.read("LASTCALL.TXT"),
            "\r\n" + rule + "\r\n" + banner +
                "\r\nMessage From The Last Caller Door For PCBoard Systems \r\n \r\n"
                "$FIRST$, JOHN DOE Left This Message To You:\r\n" +
                m + "\r\n\r\nYou May Leave A Message To The Next Caller By Opening The Quillet Door.\r\n" + rule +
                "\r\n \r\n");
  EXPECT_EQ(b.read("LASTSYS.TXT"), std::string(61, '*') + "\r\n" + banner + "\r\nJOHN DOE Wrote:\r\n" + m + "\r\n");
}

inline void expect_no_reports(const board& b) {
  EXPECT_FALSE(b.exists("LASTCALL.ANS"));
  EXPECT_FALSE(b.exists("LASTCALL.TXT"));
  EXPECT_FALSE(b.exists("LASTSYS.TXT"));
}

inline std::string log_line(std::string text) {
  text.resize(62, ' ');
  return text;
}

// The caller log of a logoff by the door at 10:05 on 05-26-92, after the
// lines given.
inline std::vector<std::string> logoff_log(std::vector<std::string> before, int minutes_used, bool automatic) {
  before.push_back(log_line("      Minutes Used: " + std::to_string(minutes_used)));
  before.push_back(
      log_line(std::string("05-26-92 (10:05)  JOHN DOE Off ") + (automatic ? "Automatically" : "Abnormally")));
  before.push_back(std::string(62, '*'));
  return before;
}

inline void expect_caller_log(const board& b, const std::vector<std::string>& lines) {
  const auto log = b.read_lines("CALLER");
  ASSERT_TRUE(log.has_value()) << "no caller log";
  EXPECT_TRUE(log->well_formed);
  EXPECT_EQ(log->lines, lines);
}

// PCBOARD.SYS after the door logged the caller off: the first nine bytes as
// the host left them, blanks to the end of the 128 bytes but the
// conference byte (the caller's last conference, 0).
inline void expect_pcboard_sys_blanked(const board& b, const pcboard_sys& given) {
  std::string expected = given.bytes().substr(0, 9) + std::string(119, ' ');
  expected[65] = '\0';
  EXPECT_EQ(b.read("PCBOARD.SYS"), expected);
}

// The door's line on descriptor 3 (a pseudo-terminal) gets modem lines from
// tests/e2e/modem_lines: carrier detect while the board's file DCD exists
// (made here), and every change of DTR and RTS logged in MODEM.LOG.
inline bool give_modem_lines(door_runner& door, const board& b) {
  door.env("LD_PRELOAD", E2E_MODEM_LINES)
      .env("E2E_MODEM_FD", "3")
      .env("E2E_MODEM_LOG", b.path("MODEM.LOG"))
      .env("E2E_MODEM_DCD", b.path("DCD"))
      // A door built with AddressSanitizer takes the preloaded shim too.
      .env("ASAN_OPTIONS", "verify_asan_link_order=0");
  return b.write("DCD", "");
}

// Polls `done` every few milliseconds until it holds or `limit` passes.
template <class Condition>
bool eventually(Condition done, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Waits until nothing more has arrived on the line for `quiet`; false when
// bytes keep coming for `limit`.
inline bool line_goes_quiet(caller_line& line, std::chrono::milliseconds quiet,
                            std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::size_t seen = line.text().size();
  auto last_change = std::chrono::steady_clock::now();
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto now = std::chrono::steady_clock::now();
    const std::size_t size = line.text().size();
    if (size != seen) {
      seen = size;
      last_change = now;
    } else if (now - last_change >= quiet) {
      return true;
    }
    if (now >= deadline) return false;
  }
}

// A display file of `lines` numbered lines of 60 characters (64 KB at about
// 1000 lines), its last line marked so a test can tell it was all shown.
inline std::string long_file(int lines) {
  std::string file;
  for (int i = 1; i <= lines; ++i) {
    std::string line = "Line " + std::to_string(i) + " ";
    line.resize(60, i == lines ? '!' : '.');
    file += line + "\r\n";
  }
  return file;
}

}  // namespace serial_e2e
