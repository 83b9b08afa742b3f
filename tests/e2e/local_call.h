// A local call on a board of its own: the door started with the word LOCAL
// in the board's directory, the sysop's keys on standard input and the local
// console as plain bytes on standard output. Also the texts a test expects,
// written out from the door's tables (never taken from the door's code).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/testhost/testhost.h"

namespace e2e_local {

using namespace testhost;

// ---- what the door shows and writes ----

inline const std::string banner = "Quillet 1.20, 05-26-92 (Freeware)";
inline const std::string welcome_line = "Welcome to Quillet 1.20, 05-26-92 (Freeware)";

// A line of box-drawing rule bytes and the blank after it.
inline std::string rule(std::size_t width) { return std::string(width, '\xC4') + " "; }

// Lines with DOS line ends, each one ended.
inline std::string dos_text(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\r\n";
  return out;
}

// Report styles: exactly "PCB" is the PCBoard style, anything else SpitFire.
enum class style { pcboard, spitfire };

inline std::string ansi_report(style s, const std::string& name, const std::string& message) {
  if (s == style::pcboard) {
    return dos_text({"",
                     "@X0A" + rule(75),
                     "@X0F" + banner,
                     "@X0FMessage From The Last Caller Door For PCBoard Systems ",
                     "",
                     "@X0D$FIRST$,@X0B " + name + " @X0DLeft This Message To You:",
                     "@X0E" + message,
                     "",
                     "@X0FYou May Leave A Message To The Next Caller By Opening The Quillet Door.",
                     "@X0A" + rule(75),
                     ""});
  }
  const std::string esc = "\x1b";
  return dos_text({"",
                   esc + "[1;32m" + rule(74),
                   esc + "[1;37m" + banner,
                   esc + "[1;37mMessage From The Last Caller Door For SpitFire Systems ",
                   "",
                   esc + "[1;35m\x04," + esc + "[1;36m " + name + " " + esc + "[1;35mLeft This Message To You:",
                   esc + "[1;33m" + message,
                   "",
                   esc + "[1;37mYou May Leave A Message To The Next Caller By Opening The Quillet Door.",
                   esc + "[1;32m" + rule(75),
                   ""});
}

inline std::string text_report(style s, const std::string& name, const std::string& message) {
  const bool pcb = s == style::pcboard;
  return dos_text({"",
                   rule(75),
                   banner,
                   pcb ? "Message From The Last Caller Door For PCBoard Systems "
                       : "Message From The Last Caller Door For SpitFire Systems ",
                   " ",
                   pcb ? "$FIRST$, " + name + " Left This Message To You:"
                       : "\x04, " + name + " Left This Message To You:",
                   message,
                   "",
                   "You May Leave A Message To The Next Caller By Opening The Quillet Door.",
                   rule(75),
                   " "});
}

inline std::string sysop_entry(const std::string& name, const std::string& message) {
  return dos_text({std::string(61, '*'), banner, name + " Wrote:", message});
}

// The console texts of the door with graphics off.
inline const std::string menu_line = "<120 minutes left> [E]nter, [D]isplay, [Q]uit ? ";
inline const std::string entry_heading =
    "\r\nEnter Your Message Here, No Longer Than 70 Characters Long.\r\n(" + std::string(70, '-') +
    ")\r\n ";
inline std::string confirmation(const std::string& message) {
  return "\r\n\r\n(" + message + ")\r\n'Q' quits Quillet without saving a message.\r\n"
         "Is this what you want? (Enter=yes)? ";
}
inline const std::string reports_written =
    "\r\n\r\nWriting ANSI report......OK\r\nWriting ASCII report.....OK\r\n"
    "Writing SysOp's report...OK\r\n\r\nDo you wish to logoff now? (Enter=no)? ";
inline std::string closing(const std::string& bbs_name) {
  return "\r\n\r\nClosing Quillet and returning you to " + bbs_name + "...";
}
// "Press (Enter) to continue: " after a new line, erased once answered: the
// blanks cover what the line held (its line feed and the prompt).
inline const std::string press_enter = "\r\nPress (Enter) to continue: ";
inline const std::string press_enter_erased = "\r" + std::string(28, ' ') + "\r";

// The status rows the sysop sees, drawn straight onto the local console at
// start-up, after each display and while the door waits for a key: a test of
// the door's own texts looks past them.
namespace detail {
// Takes colour escapes ("ESC [ digits and ';' m") off the front.
inline void skip_colours(std::string_view& text) {
  while (text.size() >= 2 && text[0] == '\x1b' && text[1] == '[') {
    std::size_t i = 2;
    while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == ';')) ++i;
    if (i >= text.size() || text[i] != 'm') return;
    text.remove_prefix(i + 1);
  }
}
inline bool one_line(std::string_view text) { return text.find_first_of("\r\n") == std::string_view::npos; }
}  // namespace detail

