// A caller on a UTF-8 terminal: TARVIK_COM1=...,utf8. Everything the door
// sends arrives as the UTF-8 form of what it sends without the option
// (box drawing as box drawing, controls and escapes as they are), and what
// the caller types in UTF-8 is stored as PC bytes: é one character, 82h.
// Then the same with Debian's telnet client in a tmux pane, a real UTF-8
// terminal, looked at as the caller sees it.
#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/cp437.h"
#include "tests/e2e/serial_call.h"
#include "tests/e2e/shell_session.h"

using namespace std::chrono_literals;
using namespace serial_e2e;
using e2e_shell::have;
using e2e_shell::pane_text;
using e2e_shell::tmux_pane;

namespace {

// The UTF-8 form the caller is to get: 00h-7Fh as they are, 80h-FFh as the
// characters the PC shows for them.
std::string utf8_form(std::string_view pc) {
  std::string out;
  for (const char c : pc) {
    const auto b = static_cast<uint8_t>(c);
    if (b < 0x80)
      out.push_back(c);
    else
      out += platform::pc_glyph_utf8(b);
  }
  return out;
}

const std::string horizontal_line = "\xE2\x94\x80";  // U+2500

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Seventy characters, eighty-three bytes in UTF-8.
const std::string message_utf8 = "Très bien: café, crème brûlée à Zürich, señor; déjà vu! Ça va? ½ £5 ok";
const std::string message_pc =
    "Tr\x8As bien: caf\x82, cr\x8Ame br\x96l\x82" "e \x85 Z\x81rich, se\xA4or; d\x82j\x85 vu! \x80" "a va? \xAB \x9C" "5 ok";

const std::string welcome_file = "\xC9\xCD\xCD\xCD\xCD\xBB\r\n\xBA\x82t\x82!\xBA\r\n\xC8\xCD\xCD\xCD\xCD\xBC\r\n";

std::string welcome_shown(const palette& p) {
  return shown_file(p, {"\xC9\xCD\xCD\xCD\xCD\xBB", "\xBA\x82t\x82!\xBA", "\xC8\xCD\xCD\xCD\xCD\xBC"});
}

// One board and its caller on a socket pair, with the option or without.
struct line_board {
  explicit line_board(bool utf8) : utf8(utf8) {}
  bool utf8;
  board b;
  board_files f = remote_board_files(interrupt_driver, 'Y');

  bool lay_out() {
    // Accented letters are keys only when the board takes every character.
    f.dat.all_characters_input(true);
    return f.write_to(b) && b.write("QWELCOME", welcome_file);
  }

