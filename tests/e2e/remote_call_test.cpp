// A remote caller on TARVIK_COM1=fd:3 with each serial driver: the whole
// call typed from the caller's side, byte for byte what the caller
// receives, and the files it leaves; then the caller's flow-control keys
// and a caller whose modem cuts bytes to seven bits.
#include <gtest/gtest.h>

#include "tests/e2e/serial_call.h"

using namespace std::chrono_literals;
using namespace serial_e2e;

namespace {

const std::string welcome_file = "@X0EA remote caller's welcome, $FIRST$.\r\nSecond line\r\n";

std::string welcome_shown(const palette& p) {
  return shown_file(p, {p.esc("0;1;33") + "A remote caller's welcome, JOHN.", "Second line"});
}

const std::string message_70 = "Seventy characters typed by a caller on the line, no more and no less!";

struct driver_case {
  const char* name;
  const char* driver;  // the configuration's first line
  char graphics;       // PCBOARD.SYS graphics field
  caller_line::kind line;
};

class WholeRemoteCall : public ::testing::TestWithParam<driver_case> {};

TEST_P(WholeRemoteCall, CallerReceivesEveryByteAndTheReportsAreWritten) {
  const driver_case& c = GetParam();
  ASSERT_EQ(message_70.size(), 70u);
  board b;
  board_files f = remote_board_files(c.driver, c.graphics);
  ASSERT_TRUE(f.write_to(b));
  ASSERT_TRUE(b.write("QWELCOME", welcome_file));

  caller_line line(c.line);
  door_runner door(b);
  door.args(door_words()).line(line).clock(call_clock());
  ASSERT_TRUE(door.start());
  type_whole_call(line, message_70);

  const exit_status s = door.wait_exit();
  EXPECT_TRUE(s.exited && s.code == 0) << s;
  const palette p{c.graphics == 'Y'};
  // Everything went out before the carrier was dropped, and nothing else.
  ASSERT_TRUE(line.received().wait_end(2000ms));
  EXPECT_EQ(printable(line.text()), printable(whole_call(p, welcome_shown(p), message_70)));

  expect_reports(b, message_70);
  expect_caller_log(b, logoff_log({}, 6, true));
  expect_pcboard_sys_blanked(b, f.sys);
  // The sysop saw the call, and the hang-up at its end.
  EXPECT_NE(door.output().find("Seventy characters typed"), std::string::npos);
  EXPECT_NE(door.output().find("Drop Carrier ....  "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    BothDrivers, WholeRemoteCall,
    ::testing::Values(driver_case{"InterruptDriverWithGraphics", interrupt_driver, 'Y', caller_line::kind::socket_pair},
                      driver_case{"InterruptDriverPlain", interrupt_driver, 'N', caller_line::kind::socket_pair},
                      driver_case{"HardwareLetterOnPseudoTerminal", "HARDWARE", 'Y', caller_line::kind::pseudo_terminal},
                      driver_case{"BiosDriverWithGraphics", bios_driver, 'Y', caller_line::kind::socket_pair},
                      driver_case{"BiosDriverPlain", bios_driver, 'N', caller_line::kind::socket_pair},
                      driver_case{"BiosDriverOnPseudoTerminal", bios_driver, 'N', caller_line::kind::pseudo_terminal}),
    [](const auto& info) { return std::string(info.param.name); });

// TARVIK_COM1=stdio, as from inetd: the caller's bytes are the door's
// standard output and nothing else (no local console mixed in), his keys
// its standard input.
TEST(RemoteCallOnStandardInputAndOutput, CallerReceivesEveryByteAndNothingElse) {
  board b;
  board_files f = remote_board_files(bios_driver, 'Y');
  ASSERT_TRUE(f.write_to(b));
  ASSERT_TRUE(b.write("QWELCOME", welcome_file));
  door_runner door(b);
  door.args(door_words()).clock(call_clock()).env("TARVIK_COM1", "stdio");
  ASSERT_TRUE(door.start());
  ASSERT_TRUE(dialogue(program_as_caller(door, "the caller on standard input and output"))
                  .run(whole_call_typed(message_70)));
  const exit_status s = door.wait_exit();
  EXPECT_TRUE(s.exited && s.code == 0) << s;
  const palette p{true};
  EXPECT_EQ(printable(door.output()), printable(whole_call(p, welcome_shown(p), message_70)));
  expect_reports(b, message_70);
  expect_caller_log(b, logoff_log({}, 6, true));
}

// Graphics field '7': a caller whose modem sets the eighth bit. The
// interrupt driver clears it, so 0xC5 is the menu's E and 0xC1 an A; the
// BIOS driver hands the bytes on as they came (0xC1 is a box-drawing
// character the line input takes).
struct seven_bit_case {
  const char* name;
  const char* driver;
  std::string menu_key;
  std::string message_typed;
  std::string message_kept;
};

class SevenBitCaller : public ::testing::TestWithParam<seven_bit_case> {};

TEST_P(SevenBitCaller, HighBitIsClearedOnlyByTheInterruptDriver) {
  const seven_bit_case& c = GetParam();
  board b;
  board_files f = remote_board_files(c.driver, '7');
  ASSERT_TRUE(f.write_to(b));
  ASSERT_TRUE(b.write("QWELCOME", "Hi\r\n"));
  caller_line line;
  door_runner door(b);
  door.args(door_words()).line(line).clock(call_clock());
  ASSERT_TRUE(door.start());
  ASSERT_TRUE(dialogue(door, line).run(whole_call_typed(c.message_typed, c.menu_key)));
  const exit_status s = door.wait_exit();
  EXPECT_TRUE(s.exited && s.code == 0) << s;

  const palette plain{false};
  ASSERT_TRUE(line.received().wait_end(2000ms));
  EXPECT_EQ(printable(line.text()), printable(whole_call(plain, shown_file(plain, {"Hi"}), c.message_kept)));
  expect_reports(b, c.message_kept);
}

INSTANTIATE_TEST_SUITE_P(
    BothDrivers, SevenBitCaller,
    ::testing::Values(seven_bit_case{"InterruptDriver", interrupt_driver, "\xC5", "\xC1\xC2\xC3 \xE4\xE5", "ABC de"},
                      seven_bit_case{"BiosDriver", bios_driver, "E", "\xC1\xC2\xC3 de", "\xC1\xC2\xC3 de"}),
    [](const auto& info) { return std::string(info.param.name); });

// A welcome long enough to keep a 38400-baud line busy for two seconds,
// without More prompts (page length 0).
struct long_output_call {
  board b;
  board_files f = remote_board_files(interrupt_driver, 'N');
  caller_line line;
  door_runner door{b};
  static constexpr int lines = 120;

  bool start() {
    f.users.record(2).page_length = 0;
    if (!f.write_to(b) || !b.write("QWELCOME", long_file(lines))) return false;
    door.args(door_words()).line(line).env("TARVIK_COM1", "fd:3,baud=38400").clock(call_clock());
    return door.start();
  }
  // The rest of the call: the menu's Q.
  void quit() {
    ASSERT_TRUE(dialogue(door, line).run({{"continue: ", enter}, {"uit ? ", answer("Q")}}));
    const exit_status s = door.wait_exit();
    EXPECT_TRUE(s.exited && s.code == 0) << s;
  }
};

std::string long_file_shown() {
  std::string shown;
  for (const auto& l : split_dos_lines(long_file(long_output_call::lines)).lines) shown += l + crlf;
  return shown;
}

// 64 KB of welcome to a caller without More prompts goes out whole, with
// either driver: no byte of it is lost on the way, and a count of lines
// past a thousand is not taken for the caller's No at a More prompt.
class LongWelcome : public ::testing::TestWithParam<const char*> {};

TEST_P(LongWelcome, ArrivesWholeWithoutMorePrompts) {
  board b;
  board_files f = remote_board_files(GetParam(), 'N');
  f.users.record(2).page_length = 0;
  ASSERT_TRUE(f.write_to(b));
  constexpr int lines = 1057;  // 65534 bytes
  ASSERT_TRUE(b.write("QWELCOME", long_file(lines)));
  caller_line line;
  door_runner door(b);
  door.args(door_words()).line(line).clock(call_clock());
  ASSERT_TRUE(door.start());
  ASSERT_TRUE(dialogue(door, line).run({{"continue: ", enter}, {"uit ? ", answer("Q")}}));
  const exit_status s = door.wait_exit();
  EXPECT_TRUE(s.exited && s.code == 0) << s;
  ASSERT_TRUE(line.received().wait_end(2000ms));
  std::string shown;
  for (const auto& l : split_dos_lines(long_file(lines)).lines) shown += l + crlf;
  const palette p{false};
  EXPECT_EQ(printable(line.text()), printable(opening(p) + p.deflt() + shown + press_enter(p) + menu(p, 55) +
                                              command(p, "Q") + closing(p, "QUILLET TEST BOARD")));
}

INSTANTIATE_TEST_SUITE_P(BothDrivers, LongWelcome, ::testing::Values(interrupt_driver, bios_driver),
                         [](const auto& info) { return std::string(info.param[0] == 'I' ? "Interrupt" : "Bios"); });

// Ctrl-S from the caller stops the output at once; the next byte, whatever
// it is, starts it again and is not taken as a key: the call goes on byte
// for byte as if nothing had been typed.
TEST(RemoteCallerFlowControl, CtrlSPausesOutputAndTheNextByteResumesIt) {
  long_output_call call;
  ASSERT_TRUE(call.start());
  ASSERT_TRUE(call.line.wait_for("Line 20 "));
  call.line.type("\x13");
  // What was already on its way arrives (a paced line holds a few
  // milliseconds of it); then nothing, for as long as the caller waits.
  ASSERT_TRUE(line_goes_quiet(call.line, 300ms)) << "output did not stop after Ctrl-S";
  const std::size_t paused_at = call.line.text().size();
  std::this_thread::sleep_for(700ms);
  EXPECT_EQ(call.line.text().size(), paused_at) << "output went on while paused";
  EXPECT_EQ(call.line.text().find("Line 120 "), std::string::npos);

  call.line.type("x");
  ASSERT_TRUE(call.line.wait_for("Line 120 ")) << "output did not resume";
  call.quit();
  const palette p{false};
  EXPECT_EQ(printable(call.line.text()),
            printable(opening(p) + p.deflt() + long_file_shown() + press_enter(p) + menu(p, 55) + command(p, "Q") +
                      closing(p, "QUILLET TEST BOARD")));
}

// Ctrl-K from the caller throws away what is queued and ends the display:
// the abort mark on a line of its own, then the prompt after the display.
TEST(RemoteCallerFlowControl, CtrlKAbortsALongDisplay) {
  long_output_call call;
  ASSERT_TRUE(call.start());
  ASSERT_TRUE(call.line.wait_for("Line 20 "));
  call.line.type("\x0b");
  ASSERT_TRUE(call.line.wait_for("^K\r\n"));
  call.quit();
  const palette p{false};

  const std::string text = call.line.text();
  const std::size_t mark = text.find("^K\r\n");
  ASSERT_NE(mark, std::string::npos);
  // The display stopped soon after the key, far from its end, and the call
  // went on from the prompt as usual. Between the two stand the line ends
  // of the line being sent when the door saw the mark (how much of it
  // depends on where the key came in) and of the line the display stopped
  // at.
  EXPECT_EQ(text.find("Line 120 "), std::string::npos);
  const std::string rest = press_enter(p) + menu(p, 55) + command(p, "Q") + closing(p, "QUILLET TEST BOARD");
  ASSERT_GE(text.size(), mark + 4 + rest.size());
  EXPECT_EQ(printable(text.substr(text.size() - rest.size())), printable(rest));
  const std::string between = text.substr(mark + 4, text.size() - rest.size() - mark - 4);
  EXPECT_TRUE(between == "\r\n" || between == "\n\r\n" || between == "\r\n\r\n")
      << printable(between);
}

// Ctrl-K in the middle of a line of input: the abort mark on a line of its
// own, then the prompt's line drawn again (at the menu the Ctrl-K takes the
// command typed so far with it), once for each Ctrl-K. The interrupt driver
// cancels the output as the key comes in, the BIOS driver's door when it
// reads the key; the caller sees the same.
class CtrlKInALine : public ::testing::TestWithParam<const char*> {};

TEST_P(CtrlKInALine, OneMarkForEachCtrlK) {
  board b;
  ASSERT_TRUE(remote_board_files(GetParam(), 'N').write_to(b));
  ASSERT_TRUE(b.write("QWELCOME", "Hi\r\n"));
  caller_line line;
  door_runner door(b);
  door.args(door_words()).line(line).clock(call_clock());
  ASSERT_TRUE(door.start());
  const palette p{false};
  const std::string menu_line = menu(p, 55).substr(1);  // the line feed the prompt stands after, and the prompt
  const std::string redrawn = "^K\r\n\r" + menu_line;
  ASSERT_TRUE(dialogue(door, line)
                  .run({
                      {"Press (Enter) to continue: ", enter},
                      {"uit ? ", types("X")},
                      {"X", control('K')},
                      {redrawn, control('K')},
                      {redrawn, answer("Q")},
                  }));
  const exit_status s = door.wait_exit();
  EXPECT_TRUE(s.exited && s.code == 0) << s;
  ASSERT_TRUE(line.received().wait_end(2000ms));
  EXPECT_EQ(printable(line.text()), printable(opening(p) + shown_file(p, {"Hi"}) + press_enter(p) + menu(p, 55) +
                                              "X" + redrawn + redrawn + command(p, "Q") +
                                              closing(p, "QUILLET TEST BOARD")));
}

INSTANTIATE_TEST_SUITE_P(BothDrivers, CtrlKInALine, ::testing::Values(interrupt_driver, bios_driver),
                         [](const auto& info) { return std::string(info.param[0] == 'I' ? "Interrupt" : "Bios"); });

}  // namespace
