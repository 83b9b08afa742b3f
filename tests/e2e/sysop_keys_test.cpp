// The sysop's keys during a real call: time credit, the sysop flag, printer
// echo, function-key texts, lock-out, disconnect and input from a file,
// each typed on the door's standard input and seen in what the caller
// received and in the files the door left.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/sysop_call.h"

namespace e2e_sysop {
namespace {

namespace keys = testhost::keys;

// Each row starts at 10:05 on a call begun at 10:00, so `before` is `time_allowed` less 5: 60
// gives 55 and 8 gives 3. `after` must equal `before` plus `credit`, since the menu and
// PCBOARD.SYS are both held to it.
struct credit_case {
  const char* name;
  uint16_t time_allowed;
  std::vector<uint8_t> keys;
  int before, after;  // minutes left on the menu
  int16_t credit;     // minutes credited in PCBOARD.SYS
};
// googletest finds this overload through the namespace of the type and names a failing case by it;
// without it the parameter would be printed as raw bytes.
void PrintTo(const credit_case& c, std::ostream* os) { *os << c.name; }

class SysopTimeCredit : public testing::TestWithParam<credit_case> {};

TEST_P(SysopTimeCredit, ArrowsChangeTheMinutesLeftOnTheMenuAndInPcboardSys) {
  const credit_case& c = GetParam();
  sysop_call call;
  call.files.sys.time_allowed = c.time_allowed;
  ASSERT_TRUE(call.start());
  ASSERT_TRUE(call.to_menu(c.before));
  // `press` skips the console output already there and waits for the status text again, so each
  // key has been handled before the next is sent.
  for (uint8_t key : c.keys) ASSERT_TRUE(call.press(key, "(Home)=Help "));
  // An empty command makes the door show its menu line again, now with the changed minutes.
  call.line.type("\r");
  ASSERT_TRUE(call.line.wait_for(menu_prompt(c.after)));
  ASSERT_TRUE(call.line.wait_for("uit ? "));
  ASSERT_TRUE(call.quit());

  auto sys = call.pcboard_sys();
  ASSERT_TRUE(sys);
  EXPECT_EQ(sys->credit_minutes, c.credit);
  EXPECT_EQ(sys->minutes_left_field, c.after);
  EXPECT_EQ(sys->time_allowed, c.time_allowed) << "the credit is kept apart";
}

// Up adds five minutes and Down takes five: 55 + 5 + 5 - 5 is 60, a credit of 5, and five Ups give
// 55 + 25 = 80.
INSTANTIATE_TEST_SUITE_P(
    Keys, SysopTimeCredit,
    testing::Values(credit_case{"up_twice_down_once", 60, {keys::up, keys::up, keys::down}, 55, 60, 5},
                    credit_case{"up_five_times", 60, {keys::up, keys::up, keys::up, keys::up, keys::up}, 55, 80, 25},
                    // Fewer than five minutes left: Down takes one.
                    credit_case{"down_with_three_left", 8, {keys::down}, 3, 2, -1}),
    [](const testing::TestParamInfo<credit_case>& info) { return std::string(info.param.name); });

// The message entry after the menu's E, up to the logoff question.
void leave_message(sysop_call& call, const std::string& message) {
  // The first Enter ends the message and the empty one accepts it, which leaves the logoff
  // question open for the test to answer. A failed ASSERT returns from this helper only; the test
  // itself goes on with its next line.
  call.line.type("E\r");
  ASSERT_TRUE(call.line.wait_for("Enter Your Message Here"));
  call.line.type(message + "\r");
  ASSERT_TRUE(call.line.wait_for("Is this what you want?"));
  call.line.type("\r");
  ASSERT_TRUE(call.line.wait_for("Do you wish to logoff now?"));
}

// ENDPCB takes both conditions: the flag must be X and the caller must log off. X with a plain
// quit, or N with a logoff, leaves no such file.
struct flag_case {
  const char* name;
  std::vector<uint8_t> keys;
  bool logoff;  // the caller logs off after a message, instead of quitting
  char flag;    // sysop_flag in PCBOARD.SYS afterwards
  bool endpcb;  // the empty ENDPCB that tells the host to end
};
void PrintTo(const flag_case& c, std::ostream* os) { *os << c.name; }

class SysopFlag : public testing::TestWithParam<flag_case> {};

TEST_P(SysopFlag, AltNAndAltXSetTheOneLetterSysopFlag) {
  const flag_case& c = GetParam();
  sysop_call call;
  ASSERT_TRUE(call.start());
  ASSERT_TRUE(call.to_menu());
  for (uint8_t key : c.keys) ASSERT_TRUE(call.press(key, "(Home)=Help "));
  // Both branches wait for the door to exit, so the files and the screen dump read below are its
  // final ones.
  if (c.logoff) {
    leave_message(call, "SEE YOU");
    call.line.type("Y\r");
    ASSERT_TRUE(call.ended_normally());
  } else {
    ASSERT_TRUE(call.quit());
  }

  auto sys = call.pcboard_sys();
  ASSERT_TRUE(sys);
  EXPECT_EQ(sys->sysop_flag, c.flag);
  EXPECT_EQ(sys->full_name_field, c.logoff ? "" : "JOHN DOE") << "a logoff blanks the caller's part";
  // An empty string means that the file is there with no bytes in it, `nullopt` that there is no
  // file; comparing the optionals keeps the two apart.
  EXPECT_EQ(call.b.read("ENDPCB"), c.endpcb ? std::optional<std::string>("") : std::nullopt)
      << testing::PrintToString(call.b.list());
  // The status row shows the flag, blinking.
  auto screen = call.screen();
  ASSERT_TRUE(screen);
  // The string index counts from 0 and `attr` counts columns from 1, so [72] and column 73 are the
  // same cell. The attribute is expected even when the flag is a blank.
  EXPECT_EQ(screen->row(24)[72], c.flag);
  EXPECT_EQ(screen->attr(24, 73), 0xF0u);
}

// Alt-N works as a switch: pressed twice it leaves a blank. After Alt-X it replaces the X with N
// instead of clearing it.
INSTANTIATE_TEST_SUITE_P(
    Keys, SysopFlag,
    testing::Values(flag_case{"alt_n", {keys::alt_n}, false, 'N', false},
                    flag_case{"alt_n_twice", {keys::alt_n, keys::alt_n}, false, ' ', false},
                    flag_case{"alt_n_after_alt_x", {keys::alt_x, keys::alt_n}, false, 'N', false},
                    flag_case{"alt_x", {keys::alt_x}, false, 'X', false},
                    flag_case{"alt_x_and_a_logoff", {keys::alt_x}, true, 'X', true},
                    flag_case{"alt_n_and_a_logoff", {keys::alt_n}, true, 'N', false}),
    [](const testing::TestParamInfo<flag_case>& info) { return std::string(info.param.name); });

TEST(SysopKeys, AltPEchoesToThePrinterAndTheCallerLosesGraphicsForGood) {
  sysop_call call;
  call.files.dat.printer_port(1);
  call.door.env("TARVIK_PRINTER", call.b.path("PRINTER.OUT"));
  ASSERT_TRUE(call.start());
  ASSERT_TRUE(call.to_menu());
  ASSERT_TRUE(call.press(keys::alt_p, "  (A)P"));
  // The menu sent before Alt-P had colour sequences in it. This offset keeps that part of the call
  // out of the search for escapes below.
  const std::size_t echo_on = call.line.text().size();
  call.line.type("\r");
  // With no colour codes between its parts the menu line can be matched as one string;
  // `menu_prompt` would not match it, as that has the escapes built in.
  const std::string plain_menu = "<55 minutes left> [E]nter, [D]isplay, [Q]uit ? ";
  ASSERT_TRUE(call.line.wait_for(plain_menu));
  const std::string since = call.line.text().substr(echo_on);
  EXPECT_EQ(since.find('\x1b'), std::string::npos) << testhost::printable(since);

  // Off again: nothing more is printed, and the graphics stay off.
  ASSERT_TRUE(call.press(keys::alt_p, "(Home)=Help "));
  EXPECT_EQ(call.door.out().unmatched().find("  (A)P"), std::string::npos);
  // The menu shown while the echo was on has the same text, so the match point moves to the end
  // first and only a new menu can satisfy the wait.
  call.line.received().skip_to_end();
  call.line.type("\r");
  ASSERT_TRUE(call.line.wait_for(plain_menu));
  ASSERT_TRUE(call.quit());
  // The wait for the menu moved the match point past it, so this holds what came after that menu:
  // the caller's Q and the closing lines.
  const std::string after_off = call.line.received().unmatched();
  EXPECT_NE(after_off.find("Closing Quillet and returning you to QUILLET TEST BOARD..."), std::string::npos);
  EXPECT_EQ(after_off.find('\x1b'), std::string::npos) << testhost::printable(after_off);

  auto printed = call.b.read("PRINTER.OUT");
  ASSERT_TRUE(printed);
  // The same menu was sent once with the echo on and once after it went off, so exactly one copy
  // shows that both switches worked.
  EXPECT_EQ(count_of(*printed, plain_menu), 1u) << testhost::printable(*printed);
  EXPECT_EQ(printed->find('\x1b'), std::string::npos) << testhost::printable(*printed);
  EXPECT_EQ(printed->find("Closing"), std::string::npos) << testhost::printable(*printed);
  auto sys = call.pcboard_sys();
  ASSERT_TRUE(sys);
  EXPECT_EQ(sys->graphics_mode, 'N');
}

TEST(SysopKeys, ShiftFunctionKeysTypeTheirTextsAsTheCallersInput) {
  sysop_call call;
  // Neither text is given a \r here, and the test types none before the question "Is this what you
  // want?" comes.
  call.files.dat.function_key(1, "E").function_key(2, "HELLO FROM SHIFT-F2");
  ASSERT_TRUE(call.start());
  ASSERT_TRUE(call.to_menu());
  // The runner's own `press` is used because the result is awaited on the caller's line, while
  // `sysop_call::press` waits for console text.
  call.door.press(keys::shift_f1);
  ASSERT_TRUE(call.line.wait_for("Enter Your Message Here"));
  call.door.press(keys::shift_f(2));
  // Echoed to the caller as typed, then taken with its Enter.
  ASSERT_TRUE(call.line.wait_for("HELLO FROM SHIFT-F2"));
  ASSERT_TRUE(call.line.wait_for("Is this what you want?"));
  call.line.type("\r");
  ASSERT_TRUE(call.line.wait_for("Do you wish to logoff now?"));
  call.line.type("N\r");
  ASSERT_TRUE(call.ended_normally());
  auto report = call.b.read("LASTCALL.TXT");
  ASSERT_TRUE(report);
  EXPECT_NE(report->find("HELLO FROM SHIFT-F2\r\n"), std::string::npos) << *report;
}

TEST(SysopKeys, F2LocksTheRemoteCallerOut) {
  sysop_call call;
  call.port_at_connect_speed();
  ASSERT_TRUE(call.start());
  ASSERT_TRUE(call.to_menu());
  call.door.press(keys::f2);
  ASSERT_TRUE(call.line.wait_for("Automatic Lock-Out completed!"));
  ASSERT_TRUE(call.ended_normally());
  EXPECT_TRUE(call.line.received().wait_end(2000ms)) << "the carrier is dropped";

  auto user = call.caller_record();
  ASSERT_TRUE(user);
  EXPECT_EQ(user->security, 0);
  const auto log = call.caller_log();
  ASSERT_FALSE(log.empty());
  // The reason for the logoff is the first line of the log, padded to 62 characters by `log_line`
  // as the door writes it.
  EXPECT_EQ(log.front(), log_line("      Automatic Lock-Out completed!")) << testing::PrintToString(log);
  // The minute of the logon and the current one both count: 10:00 to 10:05 is 6 used, though only
  // 5 are taken from the time left.
  EXPECT_TRUE(contains(log, log_line("      Minutes Used: 6"))) << testing::PrintToString(log);
  auto sys = call.pcboard_sys();
  ASSERT_TRUE(sys);
  EXPECT_EQ(sys->full_name_field, "") << "logged off";
}

TEST(SysopKeys, F2ShowsTheLogoffScreenToTheCallerBeforeTheMinutes) {
  // PCBOARD.DAT line 47 names C:\LOGOFF: shown as an event screen, macros
  // expanded and a leading ';' shown as a blank, while the caller is still
  // on the line.
  sysop_call call;
  call.port_at_connect_speed();
  ASSERT_TRUE(call.b.write("LOGOFF", ";So long, $FIRST$\r\n@X0EGoodbye from @BOARDNAME@\r\n"));
  ASSERT_TRUE(call.start());
  ASSERT_TRUE(call.to_menu());
  call.door.press(keys::f2);
  ASSERT_TRUE(call.line.wait_for("Automatic Lock-Out completed!\r\n"));
  // One unbroken string also proves the order: `;` became the blank before "So long", `$FIRST$`
  // became JOHN, `@X0E` became the bright yellow sequence, and the minutes follow the screen
  // directly.
  ASSERT_TRUE(call.line.wait_for("\x1b[0;37m So long, JOHN\r\n\x1b[0;1;33mGoodbye from QUILLET TEST BOARD\r\n"
                                 "\r\n\x1b[0;1;37mMinutes Used: 6\r\n"));
  ASSERT_TRUE(call.ended_normally());
  EXPECT_TRUE(call.line.received().wait_end(2000ms)) << "the carrier is dropped";
  EXPECT_NE(call.door.output().find("Goodbye from QUILLET TEST BOARD"), std::string::npos);
}

TEST(SysopKeys, F8ShowsVexdumpAndDisconnectsWithoutSayingWhy) {
  sysop_call call;
  call.port_at_connect_speed();
  ASSERT_TRUE(call.b.write("VEXDUMP", "GOODBYE FROM THE SYSOP\r\n"));
  ASSERT_TRUE(call.start());
  ASSERT_TRUE(call.to_menu());
  call.door.press(keys::f8);
  ASSERT_TRUE(call.line.wait_for("GOODBYE FROM THE SYSOP"));
  ASSERT_TRUE(call.ended_normally());
  // `text` is everything received since the call began, so the word must not have appeared at any
  // point; the reason goes to the caller log alone.
  EXPECT_EQ(call.line.text().find("Disconnect"), std::string::npos) << call.line.text();
  EXPECT_EQ(call.door.output().find("Disconnect"), std::string::npos) << "not shown on the console either";

  const auto log = call.caller_log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), log_line("      Automatic Disconnect Completed!")) << testing::PrintToString(log);
  auto user = call.caller_record();
  ASSERT_TRUE(user);
  EXPECT_EQ(user->security, 10) << "the record is not changed";
  auto sys = call.pcboard_sys();
  ASSERT_TRUE(sys);
  EXPECT_EQ(sys->full_name_field, "") << "logged off";
}