// Takes whole status-row draws off the front of the text.
inline void skip_status_rows(std::string_view& text) {
  constexpr std::string_view second_row_end = "(Home)=Help ";
  for (;;) {
    std::string_view rest = text;
    detail::skip_colours(rest);
    const std::size_t first_end = rest.find("\r\n");
    if (first_end == std::string_view::npos) return;
    const std::string_view first = rest.substr(0, first_end);
    if (!detail::one_line(first) || first.find("(Local)") == std::string_view::npos) return;
    rest.remove_prefix(first_end + 2);
    const std::size_t second_end = rest.find(second_row_end);
    if (second_end == std::string_view::npos || !detail::one_line(rest.substr(0, second_end))) return;
    rest.remove_prefix(second_end + second_row_end.size());
    detail::skip_colours(rest);
    text = rest;
  }
}

inline bool only_status_rows(std::string_view text) {
  skip_status_rows(text);
  detail::skip_colours(text);
  return text.empty();
}

// Checks that `output` is exactly the pieces in order, with nothing between
// them but status rows.
inline void expect_console(const std::string& output, const std::vector<std::string>& pieces) {
  std::size_t pos = 0;
  for (const auto& piece : pieces) {
    const std::size_t found = output.find(piece, pos);
    ASSERT_NE(found, std::string::npos) << "missing: \"" << printable(piece) << "\"\nafter: \""
                                        << printable(output.substr(pos)) << "\"";
    const std::string gap = output.substr(pos, found - pos);
    EXPECT_TRUE(only_status_rows(gap)) << "unexpected before \"" << printable(piece) << "\": \""
                                       << printable(gap) << "\"";
    pos = found + piece.size();
  }
  EXPECT_TRUE(only_status_rows(output.substr(pos))) << "after the end: \"" << printable(output.substr(pos))
                                                    << "\"";
}

// ---- the call ----

// A local call's clock: a fixed moment at the start of a minute, five times
// faster, so the closing dots and the fatal path's wait are short while the
// minutes left stay 120 for the length of any test.
inline std::string call_clock() { return clock_at(1992, 5, 26, 10, 0, 0, 5); }

struct local_call {
  board b;
  board_files files;
  std::string welcome = "Hello @FIRST@\r\n";
  std::unique_ptr<door_runner> door;

  // Lays out the board and starts the door; false (a test failure) when it
  // cannot.
  bool start(std::vector<std::string> words = door_words(true)) {
    if (!files.write_to(b)) return false;
    if (auto name = board_name_of(files.config.welcome_file); name && !b.write(*name, welcome)) return false;
    door = std::make_unique<door_runner>(b);
    door->args(std::move(words)).clock(call_clock());
    return door->start();
  }
  // The sysop's side of the call from here on, as a table of steps.
  bool run(const std::vector<step>& steps, call_site where = {}) { return dialogue(*door).run(steps, where); }
  // Up to the menu: the welcome and its Enter.
  bool start_to_menu(call_site where = {}) { return start() && run({{press_enter, enter}, {menu_line}}, where); }
  // From the menu: E, the message, Enter at the confirmation; the door waits
  // at the logoff question afterwards.
  bool leave_message(const std::string& message, call_site where = {}) {
    return run({{"", answer("E")}, {entry_heading, answer(message)}, {confirmation(message), enter}, {reports_written}},
               where);
  }
  // Enter at the logoff question, then Q at the menu: the door ends.
  exit_status finish(call_site where = {}) {
    run({{"", enter}, {menu_line, answer("Q")}}, where);
    return door->wait_exit(where);
  }
  std::string read(std::string_view name) const { return b.read(name).value_or("<missing>"); }
};

}  // namespace e2e_local