  // Runs one call, the caller typing through `script`; what the caller got.
  template <class Script>
  std::string call(Script&& script) {
    // Each call needs its caller in PCBOARD.SYS (a logoff blanks it).
    if (!f.write_to(b)) return "board not written";
    caller_line line;
    door_runner door(b);
    door.args(door_words()).line(line).clock(call_clock());
    if (utf8) door.env("TARVIK_COM1", "fd:3,utf8");
    if (!door.start()) return "door not started";
    script(line);
    const exit_status s = door.wait_exit();
    EXPECT_TRUE(s.exited && s.code == 0) << s;
    EXPECT_TRUE(line.received().wait_end(2000ms));
    return line.text();
  }
};

// Enter, D, Enter at the pause after the report, Q.
void display_then_quit(caller_line& line) {
  ASSERT_TRUE(dialogue(caller_of(line)).run({
      {"Press (Enter) to continue: ", enter},
      {"uit ? ", answer("D")},
      {"Press (Enter) to continue: ", enter},
      {"uit ? ", answer("Q")},
  }));
}

TEST(Utf8Caller, TheCallArrivesInUtf8AndATypedAccentIsOneCharacterInEveryReport) {
  ASSERT_EQ(message_pc.size(), 70u);
  ASSERT_EQ(message_utf8.size(), 83u);
  line_board with(true), without(false);
  ASSERT_TRUE(with.lay_out() && without.lay_out());

  // The same call twice: typed in UTF-8 on the one line, in PC bytes on the
  // other. Without the option the stream is the door's as it always was.
  const palette p{true};
  const std::string pc_stream = whole_call(p, welcome_shown(p), message_pc);
  const std::string got_without = without.call([](caller_line& line) { type_whole_call(line, message_pc); });
  EXPECT_EQ(printable(got_without), printable(pc_stream));
  const std::string got_with = with.call([](caller_line& line) { type_whole_call(line, message_utf8); });
  EXPECT_EQ(printable(got_with), printable(utf8_form(pc_stream)));
  EXPECT_NE(got_with.find("╔════╗\r\n║été!║\r\n╚════╝"), std::string::npos) << printable(got_with);
  EXPECT_NE(got_with.find(message_utf8), std::string::npos) << "the confirmation, in UTF-8";

  // All seventy characters were taken (as bytes the last thirteen would
  // have found the field full) and every report holds é as 82h.
  expect_reports(with.b, message_pc);
  expect_reports(without.b, message_pc);

  // The next caller asks for the report: its rule of C4h arrives as U+2500.
  const std::string shown_without = without.call(display_then_quit);
  const std::string shown_with = with.call(display_then_quit);
  EXPECT_NE(shown_without.find(std::string(75, '\xC4')), std::string::npos) << printable(shown_without);
  EXPECT_EQ(printable(shown_with), printable(utf8_form(shown_without)));
  EXPECT_NE(shown_with.find(repeated(horizontal_line, 75) + " "), std::string::npos) << printable(shown_with);
  EXPECT_NE(shown_with.find(message_utf8), std::string::npos);
  EXPECT_EQ(shown_with.find('\xC4'), std::string::npos);
}

// ---- a real telnet client on a real UTF-8 terminal ----

TEST(Utf8Caller, DebiansTelnetClientInATmuxPaneShowsTheRuleAsBoxDrawing) {
  if (!have("tmux")) GTEST_SKIP() << "tmux is not installed";
  ASSERT_EQ(::access("/usr/bin/telnet", X_OK), 0) << "no telnet client (scripts/setup.sh installs it)";
  board b;
  board_files f = remote_board_files(interrupt_driver, 'Y');
  f.dat.all_characters_input(true);
  ASSERT_TRUE(f.write_to(b) && b.write("QWELCOME", welcome_file));
  door_runner door(b);
  door.args(door_words()).clock(call_clock()).env("TARVIK_COM1", "listen:127.0.0.1:0,telnet,utf8");
  ASSERT_TRUE(door.start());
  const std::string waiting = "waiting for a caller on 127.0.0.1:";
  ASSERT_TRUE(door.err().wait_for(waiting) && door.err().wait_for("\n"));
  const std::string err = door.err().text();
  const std::size_t at = err.find(waiting) + waiting.size();
  const std::string port = err.substr(at, err.find('\n', at) - at);

  // The pane stays open after telnet ends, for a look at its last screen.
  tmux_pane pane("utf8", pane_text::utf8);
  pane.start("telnet 127.0.0.1 " + port + "; sleep 30");
  ASSERT_TRUE(pane.wait_for("║été!║"));
  ASSERT_TRUE(pane.wait_for("Press (Enter) to continue:"));
  pane.enter();
  ASSERT_TRUE(pane.wait_for("uit ?"));
  pane.type("E");
  pane.enter();
  ASSERT_TRUE(pane.wait_for("(" + std::string(70, '-') + ")"));
  pane.type("Café crème");
  pane.enter();
  ASSERT_TRUE(pane.wait_for("(Enter=yes)?"));
  pane.enter();
  ASSERT_TRUE(pane.wait_for("(Enter=no)?"));
  pane.enter();
  ASSERT_TRUE(pane.wait_for("uit ?"));
  pane.type("D");
  pane.enter();
  // The report's rule, and the message as the caller typed it.
  ASSERT_TRUE(pane.wait_for(repeated("─", 75)));
  EXPECT_TRUE(pane.wait_for("Café crème"));
  ASSERT_TRUE(pane.wait_for("Press (Enter) to continue:"));
  pane.enter();
  pane.type("Q");
  pane.enter();
  const exit_status s = door.wait_exit();
  EXPECT_TRUE(s.exited && s.code == 0) << s;
  expect_reports(b, "Caf\x82 cr\x8A" "me");
}

}  // namespace
