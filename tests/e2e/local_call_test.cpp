// A local call from the welcome to the closing line, on the built door with
// the sysop's keys on standard input: the door's texts on the console, the
// answers of message entry and of the logoff question, the start-up without
// words, interrupt keys, and the sample board of the README.
#include <gtest/gtest.h>

#include <ostream>

#include <csignal>

#include "tests/e2e/local_call.h"

using namespace e2e_local;

namespace {

const std::string bbs = "QUILLET TEST BOARD";

// A message of exactly the 70 characters the field takes.
const std::string seventy = "Seventy characters exactly: the longest line the entry field will take";

// Report files as a test leaves them before a call, to see whether the call
// touched them.
void leave_old_reports(const local_call& c) {
  c.b.write("LASTCALL.ANS", "old ANSI report\r\n");
  c.b.write("LASTCALL.TXT", "old text report\r\n");
  c.b.write("LASTSYS.TXT", "old sysop report\r\n");
}

void expect_old_reports(const local_call& c) {
  EXPECT_EQ(c.read("LASTCALL.ANS"), "old ANSI report\r\n");
  EXPECT_EQ(c.read("LASTCALL.TXT"), "old text report\r\n");
  EXPECT_EQ(c.read("LASTSYS.TXT"), "old sysop report\r\n");
}

}  // namespace

TEST(LocalCall, AWholeCallFromTheWelcomeToTheClosingDots) {
  ASSERT_EQ(seventy.size(), 70u);
  local_call c;
  ASSERT_TRUE(c.start());
  auto& d = *c.door;
  ASSERT_TRUE(c.run({
      {press_enter, enter},
      {menu_line, answer("E")},
      {entry_heading, answer(seventy)},
      {confirmation(seventy), enter},
      {reports_written, enter},
      {menu_line, answer("Q")},
  }));
  const exit_status s = d.wait_exit();
  EXPECT_TRUE(s.exited);
  EXPECT_EQ(s.code, 0) << s;

  // Every byte the door showed, in order; only the sysop's status rows
  // come between.
  expect_console(d.output(), {"\r\n\r\n" + welcome_line + "\r\n\r\nHello SYSOP\r\n",
                              press_enter,
                              press_enter_erased + "\r\n" + menu_line,
                              "E\r\n" + entry_heading,
                              seventy + confirmation(seventy),
                              reports_written,
                              "\r\n\r\n" + menu_line,
                              "Q\r\n" + closing(bbs)});

  EXPECT_EQ(c.read("LASTCALL.ANS"), ansi_report(style::pcboard, "SYSOP", seventy));
  EXPECT_EQ(c.read("LASTCALL.TXT"), text_report(style::pcboard, "SYSOP", seventy));
  EXPECT_EQ(c.read("LASTSYS.TXT"), sysop_entry("SYSOP", seventy));
}

TEST(LocalCall, WithGraphicsEveryTextCarriesItsColour) {
  local_call c;
  c.files.dat.local_graphics(true);
  ASSERT_TRUE(c.start());
  auto& d = *c.door;
  const std::string red = "\x1b[0;1;31m", green = "\x1b[0;1;32m", yellow = "\x1b[0;1;33m",
                    blue = "\x1b[0;1;34m", magenta = "\x1b[0;1;35m", cyan = "\x1b[0;1;36m",
                    white = "\x1b[0;1;37m";
  // The board's default colour (PCBOARD.DAT lines 111 and 110) comes before
  // every key that line input takes.
  const std::string plain = "\x1b[0;37m";
  auto choice = [&](const std::string& letter, const std::string& rest) {
    return cyan + "[" + white + letter + cyan + "]" + white + rest;
  };
  const std::string menu = "\r\n" + blue + "<" + magenta + "120 " + white + "minutes left" + blue + "> " +
                           choice("E", "nter, ") + choice("D", "isplay, ") + choice("Q", "uit ? ");
  const std::string message = "In colour";
  std::string echo;
  for (char ch : message) echo += plain + ch;
  echo += plain;

  ASSERT_TRUE(c.run({
      {yellow + "\r\n\r\n" + yellow + welcome_line + "\r\n\r\n"},
      {yellow + "Press (Enter) to continue: " + green + plain, enter},
      {plain + "\r\x1b[K" + plain + menu + plain, answer("E")},
      {plain + "E" + plain + "\r\n\r\n" + yellow + "Enter Your Message Here, No Longer Than 70 Characters Long.\r\n" +
           white + "(" + std::string(70, '-') + ")\r\n " + plain,
       answer(message)},
      {echo + "\r\n\r\n" + yellow + "(" + white + message + yellow + ")\r\n" + magenta +
           "'Q' quits Quillet without saving a message.\r\n" + yellow + "Is this what you want? " + green +
           "(Enter=yes)? " + plain,
       enter},
      {plain + "\r\n\r\n" + yellow + "Writing ANSI report......" + white + "OK\r\n" + yellow +
           "Writing ASCII report....." + white + "OK\r\n" + yellow + "Writing SysOp's report..." + white +
           "OK\r\n\r\n" + yellow + "Do you wish to logoff now? " + green + "(Enter=no)? " + plain,
       enter},
      {plain + "\r\n" + menu, answer("Q")},
      {plain + "Q" + plain + "\r\n\r\n\r\n" + white + "Closing " + red + "Quillet " + white + "and returning you to " +
       red + bbs + white + "..."},
  }));
  EXPECT_EQ(d.wait_exit().code, 0);
  // The reports do not depend on the caller's graphics.
  EXPECT_EQ(c.read("LASTCALL.ANS"), ansi_report(style::pcboard, "SYSOP", message));
}

