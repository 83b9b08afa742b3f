#include "platform/text_screen.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace platform {
namespace {

std::string row_text(const text_screen& s, int row) {
  std::string text;
  for (int c = 0; c < screen_columns; ++c) text += static_cast<char>(s.cell(row, c).ch);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

TEST(TextScreen, TextWrapsAndScrollsInsideTheWindowOnly) {
  text_screen s;
  s.set_attribute(0x70);
  s.go_to(1, 24);
  s.write("status one", video_write::direct);
  s.go_to(1, 25);
  s.write("status two", video_write::direct);
  s.set_window(1, 1, 80, 23);
  s.go_to(1, 1);
  s.set_attribute(0x1E);
  for (int line = 1; line <= 30; ++line) {
    s.write("line " + std::to_string(line), video_write::direct);
    if (line < 30) s.write("\r\n", video_write::direct);
  }
  EXPECT_EQ(row_text(s, 0), "line 8");
  EXPECT_EQ(row_text(s, 22), "line 30");
  EXPECT_EQ(row_text(s, 23), "status one");
  EXPECT_EQ(row_text(s, 24), "status two");
  // The rows that scrolled in are blank in the attribute of the moment.
  EXPECT_EQ(s.cell(21, 79).attr, 0x1E);
  EXPECT_EQ(s.cell(24, 79).attr, 0x07);
  EXPECT_EQ(s.cursor_x(), 8);
  EXPECT_EQ(s.cursor_y(), 23);

  // A full line leaves the cursor on the next line at once, as on a PC: the
  // line end after it gives an empty line.
  s.clear_window();
  s.write(std::string(80, 'x') + "\r\nnext", video_write::direct);
  EXPECT_EQ(row_text(s, 1), "");
  EXPECT_EQ(row_text(s, 2), "next");
}

TEST(TextScreen, ControlCharactersActAsOnAPcScreen) {
  struct control_case {
    const char* text;
    const char* row0;
    int x, y;
  } cases[] = {
      {"abc\rX", "Xbc", 2, 1},
      {"abc\ndef", "abc", 7, 2},     // LF keeps the column
      {"abc\b\bX", "aXc", 3, 1},     // BS steps back without erasing
      {"\b\bab", "ab", 3, 1},        // and stops at the left edge
      {"a\x07" "b", "ab", 3, 1},     // BEL rings and takes no cell
      {"\x01\x1b\x0c\xdb", "\x01\x1b\x0c\xdb", 5, 1},  // everything else is a character
  };
  for (const auto& c : cases) {
    text_screen s;
    s.write(c.text, video_write::direct);
    EXPECT_EQ(row_text(s, 0), c.row0) << c.text;
    EXPECT_EQ(s.cursor_x(), c.x) << c.text;
    EXPECT_EQ(s.cursor_y(), c.y) << c.text;
  }
  text_screen s;
  s.write("\a\a", video_write::bios);
  EXPECT_EQ(s.bells(), 2u);
}

TEST(TextScreen, BiosWritesEndInTheSameCellsAsDirectOnes) {
  const std::string texts[] = {
      std::string(200, 'w') + "\r\n\b\bend",
      "one\r\ntwo\r\n\x07three\n\n\n\n\nfour\r" + std::string(75, '\xb0') + "\xc9\xcd\xbb\xba",
      std::string(3000, 'z'),  // scrolls the window over and over
  };
  for (const std::string& text : texts) {
    text_screen direct, bios;
    for (text_screen* s : {&direct, &bios}) {
      s->set_window(1, 3, 60, 20);
      s->go_to(55, 17);
      s->set_attribute(0x4F);
    }
    direct.write(text, video_write::direct);
    for (char c : text) bios.write(std::string_view(&c, 1), video_write::bios);
    for (int r = 0; r < direct.rows(); ++r)
      for (int c = 0; c < screen_columns; ++c)
        ASSERT_EQ(direct.cell(r, c), bios.cell(r, c)) << "row " << r << " column " << c;
    EXPECT_EQ(direct.cursor_x(), bios.cursor_x());
    EXPECT_EQ(direct.cursor_y(), bios.cursor_y());
    EXPECT_EQ(direct.hardware_row(), bios.hardware_row());
    EXPECT_EQ(direct.hardware_column(), bios.hardware_column());
    // Nothing outside the window was touched.
    EXPECT_EQ(direct.cell(1, 0), screen_cell{});
    EXPECT_EQ(direct.cell(10, 60), screen_cell{});
  }
}

// The screen as plainly as it can be written, one cell at a time, to hold
// the real one (which moves whole rows and writes runs) against.
struct plain_screen {
  screen_cell cells[max_screen_rows][screen_columns];
  int left, top, right, bottom, row, column;
  uint8_t attr;

  plain_screen(int l, int t, int r, int b, int x, int y, uint8_t a)
      : left(l - 1), top(t - 1), right(r - 1), bottom(b - 1), row(top + y - 1), column(left + x - 1), attr(a) {}

  void scroll() {
    for (int r = top; r < bottom; ++r)
      for (int c = left; c <= right; ++c) cells[r][c] = cells[r + 1][c];
    for (int c = left; c <= right; ++c) cells[bottom][c] = screen_cell{' ', attr};
  }
  void line_feed() {
    if (row >= bottom) {
      scroll();
      row = bottom;
    } else {
      ++row;
    }
  }
  void put(uint8_t ch) {
    switch (ch) {
      case '\r': column = left; return;
      case '\n': line_feed(); return;
      case '\b': column = column > left ? column - 1 : column; return;
      case '\a': return;
      default: break;
    }
    if (column > right) {
      column = left;
      line_feed();
    }
    cells[row][column] = screen_cell{ch, attr};
    if (++column > right) {
      column = left;
      line_feed();
    }
  }
};

TEST(TextScreen, WritesEndAsTheyWouldOneCellAtATime) {
  struct window_case {
    int left, top, right, bottom;
  } windows[] = {{1, 1, 80, 25}, {1, 4, 80, 17}, {1, 1, 80, 48}, {3, 2, 70, 24}, {80, 10, 80, 12}};
  std::mt19937 random(7);
  // Mostly characters (the PC set's upper half too), now and then a byte that
  // acts or a control character that does not.
  auto next_byte = [&]() -> char {
    int pick = static_cast<int>(random() % 100);
    if (pick < 4) return "\r\n\b\a"[random() % 4];
    if (pick < 8) return static_cast<char>(random() % 0x20);
    return static_cast<char>(0x20 + random() % 0xE0);
  };
  for (const window_case& w : windows) {
    for (video_write method : {video_write::direct, video_write::bios}) {
      text_screen s(50, false);
      plain_screen model(w.left, w.top, w.right, w.bottom, 1, 1, 0x07);
      s.set_window(w.left, w.top, w.right, w.bottom);
      s.go_to(1, 1);
      for (int piece = 0; piece < 400; ++piece) {
        uint8_t attr = static_cast<uint8_t>(random());
        s.set_attribute(attr);
        model.attr = attr;
        std::string text;
        for (int k = static_cast<int>(random() % 300); k > 0; --k) text += next_byte();
        s.write(text, method);
        for (char c : text) model.put(static_cast<uint8_t>(c));
      }
      for (int r = 0; r < max_screen_rows; ++r)
        for (int c = 0; c < screen_columns; ++c)
          ASSERT_EQ(s.cell(r, c), model.cells[r][c]) << "window " << w.left << "," << w.top << " row " << r
                                                      << " column " << c;
      EXPECT_EQ(s.cursor_x(), model.column - model.left + 1);
      EXPECT_EQ(s.cursor_y(), model.row - model.top + 1);
    }
  }
}

TEST(TextScreen, ClearingUsesTheCurrentAttributeWithinTheWindow) {
  text_screen s;
  s.write(std::string(80 * 25, '#'), video_write::direct);
  s.set_window(1, 1, 80, 23);
  s.set_attribute(0x17);
  s.go_to(10, 5);
  s.clear_to_end_of_line();
  EXPECT_EQ(row_text(s, 4), std::string(9, '#'));
  EXPECT_EQ(s.cell(4, 9).attr, 0x17);
  EXPECT_EQ(s.cursor_x(), 10);

  s.clear_window();
  EXPECT_EQ(row_text(s, 22), "");
  EXPECT_EQ(s.cell(22, 79).attr, 0x17);
  EXPECT_EQ(row_text(s, 23), std::string(80, '#'));
  EXPECT_EQ(s.cursor_x(), 1);
  EXPECT_EQ(s.cursor_y(), 1);
}

// The last row of the tallest screen is the last row of the cells: blanking
// it, whichever way, stays inside them.
TEST(TextScreen, TheLastRowOfATallScreenIsBlankedLikeAnyOther) {
  text_screen s(max_screen_rows, false);
  s.write(std::string(80 * max_screen_rows - 1, '#'), video_write::direct);
  ASSERT_EQ(s.cursor_y(), max_screen_rows);
  s.set_attribute(0x1F);
  s.go_to(41, max_screen_rows);
  s.clear_to_end_of_line();
  EXPECT_EQ(row_text(s, max_screen_rows - 1), std::string(40, '#'));
  EXPECT_EQ(s.cell(max_screen_rows - 1, 79), (screen_cell{' ', 0x1F}));

  s.set_attribute(0x2E);
  s.write("\n", video_write::direct);  // scrolls the whole screen
  EXPECT_EQ(row_text(s, max_screen_rows - 2), std::string(40, '#'));
  EXPECT_EQ(row_text(s, max_screen_rows - 1), "");
  EXPECT_EQ(s.cell(max_screen_rows - 1, 0), (screen_cell{' ', 0x2E}));
  EXPECT_EQ(s.cell(max_screen_rows - 1, 79), (screen_cell{' ', 0x2E}));

  s.set_attribute(0x4F);
  s.clear_window();
  for (int column : {0, 79}) EXPECT_EQ(s.cell(max_screen_rows - 1, column), (screen_cell{' ', 0x4F}));
}

TEST(TextScreen, TheCursorStaysPutForPlacesOutsideTheWindow) {
  text_screen s;
  s.set_window(1, 1, 80, 23);
  EXPECT_TRUE(s.go_to(80, 23));
  for (auto [x, y] : {std::pair{81, 1}, {1, 24}, {0, 5}, {5, 0}}) {
    EXPECT_FALSE(s.go_to(x, y));
    EXPECT_EQ(s.cursor_x(), 80);
    EXPECT_EQ(s.cursor_y(), 23);
  }
  // A window that does not fit is ignored.
  s.set_window(1, 1, 81, 10);
  s.set_window(5, 5, 4, 10);
  s.set_window(1, 1, 80, 26);
  EXPECT_EQ(s.window_right(), 80);
  EXPECT_EQ(s.window_bottom(), 23);

  // Widening the window keeps the cursor; narrowing it below the cursor
  // leaves the cursor there, and the next text scrolls the window once.
  s.set_window(1, 1, 80, 25);
  s.go_to(1, 25);
  s.write("bottom", video_write::direct);
  s.set_window(1, 1, 80, 23);
  EXPECT_EQ(s.cursor_y(), 25);
  s.write("X", video_write::direct);
  EXPECT_EQ(row_text(s, 24), "bottom");
  EXPECT_EQ(s.cell(22, 6).ch, 'X');
}

TEST(TextScreen, AParkedHardwareCursorStaysHiddenUntilTextIsWritten) {
  text_screen s;
  s.go_to(5, 3);
  EXPECT_EQ(s.hardware_row(), 2);
  EXPECT_EQ(s.hardware_column(), 4);
  s.set_hardware_cursor(25, 0);  // one row below the screen
  EXPECT_FALSE(s.hardware_cursor_shown());
  s.go_to(1, 1);
  s.clear_window();
  EXPECT_FALSE(s.hardware_cursor_shown());
  s.write("ab", video_write::direct);
  EXPECT_TRUE(s.hardware_cursor_shown());
  EXPECT_EQ(s.hardware_row(), 0);
  EXPECT_EQ(s.hardware_column(), 2);
  // On the screen the hardware cursor can stand apart from the text cursor.
  s.set_hardware_cursor(10, 10);
  EXPECT_TRUE(s.hardware_cursor_shown());
  EXPECT_EQ(s.cursor_x(), 3);
}

TEST(TextScreen, TheVideoBiosAnswersAsTheAdapterWould) {
  struct bios_case {
    int rows;
    bool mono;
    uint8_t mode;
    bool answers;
    uint8_t rows_minus_one;
  } cases[] = {
      {25, false, 3, true, 24}, {43, false, 3, true, 42}, {50, false, 3, true, 49},
      {25, true, 7, false, 0},  {50, true, 7, true, 49},  {24, false, 3, true, 24},  // 24 is not a size: 25
  };
  for (const auto& c : cases) {
    text_screen s(c.rows, c.mono);
    uint8_t answer = 0;
    EXPECT_EQ(s.bios_font_info(answer), c.answers) << c.rows;
    if (c.answers) {
      EXPECT_EQ(answer, c.rows_minus_one) << c.rows;
    }
    EXPECT_EQ(s.video_mode(), c.mode);
    EXPECT_EQ(s.bios_video_info() & 0x08, 0);
  }
}

TEST(TextScreen, TheScrollRecordCountsScrollsOfOneWindow) {
  text_screen s;
  s.set_window(1, 1, 80, 23);
  s.go_to(1, 23);
  s.write("\n\n\n", video_write::direct);
  scroll_record r = s.take_scroll_record();
  EXPECT_EQ(r.count, 3);
  EXPECT_FALSE(r.mixed);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.bottom, 22);
  EXPECT_EQ(s.take_scroll_record().count, 0);

  s.write("\n", video_write::direct);
  s.set_window(1, 1, 80, 25);
  s.go_to(1, 25);
  s.write("\n", video_write::direct);
  EXPECT_TRUE(s.take_scroll_record().mixed);

  for (int i = 0; i < 1000; ++i) s.write("\n", video_write::direct);
  EXPECT_LE(s.take_scroll_record().count, max_screen_rows + 1);
}

}  // namespace
}  // namespace platform
