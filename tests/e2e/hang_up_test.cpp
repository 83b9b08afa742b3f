// The caller hangs up: at the menu, while typing the message, and while a
// long welcome is still being sent; by closing the line (a socket's end of
// file, a pseudo-terminal's hang-up) or by the modem dropping carrier detect
// on a line that stays open. The door notices within its carrier check,
// reports the loss where the run mode says so, logs the caller off and ends
// with exit code 0 within a few seconds.
#include <gtest/gtest.h>

#include "tests/e2e/serial_call.h"

using namespace std::chrono_literals;
using namespace serial_e2e;

namespace {

// The clock runs five times faster: the carrier check's second, the
// closing line's pauses and the five seconds the hang-up waits for a modem
// whose port is locked above the connect speed all shrink with it.
constexpr int clock_speed = 5;
// No more than the door's own waits (under two seconds at this speed) and
// some slack: a door that hangs fails here, not at the test's time-out.
constexpr auto ends_within = 5000ms;

enum class point {
  menu,
  message_entry,
  long_output,
  paused_output,  // during a long output the caller's Ctrl-S paused
};

struct hang_up_case {
  const char* name;
  const char* driver;
  const char* run_mode;  // the third command-line word; "" for none
  point where;
  caller_line::kind line;
  bool reported;  // "Carrier Lost ..." shown and logged
};

class CallerHangsUp : public ::testing::TestWithParam<hang_up_case> {};

TEST_P(CallerHangsUp, DoorLogsTheCallerOffAndEnds) {
  const hang_up_case& c = GetParam();
  board b;
  board_files f = remote_board_files(c.driver, 'N');
  f.users.record(2).page_length = 0;  // the long welcome goes without More prompts
  ASSERT_TRUE(f.write_to(b));
  const bool long_output = c.where == point::long_output || c.where == point::paused_output;
  ASSERT_TRUE(b.write("QWELCOME", long_output ? long_file(1000) : "Hi\r\n"));

  caller_line line(c.line);
  door_runner door(b);
  auto words = door_words();
  if (*c.run_mode) words.push_back(c.run_mode);
  door.args(words).line(line).clock(call_clock(clock_speed));
  // 62 KB at 9600 baud: over a minute of output.
  if (long_output) door.env("TARVIK_COM1", "fd:3,baud=9600");
  ASSERT_TRUE(door.start());

  const palette p{false};
  std::string before = opening(p);
  if (long_output) {
    ASSERT_TRUE(line.wait_for("Line 5 "));
    // Nothing more will leave the queue: the pause has to end with the
    // call, or never.
    if (c.where == point::paused_output) {
      line.type("\x13");
      ASSERT_TRUE(line_goes_quiet(line, 200ms));
    }
  } else {
    before += shown_file(p, {"Hi"}) + press_enter(p) + menu(p, 55);
    ASSERT_TRUE(line.wait_for("continue: "));
    line.type("\r");
    ASSERT_TRUE(line.wait_for("uit ? "));
    if (c.where == point::message_entry) {
      line.type("E\r");
      ASSERT_TRUE(line.wait_for(")\r\n "));
      line.type("Half a mess");
      ASSERT_TRUE(line.wait_for("s"));
      before += command(p, "E") + message_heading(p) + "Half a mess";
    }
    ASSERT_TRUE(line_goes_quiet(line, 100ms));
    EXPECT_EQ(printable(line.text()), printable(before));
  }
  line.hang_up();

  const exit_status s = door.wait_exit(ends_within);
  EXPECT_TRUE(s.exited && s.code == 0) << s;
  std::vector<std::string> log_before;
  if (c.reported) log_before.push_back(log_line("      Carrier Lost ..."));
  expect_caller_log(b, logoff_log(log_before, 6, false));
  expect_pcboard_sys_blanked(b, f.sys);
  // A message the caller never confirmed is not saved.
  expect_no_reports(b);
  EXPECT_EQ(door.output().find("Carrier Lost ...") != std::string::npos, c.reported);
  EXPECT_NE(door.output().find("Drop Carrier ....  "), std::string::npos);
  if (long_output) {
    EXPECT_EQ(door.output().find("Line 1000 "), std::string::npos) << "the display went on";
  }
}

INSTANTIATE_TEST_SUITE_P(
    WhereAndHow, CallerHangsUp,
    ::testing::Values(
        hang_up_case{"AtTheMenu", interrupt_driver, "", point::menu, caller_line::kind::socket_pair, true},
        hang_up_case{"AtTheMenuBiosDriverModeN", bios_driver, "N", point::menu, caller_line::kind::socket_pair, true},
        hang_up_case{"AtTheMenuModeR", interrupt_driver, "R", point::menu, caller_line::kind::pseudo_terminal, false},
        hang_up_case{"DuringMessageEntry", interrupt_driver, "-", point::message_entry,
                     caller_line::kind::socket_pair, true},
        hang_up_case{"DuringMessageEntryBiosDriverOnPseudoTerminal", bios_driver, "N", point::message_entry,
                     caller_line::kind::pseudo_terminal, true},
        hang_up_case{"DuringMessageEntryModeR", bios_driver, "R", point::message_entry,
                     caller_line::kind::socket_pair, false},
        hang_up_case{"DuringLongOutput", interrupt_driver, "", point::long_output, caller_line::kind::socket_pair,
                     true},
        hang_up_case{"DuringLongOutputBiosDriverModeN", bios_driver, "N", point::long_output,
                     caller_line::kind::socket_pair, true},
        hang_up_case{"DuringLongOutputModeROnPseudoTerminal", interrupt_driver, "R", point::long_output,
                     caller_line::kind::pseudo_terminal, false},
        hang_up_case{"WhileOutputIsPaused", interrupt_driver, "", point::paused_output,
                     caller_line::kind::socket_pair, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A modem that loses the caller drops carrier detect but keeps the line
// open: everything the door sends after the loss still arrives, so the
// whole tail of the call can be read, down to the lowered DTR.
struct drop_case {
  const char* driver;
  const char* dtr_changes;
};

class ModemDropsCarrier : public ::testing::TestWithParam<drop_case> {};

TEST_P(ModemDropsCarrier, AtTheMenu) {
  board b;
  board_files f = remote_board_files(GetParam().driver, 'Y');
  ASSERT_TRUE(f.write_to(b));
  ASSERT_TRUE(b.write("QWELCOME", "Hi\r\n"));
  caller_line line(caller_line::kind::pseudo_terminal);
  door_runner door(b);
  door.args(door_words()).line(line).clock(call_clock(clock_speed));
  ASSERT_TRUE(give_modem_lines(door, b));
  ASSERT_TRUE(door.start());
  ASSERT_TRUE(line.wait_for("continue: "));
  line.type("\r");
  ASSERT_TRUE(line.wait_for("uit ? "));
  ASSERT_TRUE(b.remove("DCD"));

  const exit_status s = door.wait_exit(ends_within);
  EXPECT_TRUE(s.exited && s.code == 0) << s;
  const palette p{true};
  // The wait for the command ends with the loss: the default colour of the
  // empty field, the report on a line of its own, the field's colour for
  // the no-carrier key, and the menu's line end; then the closing and the
  // logoff lines, as for any call that ends without a goodbye.
  EXPECT_EQ(printable(line.text()),
            printable(opening(p) + shown_file(p, {"Hi"}) + press_enter(p) + menu(p, 55) + p.deflt() + crlf +
                      p.white() + "Carrier Lost ..." + crlf + p.deflt() + crlf + closing(p, "QUILLET TEST BOARD") +
                      logoff_lines(p, 6)));
  expect_caller_log(b, logoff_log({log_line("      Carrier Lost ...")}, 6, false));
  expect_pcboard_sys_blanked(b, f.sys);
  // DTR went down once, at the hang-up. The interrupt driver puts the
  // port's registers back as it found them when it is removed, which
  // raises DTR again; the BIOS driver leaves the port as it is.
  EXPECT_EQ(b.read("MODEM.LOG"), GetParam().dtr_changes);
}

INSTANTIATE_TEST_SUITE_P(BothDrivers, ModemDropsCarrier,
                         ::testing::Values(drop_case{interrupt_driver, "-DTR\n+DTR\n"}, drop_case{bios_driver, "-DTR\n"}),
                         [](const auto& info) { return std::string(info.param.driver[0] == 'I' ? "Interrupt" : "Bios"); });

// A call whose line is gone before the door starts, or whose port has no
// UART address (COM5 without COMBASE), ends at the carrier check of the
// start-up: before the door has shown anything, with the loss logged and
// the caller logged off.
struct no_carrier_case {
  const char* name;
  const char* port;  // PCBOARD.DAT's port line
  int com;           // the TARVIK_COM<n> the line is given on
  caller_line::kind line;
};

class NoCarrierAtStartUp : public ::testing::TestWithParam<no_carrier_case> {};

TEST_P(NoCarrierAtStartUp, CallEndsAtTheFirstCarrierCheck) {
  const no_carrier_case& c = GetParam();
  board b;
  board_files f = remote_board_files(interrupt_driver, 'N');
  f.dat.port(c.port);
  ASSERT_TRUE(f.write_to(b));
  ASSERT_TRUE(b.write("QWELCOME", "Hi\r\n"));
  caller_line line(c.line);
  door_runner door(b);
  door.args(door_words()).line(line, c.com).clock(call_clock(clock_speed));
  const bool gone = c.com == 1;
  if (gone) line.hang_up();
  ASSERT_TRUE(door.start());

  const exit_status s = door.wait_exit(ends_within);
  EXPECT_TRUE(s.exited && s.code == 0) << s;
  const std::string console = door.output();
  const std::size_t lost = console.find("Carrier Lost ...");
  EXPECT_LT(lost, console.find("Welcome to Quillet")) << printable(console);
  EXPECT_EQ(console.find("Hi\r\n"), std::string::npos) << "the welcome was shown";
  expect_caller_log(b, logoff_log({log_line("      Carrier Lost ...")}, 6, false));
  expect_pcboard_sys_blanked(b, f.sys);
  if (!gone) {
    // The line was there, but the door had no port to reach it by.
    EXPECT_EQ(line.text(), "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, NoCarrierAtStartUp,
    ::testing::Values(no_carrier_case{"SocketClosedBeforeTheDoorStarted", "COM1", 1, caller_line::kind::socket_pair},
                      no_carrier_case{"TerminalHungUpBeforeTheDoorStarted", "COM1", 1,
                                      caller_line::kind::pseudo_terminal},
                      no_carrier_case{"Com5WithoutABaseAddress", "COM5", 5, caller_line::kind::socket_pair}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