TEST(LocalCall, AnEmptyMessageAsksAgainAndALowerCaseCommandWorks) {
  local_call c;
  ASSERT_TRUE(c.start_to_menu());
  auto& d = *c.door;
  ASSERT_TRUE(c.run({
      {"", answer("e")},
      {entry_heading, enter},
      {entry_heading, answer("Second try")},
      {confirmation("Second try"), enter},
      {reports_written},
  }));
  EXPECT_EQ(c.finish().code, 0);
  expect_console(d.output().substr(d.output().find(menu_line)),
                 {menu_line, "e\r\n" + entry_heading, entry_heading, "Second try" + confirmation("Second try"),
                  reports_written, "\r\n\r\n" + menu_line, "Q\r\n" + closing(bbs)});
  EXPECT_EQ(c.read("LASTSYS.TXT"), sysop_entry("SYSOP", "Second try"));
}

TEST(LocalCall, NStartsTheEntryOverAndTheNewEntryEndsAtTheMenu) {
  local_call c;
  ASSERT_TRUE(c.start_to_menu());
  auto& d = *c.door;
  ASSERT_TRUE(c.run({
      {"", answer("E")},
      {entry_heading, answer("First try")},
      {confirmation("First try"), answer("n")},
      {"n\r\n" + entry_heading, answer("Second try")},
      {confirmation("Second try"), enter},
      {reports_written, enter},
      // The restarted entry is over: the menu comes (the first entry's
      // question would wait for an answer instead).
      {"\r\n\r\n" + menu_line},
      // Restarted and then answered with anything else: the menu, nothing
      // saved.
      {"", answer("E")},
      {entry_heading, answer("Third try")},
      {confirmation("Third try"), answer("n")},
      {entry_heading, answer("Fourth try")},
      {confirmation("Fourth try"), answer("x")},
      {"x\r\n\r\n" + menu_line, answer("Q")},
  }));
  EXPECT_EQ(d.wait_exit().code, 0);
  EXPECT_EQ(c.read("LASTSYS.TXT"), sysop_entry("SYSOP", "Second try"));
  EXPECT_EQ(c.read("LASTCALL.TXT"), text_report(style::pcboard, "SYSOP", "Second try"));
}

// The confirmation's answers other than Enter and 'n'.
struct confirmation_case {
  const char* answer;
  bool saves;
  const char* what;
};
// Shown by its name in test listings.
void PrintTo(const confirmation_case& k, std::ostream* os) { *os << k.what; }

class ConfirmationAnswer : public ::testing::TestWithParam<confirmation_case> {};

TEST_P(ConfirmationAnswer, SavesOnlyWhenItShould) {
  const confirmation_case& k = GetParam();
  local_call c;
  leave_old_reports(c);
  ASSERT_TRUE(c.start_to_menu());
  auto& d = *c.door;
  ASSERT_TRUE(c.run({
      {"", answer("E")},
      {entry_heading, answer("Maybe")},
      {confirmation("Maybe"), answer(k.answer)},
  }));
  const std::string answer = k.answer;
  if (answer == "q") {
    // Quillet ends at once: the closing line, and no new line after it.
    ASSERT_TRUE(d.wait_for("q\r\n" + closing(bbs)));
    EXPECT_EQ(d.wait_exit().code, 0);
    EXPECT_TRUE(only_status_rows(d.out().unmatched())) << printable(d.out().unmatched());
  } else if (k.saves) {
    ASSERT_TRUE(d.wait_for(answer + reports_written));
    EXPECT_EQ(c.finish().code, 0);
  } else {
    ASSERT_TRUE(d.wait_for(answer + "\r\n\r\n" + menu_line));
    EXPECT_TRUE(only_status_rows(d.out().unmatched())) << printable(d.out().unmatched());
    d.type_line("Q");
    EXPECT_EQ(d.wait_exit().code, 0);
  }
  if (k.saves) {
    EXPECT_EQ(c.read("LASTCALL.ANS"), ansi_report(style::pcboard, "SYSOP", "Maybe"));
    EXPECT_EQ(c.read("LASTCALL.TXT"), text_report(style::pcboard, "SYSOP", "Maybe"));
    EXPECT_EQ(c.read("LASTSYS.TXT"), "old sysop report\r\n" + sysop_entry("SYSOP", "Maybe"));
  } else {
    expect_old_reports(c);
  }
}