TEST(SysopKeys, AltIFeedsTheCallersInputFromAFile) {
  sysop_call call;
  // The bytes are used up in order: E and Enter open the entry, the text and its Enter fill it,
  // and the last Enter accepts the message.
  ASSERT_TRUE(call.b.write("KEYS.TXT", "E\rA MESSAGE FROM A FILE\r\r"));
  ASSERT_TRUE(call.start());
  ASSERT_TRUE(call.to_menu());
  call.door.press(keys::alt_i);
  ASSERT_TRUE(call.line.wait_for("Input from what file:"));
  // The name is typed only once the sysop's prompt is complete on the console. It goes to the
  // door's standard input, not to the caller's line.
  ASSERT_TRUE(call.door.wait_for("(Enter)=none? "));
  call.door.type("KEYS.TXT\r");
  // The file runs out at the logoff question; the caller answers it.
  ASSERT_TRUE(call.line.wait_for("A MESSAGE FROM A FILE"));
  ASSERT_TRUE(call.line.wait_for("Do you wish to logoff now?"));
  call.line.type("N\r");
  ASSERT_TRUE(call.ended_normally());
  auto report = call.b.read("LASTCALL.TXT");
  ASSERT_TRUE(report);
  EXPECT_NE(report->find("A MESSAGE FROM A FILE\r\n"), std::string::npos) << *report;
}

}  // namespace
}  // namespace e2e_sysop
