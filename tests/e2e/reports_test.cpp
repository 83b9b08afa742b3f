// The three reports of a confirmed message, byte for byte, in both styles;
// two calls in a row; Display; and a report that cannot be written.
#include <gtest/gtest.h>

#include <ostream>

#include "tests/e2e/local_call.h"

using namespace e2e_local;

namespace {

struct style_case {
  const char* report_style;
  style expected;
  const char* what;
};
// Shown by its name in test listings.
void PrintTo(const style_case& k, std::ostream* os) { *os << k.what; }

// One call on the board `c` lays out (the first) or on the board as the last
// call left it: a message, Enter at the logoff question, Q.
void call_with_message(local_call& c, const std::string& message, bool first) {
  if (first) {
    ASSERT_TRUE(c.start());
  } else {
    c.door = std::make_unique<door_runner>(c.b);
    c.door->args(door_words(true)).clock(call_clock());
    ASSERT_TRUE(c.door->start());
  }
  ASSERT_TRUE(c.run({{press_enter, enter}, {menu_line}}));
  ASSERT_TRUE(c.leave_message(message));
  const exit_status s = c.finish();
  EXPECT_EQ(s.code, 0) << s;
}

}  // namespace

class ReportStyle : public ::testing::TestWithParam<style_case> {};

TEST_P(ReportStyle, TwoCallsRewriteTheTwoReportsAndAppendToTheSysopReport) {
  const style_case& k = GetParam();
  local_call c;
  c.files.config.report_style = k.report_style;
  const std::string first = "The first caller was here";
  // Codes and macros in a message are written as typed; they act when the
  // report is shown.
  const std::string second = "@X0CRed @USER@ $FIRST$ $RED$ 100% @";

  call_with_message(c, first, true);
  EXPECT_EQ(c.read("LASTCALL.ANS"), ansi_report(k.expected, "SYSOP", first));
  EXPECT_EQ(c.read("LASTCALL.TXT"), text_report(k.expected, "SYSOP", first));
  EXPECT_EQ(c.read("LASTSYS.TXT"), sysop_entry("SYSOP", first)) << "created with no header";

  call_with_message(c, second, false);
  EXPECT_EQ(c.read("LASTCALL.ANS"), ansi_report(k.expected, "SYSOP", second));
  EXPECT_EQ(c.read("LASTCALL.TXT"), text_report(k.expected, "SYSOP", second));
  EXPECT_EQ(c.read("LASTSYS.TXT"), sysop_entry("SYSOP", first) + sysop_entry("SYSOP", second));
}

INSTANTIATE_TEST_SUITE_P(Reports, ReportStyle,
                         ::testing::Values(style_case{"PCB", style::pcboard, "PCB"},
                                           style_case{"pcb", style::spitfire, "lower_case_pcb"},
                                           style_case{"PCB ", style::spitfire, "PCB_and_a_blank"},
                                           style_case{"SPITFIRE", style::spitfire, "SPITFIRE"}),
                         [](const auto& info) { return std::string(info.param.what); });

// Display shows the ANSI report to a caller with graphics and the plain-text
// report to one without, with their codes and macros at work.
TEST(Reports, DisplayShowsTheReportForTheCallersGraphics) {
  for (const bool graphics : {false, true}) {
    SCOPED_TRACE(graphics ? "graphics" : "no graphics");
    local_call c;
    c.files.dat.local_graphics(graphics);
    c.b.write("LASTCALL.ANS", ansi_report(style::pcboard, "JOHN DOE", "@X0CHello"));
    c.b.write("LASTCALL.TXT", text_report(style::pcboard, "JOHN DOE", "@X0CHello"));
    ASSERT_TRUE(c.start());
    const std::vector<step> report_shown =
        graphics ? std::vector<step>{{"\x1b[0;1;35mSYSOP,\x1b[0;1;36m JOHN DOE \x1b[0;1;35mLeft This Message To You:"},
                                     {"\x1b[0;1;33m\x1b[0;1;31mHello"}}
                 : std::vector<step>{{"SYSOP, JOHN DOE Left This Message To You:\r\nHello\r\n"}};
    ASSERT_TRUE(c.run({{"Press (Enter) to continue: ", enter}, {"uit ? ", answer("D")}}));
    ASSERT_TRUE(c.run(report_shown));
    ASSERT_TRUE(c.run({{"Press (Enter) to continue: ", enter}, {"uit ? ", answer("Q")}}));
    EXPECT_EQ(c.door->wait_exit().code, 0);
    EXPECT_EQ(c.read("LASTCALL.TXT"), text_report(style::pcboard, "JOHN DOE", "@X0CHello")) << "only shown";
  }
}

