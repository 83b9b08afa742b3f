/*
 * Tests the escape sequences that tty_drawing produces for a text_screen, without a terminal:
 * draw() puts them in a string, a terminal_model carries them out, and shows_screen compares the
 * result with the screen. A drawing sends what changed since its last draw, so one model has to be
 * fed each output of one drawing, in order, and the string is emptied between draws. Size limits
 * on the string check that small changes stay cheap, and a random test compares screen and model
 * after each round of mixed operations.
 */
#include "platform/tty_drawing.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/platform/terminal_model.h"

namespace platform {
namespace {

using testing_support::colour_pen;
using testing_support::shows_screen;
using testing_support::taken_terminal;
using testing_support::terminal_model;

TEST(TtyDrawing, TheFirstDrawPaintsEveryCellInItsColours) {
  text_screen s;
  // Every character, and every attribute once.
  for (int ch = 0; ch < 256; ++ch) {
    // Character and attribute share one number, so cell n shows character n in attribute n: cell
    // 0x41 is "A" in 0x41. Cell 0x9E is 158, which is row 1, column 78, and its attribute has the
    // blink bit 0x80 set.
    s.set_attribute(static_cast<uint8_t>(ch));
    // Bell, backspace, line feed and carriage return would act instead of filling a cell, and
    // every later cell would be out of step with its number.
    s.write(std::string(1, static_cast<char>(ch == 7 || ch == 8 || ch == 10 || ch == 13 ? '.' : ch)),
            video_write::direct);
  }
  s.set_attribute(0x07);
  s.go_to(12, 20);
  tty_drawing d(s);
  std::string out;
  d.draw(out);
  terminal_model t = taken_terminal(25, 80);
  t.feed(out);
  EXPECT_TRUE(shows_screen(t, s));
  // go_to(12, 20) takes column then row, counted from 1; the model counts from 0, so this is row
  // 19, column 11.
  EXPECT_EQ(t.row, 19);
  EXPECT_EQ(t.column, 11);
  EXPECT_TRUE(t.cursor_visible);
  EXPECT_EQ(t.at(0, 0x41).glyph, "A");
  EXPECT_EQ(t.at(0, 0x41).pen, colour_pen(0x41));  // blue on red
  EXPECT_TRUE(t.at(0x9E / 80, 0x9E % 80).pen.blink);
}

TEST(TtyDrawing, NothingChangedDrawsNothingAndOneCellDrawsLittle) {
  text_screen s;
  s.write("some text", video_write::direct);
  tty_drawing d(s);
  std::string out;
  d.draw(out);
  terminal_model t = taken_terminal(25, 80);
  t.feed(out);

  out.clear();
  d.draw(out);
  EXPECT_EQ(out, "");

  s.go_to(40, 10);
  s.set_attribute(0x1E);
  s.write("\xc9", video_write::direct);
  // A move such as \x1b[10;40H is 8 bytes, a colour such as \x1b[0;93;44m is 10 and the character
  // is 3 in UTF-8. That makes 21 of the 24 allowed below, too little room for repainting the row.
  d.draw(out);
  t.feed(out);
  EXPECT_TRUE(shows_screen(t, s));
  // A cursor move, a colour and the one character, then the cursor.
  EXPECT_LE(out.size(), 24u) << out;
  EXPECT_NE(out.find("╔"), std::string::npos);
}

TEST(TtyDrawing, AListingThatScrollsScrollsTheTerminalToo) {
  text_screen s;
  s.set_attribute(0x70);
  s.go_to(1, 24);
  s.write("status row one", video_write::direct);
  s.set_window(1, 1, 80, 23);
  s.set_attribute(0x07);
  s.go_to(1, 1);
  for (int i = 0; i < 23; ++i) s.write("listing line " + std::to_string(i) + "\r\n", video_write::direct);
  tty_drawing d(s);
  std::string out;
  d.draw(out);
  terminal_model t = taken_terminal(25, 80);
  t.feed(out);
  ASSERT_TRUE(shows_screen(t, s));

  for (int i = 23; i < 40; ++i) {
    s.write("listing line " + std::to_string(i) + "\r\n", video_write::direct);
    out.clear();
    d.draw(out);
    t.feed(out);
    ASSERT_TRUE(shows_screen(t, s)) << i;
    // This limits scrolling to rows 1 to 23, so the status text in row 24 stays where it is.
    EXPECT_NE(out.find("\x1b[1;23r"), std::string::npos);
    // The new line and the scroll, not the window again.
    EXPECT_LT(out.size(), 60u) << i;
  }
}

struct random_case {
  int screen_rows;
  int view_rows;
  int view_columns;
  bool mono;
};

// Holds no state of its own; it carries the random_case to the test.
class TtyDrawingRandom : public testing::TestWithParam<random_case> {};

TEST_P(TtyDrawingRandom, TheTerminalAlwaysShowsWhatTheScreenHolds) {
  const random_case& p = GetParam();
  text_screen s(p.screen_rows, p.mono);
  tty_drawing d(s);
  d.set_view(p.view_rows, p.view_columns);
  terminal_model t = taken_terminal(p.view_rows, p.view_columns);
  // Seeded from the sizes, so a failing case can be run again with the same steps. The first and
  // last cases both give 25 * 1000 + 25 * 10 + 80 = 25330, so colour and monochrome go through the
  // same sequence.
  std::mt19937 random(p.screen_rows * 1000 + p.view_rows * 10 + p.view_columns);
  // Gives 0 to n - 1; n must be above 0, as it is the divisor.
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  std::string out;
  for (int round = 0; round < 400; ++round) {
    int steps = 1 + pick(8);
    for (int k = 0; k < steps; ++k) {
      switch (pick(9)) {
        case 0: s.set_attribute(static_cast<uint8_t>(pick(256))); break;
        case 1: s.go_to(1 + pick(80), 1 + pick(p.screen_rows)); break;
        case 2: {
          std::string text;
          int n = pick(120);
          // About one character in five is a control character on purpose; the others are any
          // byte, so controls can turn up there too.
          for (int i = 0; i < n; ++i) text += static_cast<char>(pick(5) == 0 ? "\r\n\b\a"[pick(4)] : pick(256));
          s.write(text, pick(2) ? video_write::direct : video_write::bios);
          break;
        }
        case 3: s.write("\r\n", video_write::direct); break;
        case 4: s.clear_to_end_of_line(); break;
        case 5:
          if (pick(6) == 0) s.clear_window();
          break;
        // The window ends on one of the last three rows, so scrolling is tried with zero, one or
        // two fixed rows below it.
        case 6: s.set_window(1, 1, 80, p.screen_rows - pick(3)); break;
        // Rows count from 0 here, so the two highest picks lie below the screen and park the
        // cursor out of sight.
        case 7: s.set_hardware_cursor(pick(p.screen_rows + 2), pick(80)); break;
        default: s.write(std::string(static_cast<std::size_t>(pick(200)), 'L') + "\r\n", video_write::direct);
      }
    }
    // The model is left alone, so after invalidate, with either argument, the next draw still has
    // to end in a matching picture.
    if (round == 200) d.invalidate(pick(2) == 0);
    out.clear();
    d.draw(out);
    t.feed(out);
    // Later rounds build on this one's state, so the test stops at the first mismatch.
    ASSERT_TRUE(shows_screen(t, s)) << "round " << round;
    // Rows of the screen above the view, which shows the bottom ones. With 50 rows in a view of 25
    // the offset is 25: hardware row 30 is view row 5, while row 10 gives -15 and the cursor must
    // be hidden. A view taller than the screen gives 0.
    int offset = s.rows() - std::min(p.view_rows, s.rows());
    int row = s.hardware_row() - offset;
    bool visible = s.hardware_cursor_shown() && row >= 0 && row < p.view_rows &&
                   s.hardware_column() < p.view_columns;
    ASSERT_EQ(t.cursor_visible, visible) << "round " << round;
    if (visible) {
      ASSERT_EQ(t.row, row) << "round " << round;
      ASSERT_EQ(t.column, s.hardware_column()) << "round " << round;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Views, TtyDrawingRandom,
                         testing::Values(random_case{25, 25, 80, false},   // the usual
                                         random_case{50, 25, 80, false},   // a short terminal: the bottom rows
                                         random_case{25, 30, 100, false},  // a large one
                                         random_case{43, 43, 40, false},   // a narrow one
                                         random_case{25, 25, 80, true}));

TEST(TtyDrawing, TheCursorIsHiddenWhileParkedAndABellRingsOnce) {
  text_screen s;
  tty_drawing d(s);
  terminal_model t = taken_terminal(25, 80);
  std::string out;
  d.draw(out);
  t.feed(out);
  EXPECT_TRUE(t.cursor_visible);

  // Row 25 is one past the last row, 24, which hides the cursor until the write below brings it
  // back.
  s.set_hardware_cursor(25, 0);
  out.clear();
  d.draw(out);
  t.feed(out);
  EXPECT_FALSE(t.cursor_visible);

  s.write("\a\a", video_write::direct);
  out.clear();
  d.draw(out);
  t.feed(out);
  // Two bells between draws ring as one, and the empty draw that follows shows that it is not rung
  // again.
  EXPECT_EQ(t.bells, 1);
  EXPECT_TRUE(t.cursor_visible);
  out.clear();
  d.draw(out);
  EXPECT_EQ(out, "");
}

TEST(TtyDrawing, AMonochromeScreenIsDrawnAsTheMonochromeAdapterShowsIt) {
  // fg and bg are the colour codes sent to the terminal: 37 and 97 are normal and bright white, 30
  // is black, 40 and 47 are black and white backgrounds. 0x1E shows that colours are lost: its
  // blue background becomes black and its intensity bit 0x08 gives bright white.
  struct mono_case {
    uint8_t attr;
    int fg, bg;
    bool underline, blink;
  } cases[] = {
      {0x07, 37, 40, false, false}, {0x0F, 97, 40, false, false}, {0x01, 37, 40, true, false},
      {0x09, 97, 40, true, false},  {0x70, 30, 47, false, false}, {0xF0, 30, 47, false, true},
      {0x00, 30, 40, false, false}, {0x1E, 97, 40, false, false}, {0x87, 37, 40, false, true},
  };
  text_screen s(25, true);
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    s.set_attribute(cases[i].attr);
    s.write("M", video_write::direct);
  }
  tty_drawing d(s);
  std::string out;
  d.draw(out);
  terminal_model t = taken_terminal(25, 80);
  t.feed(out);
  ASSERT_TRUE(t.not_understood.empty());
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    const auto& pen = t.at(0, i).pen;
    // The attribute is printed as int because a uint8_t would come out as a character.
    EXPECT_EQ(pen.fg, cases[i].fg) << int(cases[i].attr);
    EXPECT_EQ(pen.bg, cases[i].bg) << int(cases[i].attr);
    EXPECT_EQ(pen.underline, cases[i].underline) << int(cases[i].attr);
    EXPECT_EQ(pen.blink, cases[i].blink) << int(cases[i].attr);
  }
}

TEST(TtyDrawing, TakingAndGivingBackLeaveTheTerminalAsItWas) {
  terminal_model t(25, 80);
  t.feed("\x1b[1;33;44m");
  t.feed(tty_drawing::take_sequence());
  EXPECT_TRUE(t.alternate);
  EXPECT_FALSE(t.autowrap);
  // Stands for a drawing stopped midway: a scroll region, a hidden cursor and colours are all left
  // set, and giving back has to undo each of them.
  t.feed("\x1b[3;20r\x1b[?25l\x1b[0;93;44m");
  t.feed(tty_drawing::give_back_sequence());
  EXPECT_EQ(t.not_understood, std::vector<std::string>{});
  EXPECT_FALSE(t.alternate);
  EXPECT_TRUE(t.autowrap);
  EXPECT_TRUE(t.cursor_visible);
  EXPECT_EQ(t.region_top, 0);
  EXPECT_EQ(t.region_bottom, -1);
  // The pen ends at the model's default, whatever colours were set before the terminal was taken
  // or while it was held.
  EXPECT_EQ(t.pen, testing_support::model_pen{});
}

}  // namespace
}  // namespace platform
