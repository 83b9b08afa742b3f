// The two status rows below the caller's window, as a real call leaves them
// on the local screen: the normal view, the views of Home, PgDn and PgUp,
// and the local display switched off with F9.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/e2e/sysop_call.h"

namespace e2e_sysop {
namespace {

namespace keys = testhost::keys;

constexpr unsigned gray = 0x70, blinking = 0xF0, white_on_black = 0x0F, plain = 0x07;

// A status row: its 79 columns of text in black on gray; the 80th is never
// written (the PC would wrap there and scroll the screen), so it keeps the
// blank of the cleared screen.
std::string status_row(std::string text) { return padded(std::move(text), 79) + " "; }
std::string status_attrs() { return attr_run(gray, 79) + attr_run(plain, 1); }

TEST(SysopStatusRows, TheNormalViewOfALongNameAndCityAndSecurityZero) {
  for (const int rows : {25, 43}) {
    SCOPED_TRACE("screen rows " + std::to_string(rows));
    sysop_call call;
    call.files.sys.connect_text = "14400";
    call.files.sys.e_flag = true;
    call.files.sys.printer_flag = true;
    call.files.sys.page_bell_flag = true;
    call.files.sys.full_name_field = "BARTHOLOMEW FITZGERALD JR";  // 25, the whole field
    call.files.users.record(2).city = "NORTH SPRINGFIELD HEIGHT";  // 24, the whole field
    call.files.users.record(2).security = 0;
    if (rows != 25) call.door.env("TARVIK_SCREEN_ROWS", std::to_string(rows));
    ASSERT_TRUE(call.start());
    ASSERT_TRUE(call.to_menu());
    ASSERT_TRUE(call.quit());

    auto screen = call.screen();
    ASSERT_TRUE(screen);
    ASSERT_EQ(screen->rows(), rows);
    // Name and city run past column 54 (67 less the program name's 13):
    // the program name is written over the end of the city.
    const std::string long_part = " (14400E) BARTHOLOMEW FITZGERALD JR - NORTH SPRINGFIELD HEIGHT";
    ASSERT_EQ(long_part.size(), 62u);
    EXPECT_EQ(screen->row(rows - 1), status_row(long_part.substr(0, 53) + "Quillet v1.20 10:00 10:05 "));
    // Security 0: no statistics, only the flags and the time class.
    EXPECT_EQ(screen->row(rows), status_row(padded("  (PBA)", 65) + "0 (Home)=Help "));

    // Black on gray, the sysop's flag (column 73) blinking.
    std::string first_attrs = status_attrs();
    first_attrs.replace(2 * 72, 2, attr_run(blinking, 1));
    EXPECT_EQ(screen->row_attrs(rows - 1), first_attrs);
    EXPECT_EQ(screen->row_attrs(rows), status_attrs());
    // The caller's window ends above them.
    EXPECT_NE(screen->text.find("Closing Quillet and returning you to QUILLET TEST BOARD..."), std::string::npos);
    for (int r = rows - 1; r <= rows; ++r)
      EXPECT_EQ(screen->row(r).find("Closing"), std::string::npos) << "row " << r;
  }
}

struct view_case {
  const char* name;
  uint8_t key;
  bool networked;
  std::string row1, row2;
  int prefix_cells;  // white on black: the node text and its blank
};
void PrintTo(const view_case& c, std::ostream* os) { *os << c.name; }

class SysopStatusViews : public testing::TestWithParam<view_case> {};

TEST_P(SysopStatusViews, TheKeyShowsItsViewOnTheConsoleOnly) {
  const view_case& c = GetParam();
  sysop_call call;
  auto& caller = call.files.users.record(2);
  caller.data_phone = "(555)555-0100";
  caller.home_phone = "(555)555-0199";
  caller.expiration_date = "931231";
  caller.password = "SECRET";
  caller.comment1 = "LIKES LONG CHATS";
  caller.comment2 = "PAYS IN COOKIES";
  if (c.networked) call.files.dat.networked(true).node_text("12");
  ASSERT_TRUE(call.start());
  ASSERT_TRUE(call.to_menu());
  ASSERT_TRUE(call.press(c.key, c.row2.substr(0, 12)));
  EXPECT_EQ(call.line.text().find(c.row2.substr(0, 12)), std::string::npos) << "the caller saw it";
  ASSERT_TRUE(call.quit());

  auto screen = call.screen();
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->row(24), status_row(c.row1));
  EXPECT_EQ(screen->row(25), status_row(c.row2));
  std::string first_attrs = status_attrs();
  first_attrs.replace(0, 2 * static_cast<std::size_t>(c.prefix_cells), attr_run(white_on_black, c.prefix_cells));
  EXPECT_EQ(screen->row_attrs(24), first_attrs);
  EXPECT_EQ(screen->row_attrs(25), status_attrs());
}

INSTANTIATE_TEST_SUITE_P(
    Views, SysopStatusViews,
    testing::Values(
        view_case{"Home", keys::home, false,
                  "  Alt-  N=Next  X=Exit  F=File-Out  I=File-In  P=Prt-On   \x18\x19=+/-5min  v3.4",
                  "  F2=Lkout F3=Print F4=Page F5=DOS           F7=Alarm F8=Dump F9=Disp F10=Chat ", 0},
        view_case{"PgDn_on_node_12", keys::page_down, true,
                  "12  (555)555-0100 /  (555)555-0199  E/D: 931231  P/W: ************",
                  "  C1: " + padded("LIKES LONG CHATS", 30) + "   C2: " + padded("PAYS IN COOKIES", 30), 3},
        // The door loads no conference table: conference 0, the main board,
        // alone.
        view_case{"PgUp", keys::page_up, false, "       M", " Areas:", 0},
        view_case{"PgUp_on_node_12", keys::page_up, true, "12       M", " Areas:", 3}),
    [](const testing::TestParamInfo<view_case>& info) { return std::string(info.param.name); });

TEST(SysopStatusRows, F9SwitchesTheLocalDisplayOffAndOnAgain) {
  for (const int presses : {1, 2}) {
    SCOPED_TRACE(std::to_string(presses) + " F9");
    sysop_call call;
    ASSERT_TRUE(call.start());
    ASSERT_TRUE(call.to_menu());
    // The console's copy of the menu may come a moment after the caller's.
    ASSERT_TRUE(call.door.wait_for("uit ? "));
    for (int i = 0; i < presses; ++i) {
      call.door.out().skip_to_end();
      ASSERT_TRUE(call.door.press(keys::f9));
    }
    if (presses == 2) {
      ASSERT_TRUE(call.door.wait_for("(Home)=Help "));
    }
    // The caller goes on seeing the call; the sysop's screen only when on.
    // Enter comes from the same keyboard as F9, so it is read after it (from
    // the caller's line it could overtake the keys in the pipe).
    call.door.out().skip_to_end();
    call.door.type("\r");
    ASSERT_TRUE(call.line.wait_for(menu_prompt(55)));
    ASSERT_TRUE(call.quit());
    const bool shown = call.door.out().unmatched().find("minutes left") != std::string::npos;
    EXPECT_EQ(shown, presses == 2) << call.door.out().unmatched();

    auto screen = call.screen();
    ASSERT_TRUE(screen);
    if (presses == 1) {
      EXPECT_TRUE(screen->blank()) << screen->text;
    } else {
      EXPECT_EQ(screen->row(24).substr(0, 23), " (9600) JOHN DOE - ANYT");
      EXPECT_NE(screen->text.find("Closing Quillet"), std::string::npos) << screen->text;
    }
    auto sys = call.pcboard_sys();
    ASSERT_TRUE(sys);
    EXPECT_EQ(sys->display_flag.bytes(), presses == 1 ? " 0" : "-1");
  }
}

}  // namespace
}  // namespace e2e_sysop