// A report whose directory is missing ends the door through the fatal path;
// what was written before it stays, and its "OK" never comes.
class MissingReportDirectory : public ::testing::TestWithParam<int> {};

TEST_P(MissingReportDirectory, EndsTheDoorWithExitCode99) {
  const int failing = GetParam();  // 0 ANSI, 1 plain text, 2 sysop
  const char* const steps[] = {"Writing ANSI report......", "Writing ASCII report.....",
                               "Writing SysOp's report..."};
  local_call c;
  std::string* paths[] = {&c.files.config.ansi_report_path, &c.files.config.text_report_path,
                          &c.files.config.sysop_report_path};
  *paths[failing] = "C:\\GONE\\REPORT.TXT";
  c.b.write("LASTCALL.ANS", "old ANSI report\r\n");
  c.b.write("LASTCALL.TXT", "old text report\r\n");
  c.b.write("LASTSYS.TXT", "old sysop report\r\n");
  ASSERT_TRUE(c.start_to_menu());
  auto& d = *c.door;
  std::string shown = "\r\n\r\n";
  for (int i = 0; i < failing; ++i) shown += std::string(steps[i]) + "OK\r\n";
  shown += steps[failing];
  ASSERT_TRUE(c.run({
      {"", answer("E")},
      {entry_heading, answer("Lost")},
      {confirmation("Lost"), enter},
      // The file layer's diagnostic, and no "OK".
      {shown + " DOS error [DIR NOT FOUND] on file [C:\\GONE\\REPORT.TXT] during [CREAT]\r\n"},
      {"(15 second delay) Press (Enter): ", enter},
  }));
  const exit_status s = d.wait_exit();
  EXPECT_TRUE(s.exited);
  EXPECT_EQ(s.code, 99) << s;
  EXPECT_EQ(d.output().find(std::string(steps[failing]) + "OK"), std::string::npos);

  EXPECT_EQ(c.read("LASTCALL.ANS"), failing > 0 ? ansi_report(style::pcboard, "SYSOP", "Lost")
                                                : std::string("old ANSI report\r\n"));
  EXPECT_EQ(c.read("LASTCALL.TXT"), failing > 1 ? text_report(style::pcboard, "SYSOP", "Lost")
                                                : std::string("old text report\r\n"));
  EXPECT_EQ(c.read("LASTSYS.TXT"), "old sysop report\r\n");
  EXPECT_FALSE(c.b.exists("GONE"));
  // A failed open is the run-time failure of its DOS error: 3, path not found.
  const auto log = c.b.read_lines("$door.err");
  ASSERT_TRUE(log);
  ASSERT_EQ(log->lines.size(), 2u);
  EXPECT_EQ(log->lines[0], "05-26-92 10:00 (1) SYSOP in Quillet v1.20 3.44 of 05-22-92");
  EXPECT_EQ(log->lines[1].rfind(" Runtime error: 3 PC=", 0), 0u) << log->lines[1];
}

std::string report_name(const ::testing::TestParamInfo<int>& info) {
  const char* const names[] = {"ansi", "plain_text", "sysop"};
  return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Reports, MissingReportDirectory, ::testing::Values(0, 1, 2), report_name);