INSTANTIATE_TEST_SUITE_P(LocalCall, ConfirmationAnswer,
                         ::testing::Values(confirmation_case{"y", true, "yes"}, confirmation_case{"Y", true, "Yes"},
                                           confirmation_case{"q", false, "quit"},
                                           confirmation_case{"x", false, "other"}),
                         [](const auto& info) { return std::string(info.param.what); });

// "N" and "Y" at the logoff question both end the door with the closing
// line; a local call logs nobody off, so no logoff lines appear.
class LogoffAnswer : public ::testing::TestWithParam<const char*> {};

TEST_P(LogoffAnswer, EndsTheDoorWithTheClosingLine) {
  const std::string answer = GetParam();
  local_call c;
  // The board's name is shown as it stands, macros and all.
  c.files.config.bbs_name = "@BOARDNAME@ $SYSOP$";
  ASSERT_TRUE(c.start_to_menu());
  auto& d = *c.door;
  ASSERT_TRUE(c.leave_message("Bye"));
  d.type_line(answer);
  ASSERT_TRUE(d.wait_for(answer + "\r\n" + closing("@BOARDNAME@ $SYSOP$") + "\r\n"));
  const exit_status s = d.wait_exit();
  EXPECT_EQ(s.code, 0) << s;
  EXPECT_TRUE(only_status_rows(d.out().unmatched())) << printable(d.out().unmatched());
  EXPECT_EQ(d.output().find("Minutes Used"), std::string::npos);
  const auto log = c.b.read_lines("CALLER");
  ASSERT_TRUE(log);
  EXPECT_EQ(log->lines.size(), 1u) << "the logon line alone";
  EXPECT_EQ(c.read("LASTSYS.TXT"), sysop_entry("SYSOP", "Bye"));
}

INSTANTIATE_TEST_SUITE_P(LocalCall, LogoffAnswer, ::testing::Values("N", "n", "Y", "y"));

TEST(LocalCall, EnterAtTheLogoffQuestionChangesNothingAnotherAnswerEndsTheTimeStatus) {
  // The run mode shows at the More prompt: a local call ('K') has no time
  // status there, a call after the logoff question ('G') has it.
  local_call c;
  c.files.users.record(1).page_length = 6;
  ASSERT_TRUE(c.start_to_menu());
  auto& d = *c.door;
  const std::string more = "More: (Enter) or (Y)es, (N)o, (NS)non-stop? ";

  ASSERT_TRUE(c.leave_message("First"));
  ASSERT_TRUE(c.run({
      {"", enter},
      {"\r\n\r\n" + menu_line, answer("D")},
      {"\r\n" + more},
  }));
  EXPECT_EQ(d.out().text().find("left) "), std::string::npos);
  ASSERT_TRUE(c.run({
      {"", answer("N")},
      {press_enter, enter},
      {menu_line},
  }));

  ASSERT_TRUE(c.leave_message("Second"));
  ASSERT_TRUE(c.run({
      {"", answer("x")},
      {"x\r\n\r\n" + menu_line, answer("D")},
      {"\r\n(120 left) " + more, answer("N")},
      {press_enter, enter},
      {menu_line, answer("Q")},
  }));
  EXPECT_EQ(d.wait_exit().code, 0);
  EXPECT_EQ(c.read("LASTSYS.TXT"), sysop_entry("SYSOP", "First") + sysop_entry("SYSOP", "Second"));
}

