// Nodes of one board, as a multi-node BBS runs them: the door started on
// several nodes at once, each with its caller on a socket pair, all of them
// on the same reports, USERS file and caller log. A writer runs in the board
// directory on the caller of record 2; a reader runs in a node directory of
// its own (its PCBOARD.SYS, PCBOARD.DAT and configuration) on the caller of
// record 3, whose short pages stop a report at "More:".
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/testhost/testhost.h"

namespace e2e_shared {

using namespace testhost;
using namespace std::chrono_literals;

inline const std::string banner = "Quillet 1.20, 05-26-92 (Freeware)";
inline const std::string more_prompt = "(NS)non-stop? ";
inline const std::string press_enter = "Press (Enter) to continue: ";
inline const std::string menu = "uit ? ";
inline const std::string message_field = "-)\r\n ";
inline const std::string confirm_question = "(Enter=yes)? ";
inline const std::string logoff_question = "(Enter=no)? ";

// The reader's pages: the welcome and the menu fit, the report does not.
constexpr int reader_page_length = 6;  // 5 or fewer means no pauses

// The call's clock at 10:05 on the day of the tests, running fast so the
// door's own pauses (the closing dots, a fatal error's wait) are short.
inline std::string node_clock() { return clock_at(1992, 5, 26, 10, 5, 0, 30); }

// Lines with DOS line ends.
inline std::string dos_text(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\r\n";
  return out;
}

// The ANSI report of the PCBoard style, as the door writes it.
inline std::string ansi_report(const std::string& name, const std::string& message) {
  const std::string rule = std::string(75, '\xC4') + " ";
  return dos_text({"", "@X0A" + rule, "@X0F" + banner, "@X0FMessage From The Last Caller Door For PCBoard Systems ",
                   "", "@X0D$FIRST$,@X0B " + name + " @X0DLeft This Message To You:", "@X0E" + message, "",
                   "@X0FYou May Leave A Message To The Next Caller By Opening The Quillet Door.", "@X0A" + rule, ""});
}

inline std::string text_report(const std::string& name, const std::string& message) {
  const std::string rule = std::string(75, '\xC4') + " ";
  return dos_text({"", rule, banner, "Message From The Last Caller Door For PCBoard Systems ", " ",
                   "$FIRST$, " + name + " Left This Message To You:", message, "",
                   "You May Leave A Message To The Next Caller By Opening The Quillet Door.", rule, " "});
}

inline std::string sysop_entry(const std::string& name, const std::string& message) {
  return dos_text({std::string(61, '*'), banner, name + " Wrote:", message});
}

// The board's files: the writers' caller JOHN DOE on record 2, the readers'
// caller MARY ROE on record 3, and reports left by an earlier call.
struct shared_board {
  board b;
  board_files files;
  std::string earlier_message = "The message before all of these";

  shared_board() {
    user_record reader;
    reader.page_length = reader_page_length;
    files.users.records.push_back(reader);
  }

  bool lay_out() {
    return files.write_to(b) && b.write("QWELCOME", "Hello @FIRST@\r\n") &&
           b.write("LASTCALL.ANS", ansi_report("JANE ROE", earlier_message)) &&
           b.write("LASTCALL.TXT", text_report("JANE ROE", earlier_message)) &&
           b.write("LASTSYS.TXT", sysop_entry("JANE ROE", earlier_message));
  }

  // A reader's node directory NODEn: the same configuration and
  // PCBOARD.DAT (so the same reports, USERS file and caller log on C:, the
  // board directory), PCBOARD.SYS of the caller on record 3.
  bool lay_out_reader_node(int n) const {
    pcboard_sys sys = files.sys;
    sys.user_number = 3;
    sys.first_name_field = "MARY";
    sys.full_name_field = "MARY ROE";
    const std::string dir = "NODE" + std::to_string(n) + "/";
    return b.write(dir + files.config_name, files.config.bytes()) && b.write(dir + "PCBOARD.DAT", files.dat.bytes()) &&
           b.write(dir + "PCBOARD.SYS", sys.bytes());
  }
};

// One node's door and its caller.
struct node {
  caller_line line;
  door_runner door;

  explicit node(const board& b) : door(b) {}

  // A writer, on the board directory's own host files.
  bool start_writer(std::vector<std::pair<std::string, std::string>> env = {}) {
    door.args(door_words()).line(line).clock(node_clock());
    for (auto& [name, value] : env) door.env(name, value);
    return door.start();
  }
  // A reader in node directory NODEn; `line_options` follow "fd:3" (",baud=2400").
  bool start_reader(int n, std::string line_options = "") {
    const std::string dir = "C:\\NODE" + std::to_string(n);
    door.args({dir + "\\QUILLET.CFG", dir}).line(line).clock(node_clock());
    if (!line_options.empty()) door.env("TARVIK_COM1", "fd:3" + line_options);
    return door.start();
  }

  bool wait(std::string_view text, std::chrono::milliseconds timeout = 20s) { return line.wait_for(text, timeout); }

  // From the welcome to the menu.
  bool to_menu() { return wait(press_enter) && line.type("\r") && wait(menu); }
  // E and the message, up to its confirmation question.
  bool type_message(const std::string& message) {
    return line.type("E\r") && wait(message_field) && line.type(message + "\r") && wait(confirm_question);
  }
  // D, up to the first "More:" inside the report.
  bool display_to_more() { return line.type("D\r") && wait(more_prompt); }
};

// What a caller with graphics sees of an ANSI report by `name` holding
// `message`, in the reader's first name: its message line and its last line.
inline std::string shown_message_line(const std::string& message) {
  return "\x1b[0;1;33m" + message + "\r\n";
}
inline const std::string shown_last_line =
    "mYou May Leave A Message To The Next Caller By Opening The Quillet Door.\r\n";

// Hidden names the door's replacements would leave in a directory.
inline std::vector<std::string> hidden_names(const board& b, std::string_view subdir = "") {
  std::vector<std::string> hidden;
  for (const auto& name : b.list(subdir))
    if (!name.empty() && name[0] == '.') hidden.push_back(name);
  return hidden;
}

}  // namespace e2e_shared