TEST(StartUp, WithoutItsWordsTheDoorShowsItsUsageAndEndsFatally) {
  for (const std::vector<std::string>& words : {std::vector<std::string>{}, std::vector<std::string>{"QUILLET.CFG"}}) {
    SCOPED_TRACE(words.size());
    board b;
    door_runner d(b);
    d.args(words).clock(call_clock());
    ASSERT_TRUE(d.start());
    ASSERT_TRUE(d.wait_for("(15 second delay) Press (Enter): \a\a"));
    d.enter();  // cuts the wait short
    const exit_status s = d.wait_exit();
    EXPECT_TRUE(s.exited);
    EXPECT_EQ(s.code, 99) << s;
    // Nothing is loaded yet: no node text (the node empty), no caller's name.
    const std::string header = "05-26-92 10:00 ()  in quillet 3.44 of 05-22-92";
    EXPECT_EQ(d.output(), "\r\nUsage:   quillet CONFIG_FILE SYSTEM_DIR [LOCAL]\r\n"
                          "Example: tarvik tarvik.cnf c:\\pcb2 LOCAL\r\n"
                          "\a\a\r\n"
                          "\r\n" + header + "\r\n"
                          "Error:  Invalid command parameters\r\n"
                          "\r\n"
                          "(15 second delay) Press (Enter): \a\a");
    EXPECT_EQ(b.read("$door.err"), header + "\r\n Error:  Invalid command parameters\r\n");
    EXPECT_EQ(d.errors(), "quillet: Error:  Invalid command parameters\n");
    EXPECT_EQ(b.list(), std::vector<std::string>{"$door.err"}) << "nothing else written";
  }
}

TEST(LocalCall, NeitherCtrlCTypedNorSigintEndsTheDoor) {
  local_call c;
  ASSERT_TRUE(c.start());
  auto& d = *c.door;
  ASSERT_TRUE(d.wait_for(press_enter));
  d.send_signal(SIGINT);
  d.enter();
  ASSERT_TRUE(d.wait_for(menu_line));
  // Ctrl-C at the keyboard is a control key like any other in a line.
  d.type(std::string(1, keys::ctrl('C')));
  ASSERT_TRUE(d.wait_for("\x18\x18\x18\x08\x08\x08   \x08\x08\x08"));
  d.send_signal(SIGINT);
  d.type_line("E");
  ASSERT_TRUE(d.wait_for(entry_heading));
  d.send_signal(SIGINT);
  d.type(std::string(1, keys::ctrl('C')));
  d.type_line("Still here");
  ASSERT_TRUE(d.wait_for(confirmation("Still here")));
  d.enter();
  ASSERT_TRUE(d.wait_for(reports_written));
  EXPECT_EQ(c.finish().code, 0);
  EXPECT_EQ(c.read("LASTSYS.TXT"), sysop_entry("SYSOP", "Still here"));
}

TEST(SampleBoard, TheReadmesBoardGivesAWorkingLocalCall) {
  // Laid out by the tool that scripts/try.sh runs, and the door started on
  // it with the words that script gives.
  board b;
  door_runner tool;
  tool.program(MAKE_SAMPLE_BOARD).args({b.dir()}).clock(call_clock());
  ASSERT_TRUE(tool.start());
  ASSERT_EQ(tool.wait_exit().code, 0) << tool.errors();

  door_runner d(b);
  d.args({"QUILLET.CFG", "C:\\", "LOCAL"}).clock(call_clock());
  ASSERT_TRUE(d.start());
  const std::string bright = "\x1b[0;1m", cyan = "\x1b[0;1;36m", yellow = "\x1b[0;1;33m",
                    magenta = "\x1b[0;1;35m";
  ASSERT_TRUE(dialogue(d).run({
      // The welcome screen with its colour codes and macros at work (the
      // local sysop has graphics on this board).
      {cyan + "   Welcome to " + yellow + "THE QUILLET SAMPLE BOARD" + cyan + ", SYSOP!\r\n"},
      {magenta + "   It is " + bright + "10:00" + magenta + " on " + bright + "05-26-92" + magenta + "; you have " +
       bright + "120" + magenta + " minutes left.\r\n"},
      {magenta + "   Your last call was on " + bright + "05-20-92" + magenta + ".\r\n"},
      {"Press (Enter) to continue: ", enter},
      {"uit ? ", answer("E")},
      {")\r\n ", answer("Hello from the sample board")},
      {"(Enter=yes)? ", enter},
      {"(Enter=no)? ", enter},
      // Display shows the ANSI report just written, its codes and macros at
      // work.
      {"uit ? ", answer("D")},
      {magenta + "SYSOP,\x1b[0;1;36m SYSOP " + magenta + "Left This Message To You:"},
      {yellow + "Hello from the sample board"},
      {"Press (Enter) to continue: ", enter},
      {"uit ? ", answer("Q")},
      {"and returning you to \x1b[0;1;31mTHE QUILLET SAMPLE BOARD"},
  }));
  EXPECT_EQ(d.wait_exit().code, 0);
  EXPECT_EQ(b.read("LASTCALL.ANS"), ansi_report(style::pcboard, "SYSOP", "Hello from the sample board"));
  EXPECT_EQ(b.read("LASTCALL.TXT"), text_report(style::pcboard, "SYSOP", "Hello from the sample board"));
  EXPECT_EQ(b.read("LASTSYS.TXT"), sysop_entry("SYSOP", "Hello from the sample board"));
}
