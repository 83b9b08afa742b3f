/*
 * Feeds escape sequences and plain text to the local screen's ANSI interpreter and reads the
 * result back from the simulated video memory: characters, attributes, cursor and window. The
 * interpreter keeps its colours, its saved cursor and any half-read sequence between writes, so
 * each test starts by resetting the screen and then running screen_init, which takes over the size
 * and colours it finds. Later tests cover the choice of screen rows, console output routed through
 * the interpreter, the hardware cursor and the keyboard. Cursor positions count from 1, cells from
 * 0.
 */
#include "term/local_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/doubles/fakes.h"
#include "platform/state_reset.h"
#include "platform/text_screen.h"
#include "support/dos_file.h"
#include "term/output.h"

namespace term {
namespace {

class LocalScreen : public testing::Test {
 protected:
  platform::fake_environment env;
  platform::fake_console console;
  platform::fake_keyboard keys;
  // Holds pointers to the three fakes, so it is declared after them: members are destroyed in
  // reverse order, and the services go first.
  platform::scoped_services services{{.env = &env, .keys = &keys, .screen_out = &console}};

  void SetUp() override { start(25, false); }
  // The screen outlives the test, so a 50-row or monochrome one is put back to the usual size
  // before the state is reset.
  void TearDown() override {
    platform::pc_screen().reset(25, false);
    platform::reset_all_state();
  }

  // Every module as at start-up on a screen of that size and mode.
  void start(int rows, bool mono) {
    // The order matters: screen_init reads the size and mode of the screen, so these must be set
    // first, and a state reset after it would undo its work.
    platform::pc_screen().reset(rows, mono);
    platform::reset_all_state();
    screen_init();
  }

  static const platform::screen_cell& cell(int row, int column) { return platform::pc_screen().cell(row, column); }
  // The row counts from 0. Blanks at the end are cut, so an empty row compares equal to "".
  static std::string row_text(int row) {
    std::string text;
    for (int c = 0; c < platform::screen_columns; ++c) text += static_cast<char>(cell(row, c).ch);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  static void write_all(const std::vector<std::string>& pieces) {
    for (const std::string& p : pieces) ansi_write(p);
  }
};

// Any number before J clears the window, not the whole screen: with a window of 23 rows the status
// text in row 24 stays. The cursor goes home, but this does not count as a cursor move.
TEST_F(LocalScreen, ClearingClearsTheWindowWhateverTheParameter) {
  for (const char* clear : {"\x1b[2J", "\x1b[J", "\x1b[5J"}) {
    // The pass before left a window of 23 rows, in which the move to row 24 would be ignored.
    full_window();
    goto_xy(1, 24);
    ansi_write("status row");
    set_window_rows(23);
    goto_xy(1, 1);
    ansi_write("text\r\nmore text\x1b[1;44m");
    term::forget_cursor_moved();
    ansi_write(clear);
    EXPECT_EQ(row_text(0), "") << clear;
    EXPECT_EQ(row_text(1), "") << clear;
    // Blue background 1 and foreground 7 with the bold bit 8 give 0x1F; cleared cells take this
    // and not 0x07.
    EXPECT_EQ(cell(1, 0).attr, 0x1F) << "cleared in the colour of the moment";
    EXPECT_EQ(row_text(23), "status row") << clear;
    EXPECT_EQ(where_x(), 1);
    EXPECT_EQ(where_y(), 1);
    EXPECT_FALSE(term::local_screen().cursor_moved);
    ansi_write("\x1b[0m");
  }
}

// The sequences give the row first, goto_xy the column. A missing or zero number counts as 1.
// Moves up or left stop at the edge, while a target beyond the right or lower edge cancels the
// whole move. 261 wraps to 5, so column 5 becomes 10.
TEST_F(LocalScreen, CursorMovesGoThroughGotoXy) {
  struct move_case {
    int x, y;
    const char* sequence;
    int to_x, to_y;
  } cases[] = {
      {20, 10, "\x1b[5;10H", 10, 5}, {20, 10, "\x1b[H", 1, 1},      {20, 10, "\x1b[;7H", 7, 1},
      {20, 10, "\x1b[7;f", 1, 7},    {20, 10, "\x1b[0;0H", 1, 1},   {5, 2, "\x1b[3A", 5, 1},
      {5, 10, "\x1b[A", 5, 9},       {5, 10, "\x1b[2B", 5, 12},     {5, 10, "\x1b[C", 6, 10},
      {5, 10, "\x1b[9D", 1, 10},     {5, 10, "\x1b[261C", 10, 10},  // the number wraps at 256
      // Outside the window the cursor stays where it is.
      {5, 10, "\x1b[99B", 5, 10},    {5, 10, "\x1b[80C", 5, 10},    {5, 10, "\x1b[30;85H", 5, 10},
  };
  set_window_rows(23);
  for (const auto& c : cases) {
    goto_xy(c.x, c.y);
    term::forget_cursor_moved();
    ansi_write(c.sequence);
    // The + 1 skips the escape character, so that a failure message does not act on the terminal.
    EXPECT_EQ(where_x(), c.to_x) << c.sequence + 1;
    EXPECT_EQ(where_y(), c.to_y) << c.sequence + 1;
    // Set even when the move was refused: it says that a move was asked for, not that the cursor
    // changed place.
    EXPECT_TRUE(term::local_screen().cursor_moved) << c.sequence + 1;
  }
  ansi_write("\x1b[12;40HX");
  EXPECT_EQ(cell(11, 39).ch, 'X');
}

// Below one is corrected, above the limit is ignored as a whole: goto_xy(81, 1) does not change
// the row either. The lower limit is that of the window, so row 24 is out of reach with 23 rows
// and row 25 is allowed again after full_window.
TEST_F(LocalScreen, GotoXyTakesValuesBelowOneAsOneAndIgnoresPlacesOutside) {
  goto_xy(0, -3);
  EXPECT_EQ(where_x(), 1);
  EXPECT_EQ(where_y(), 1);
  goto_xy(30, 12);
  goto_xy(81, 1);
  goto_xy(1, 26);
  EXPECT_EQ(where_x(), 30);
  EXPECT_EQ(where_y(), 12);
  set_window_rows(23);
  goto_xy(1, 24);
  EXPECT_EQ(where_y(), 12);
  full_window();
  goto_xy(1, 25);
  EXPECT_EQ(where_y(), 25);
  EXPECT_FALSE(term::local_screen().cursor_moved) << "only escape sequences say the cursor moved";
}

// The attribute holds the foreground in bits 0 to 2, bold as 8, the background from bit 4 and
// blink as 0x80. ANSI and the PC number colours differently: 33 becomes 6, so with bold and a blue
// background it is 0x1E. Ten parameters are kept and the rest dropped.
TEST_F(LocalScreen, SelectGraphicRendition) {
  struct sgr_case {
    const char* sequences;
    uint8_t attribute;
  } cases[] = {
      {"\x1b[0;1;33;44m", 0x1E},
      {"\x1b[1;5;31m", 0x8C},
      {"\x1b[0;1;33;44m\x1b[m", 0x1E},  // no number: nothing changes
      {"\x1b[1;33m\x1b[32m", 0x0A},     // bold stays
      {"\x1b[1;5;44m\x1b[0m", 0x07},
      {"\x1b[47;30m", 0x70},
      {"\x1b[2;3;31;99m", 0x04},       // unknown values are ignored
      {"\x1b[287m", 0x04},             // 287 wraps to 31
      {"\x1b[1;1;1;1;1;1;1;1;1;1;44m", 0x0F},   // the 11th parameter is dropped
      {"\x1b[0;0;0;0;0;0;0;0;0;31;44m", 0x04},
  };
  for (const auto& c : cases) {
    ansi_write("\x1b[0m");
    ansi_write(c.sequences);
    EXPECT_EQ(text_attribute(), c.attribute) << c.sequences + 1;
  }
  set_text_attribute(0x70);
  ansi_write("\x1b[m");
  EXPECT_EQ(text_attribute(), 0x70);
}

// The attribute is set after the reset and before screen_init, which splits it: 0x1E gives
// foreground 6 with bold and background 1. Blink then adds 0x80 and keeps the others, giving 0x9E.
TEST_F(LocalScreen, ColoursStartFromTheAttributeFoundAtStart) {
  platform::reset_all_state();
  set_text_attribute(0x1E);
  screen_init();
  EXPECT_EQ(term::local_screen().ansi_fg, 6);
  EXPECT_EQ(term::local_screen().ansi_bg, 1);
  ansi_write("\x1b[5m");
  EXPECT_EQ(text_attribute(), 0x9E);
}

// With a background other than black the foreground colour becomes 0, while bold and blink stay:
// 0;1;47 gives 0x78, not 0x7F. On black the foreground is kept, as in 0x04 and 0x86.
TEST_F(LocalScreen, AMonochromeScreenShowsABackgroundWithoutForeground) {
  start(25, true);
  EXPECT_EQ(term::local_screen().bottom_row, 23) << "a monochrome adapter has no row query";
  struct mono_case {
    const char* sequence;
    uint8_t attribute;
  } cases[] = {{"\x1b[0;44m", 0x10}, {"\x1b[0;1;47m", 0x78}, {"\x1b[0;31m", 0x04}, {"\x1b[0;5;33;40m", 0x86}};
  for (const auto& c : cases) {
    ansi_write(c.sequence);
    EXPECT_EQ(text_attribute(), c.attribute) << c.sequence + 1;
  }
}

// The parser's state must last between calls, since a sequence can end in a later write than it
// began.
TEST_F(LocalScreen, ASequenceCutAcrossWritesIsFinishedByTheNext) {
  write_all({"\x1b[1;3", "2mX"});
  EXPECT_EQ(cell(0, 0).ch, 'X');
  EXPECT_EQ(cell(0, 0).attr, 0x0A);
  EXPECT_FALSE(term::local_screen().in_escape);

  // The last character of the last piece is the one looked for. In the first case "ab" leaves the
  // cursor in column 2 counted from 0, and five to the right puts the c in 7.
  struct split_case {
    std::vector<std::string> pieces;
    int row, column;
  } cases[] = {
      {{"ab\x1b", "[5Cc"}, 0, 7},                         // cut right after ESC
      {{"\x1b", "[", "1", "2;", "4", "0H", "Z"}, 11, 39},
      {{"\x1b[12", "#%&", ";40HZ"}, 11, 39},            // other characters are skipped
  };
  for (const auto& c : cases) {
    ansi_write("\x1b[2J");
    write_all(c.pieces);
    EXPECT_EQ(cell(c.row, c.column).ch, static_cast<uint8_t>(c.pieces.back().back())) << c.pieces[0];
  }
}

// Compares each possible cut in two with the uncut write, so a new parser state is covered as soon
// as its sequence is added to the text. The literal is split before the A, which would otherwise
// be read as a hex digit of the escape.
TEST_F(LocalScreen, WhereverAWriteIsCutTheScreenEndsTheSame) {
  const std::string text =
      "ab\x1b[1;33mcd\x1b[5;10Hef\x1b[s\x1b[2Agh\x1b[u\x1b[K\x1b" "Aij\x1b[;3H\x1b[0;44mkl\x1b[3D\x1b[m\x1b[1;5;36mmn";
  // Includes cursor and current attribute, as a wrong state may not have reached a cell yet.
  auto snapshot = [] {
    std::string s;
    for (int r = 0; r < 25; ++r)
      for (int c = 0; c < 80; ++c) {
        s += static_cast<char>(cell(r, c).ch);
        s += static_cast<char>(cell(r, c).attr);
      }
    return s + std::to_string(where_x()) + "," + std::to_string(where_y()) + "," +
           std::to_string(text_attribute());
  };
  ansi_write(text);
  const std::string whole = snapshot();
  for (std::size_t cut = 1; cut < text.size(); ++cut) {
    // Without a fresh start the saved cursor and colours of the previous cut would carry over.
    start(25, false);
    write_all({text.substr(0, cut), text.substr(cut)});
    EXPECT_EQ(snapshot(), whole) << "cut at " << cut;
  }
}

// A sequence colours only the text after it and takes up no cell: nine characters leave the cursor
// in column 10. 1;37;41 gives 0x4F.
TEST_F(LocalScreen, PlainTextAroundSequencesKeepsItsColours) {
  ansi_write("ab\x1b[31mcd\x1b[0mef\x1b[1;37;41m\xc9\xcd\xbb");
  EXPECT_EQ(row_text(0), "abcdef\xc9\xcd\xbb");
  const uint8_t attributes[] = {0x07, 0x07, 0x04, 0x04, 0x07, 0x07, 0x4F, 0x4F, 0x4F};
  for (int c = 0; c < 9; ++c) EXPECT_EQ(cell(0, c).attr, attributes[c]) << c;
  EXPECT_EQ(where_x(), 10);
}

// Text written in between moves the cursor without setting cursor_moved; only the restore does.
// Column 10, row 5 is cell (4, 9).
TEST_F(LocalScreen, SaveAndRestoreTheCursor) {
  goto_xy(10, 5);
  ansi_write("\x1b[s");
  ansi_write("some text\r\nmore");
  term::forget_cursor_moved();
  ansi_write("\x1b[uX");
  EXPECT_EQ(cell(4, 9).ch, 'X');
  EXPECT_TRUE(term::local_screen().cursor_moved);
}

// With direct video the bottom row is the screen's rows less 2: 50 gives 48. Without it the value
// is 23 whatever the size. The switch /BIO in PCB turns direct video off; it may stand anywhere
// and be followed by more, but must be in capitals.
TEST_F(LocalScreen, TheRowsComeFromTheBiosOnlyWithDirectVideo) {
  struct rows_case {
    int rows;
    const char* pcb;    // null: not set
    const char* ovcrt;  // null: not set
    uint8_t bottom_row;
    bool direct_video;
  } cases[] = {
      {25, nullptr, nullptr, 23, true},       {50, nullptr, nullptr, 48, true},
      {43, nullptr, nullptr, 41, true},       {50, "/BIO", nullptr, 23, false},
      {50, "/A /BIO:X", nullptr, 23, false},  {50, "/bio", nullptr, 48, true},
      {50, nullptr, "1", 23, false},          {50, nullptr, "", 48, true},
  };
  for (const auto& c : cases) {
    // Variables of the previous case must go, and the new ones be in place before start, because
    // screen_init reads them.
    env.variables.clear();
    if (c.pcb) env.variables["PCB"] = c.pcb;
    if (c.ovcrt) env.variables["OVCRT"] = c.ovcrt;
    start(c.rows, false);
    EXPECT_EQ(term::local_screen().bottom_row, c.bottom_row) << c.rows << " " << (c.pcb ? c.pcb : "") << (c.ovcrt ? c.ovcrt : "");
    EXPECT_EQ(term::local_screen().direct_video, c.direct_video);
    // The full window reaches the bottom row + 2, and text scrolls there.
    for (int line = 1; line <= 60; ++line) ansi_write("\r\nline " + std::to_string(line));
    EXPECT_EQ(row_text(c.bottom_row + 1), "line 60");
    // Only where the screen is taller than the window, as with 50 rows and a bottom row of 23: the
    // scrolling must not have touched the row below.
    if (c.bottom_row + 2 < c.rows) {
      EXPECT_EQ(row_text(c.bottom_row + 2), "");
    }
  }
}

// The same bytes take two ways: the interpreter draws them, and the platform console gets them
// raw, escapes included.
TEST_F(LocalScreen, TheConsoleOutputGoesThroughTheInterpreterAndEveryByteToThePlatform) {
  const std::string bytes = "hi \x1b[1;31mthere\x1b[0m\r\n\x07";
  support::console_write(bytes);
  EXPECT_EQ(row_text(0), "hi there");
  EXPECT_EQ(cell(0, 3).attr, 0x0C);
  EXPECT_EQ(console.written, bytes);

  // Opened again, the console keeps its routing.
  support::text_close(support::console_text());
  EXPECT_EQ(support::text_rewrite(support::console_text()), 0);
  support::console_write("again");
  EXPECT_EQ(row_text(1), "again");

  // A failed platform write is reported, by the return value of ansi_write or by write_failed on
  // the text file, but the drawing is not held back.
  console.fail_writes = true;
  EXPECT_FALSE(ansi_write("lost"));
  support::console_write("lost too");
  EXPECT_TRUE(support::console_text().write_failed);
  EXPECT_EQ(row_text(1), "againlostlost too") << "the screen still shows it";
}

// hw_cursor_to takes column and row from 1, the screen reports them from 0. Once status_cursor has
// hidden the cursor, moving it is not enough to bring it back; written text is.
TEST_F(LocalScreen, TheStatusCursorHidesTheHardwareCursorUntilTextComes) {
  const platform::text_screen& video = platform::pc_screen();
  hw_cursor_to(5, 3);
  EXPECT_EQ(video.hardware_row(), 2);
  EXPECT_EQ(video.hardware_column(), 4);
  status_cursor();
  EXPECT_FALSE(video.hardware_cursor_shown());
  goto_xy(1, 1);
  EXPECT_FALSE(video.hardware_cursor_shown());
  ansi_write("x");
  EXPECT_TRUE(video.hardware_cursor_shown());
}

// In 0xF0 the top bit is blink, over the gray background 0x70. One attribute is remembered, and
// restoring must win over a colour set in between.
TEST_F(LocalScreen, FixedColoursAndTheRememberedAttribute) {
  color_white_on_black();
  EXPECT_EQ(text_attribute(), 0x0F);
  color_blink_black_on_gray();
  EXPECT_EQ(text_attribute(), 0xF0);
  color_black_on_gray();
  EXPECT_EQ(text_attribute(), 0x70);
  save_attr();
  EXPECT_EQ(term::local_screen().remembered_attr, 0x70);
  set_text_attribute(0x1E);
  restore_attr();
  EXPECT_EQ(text_attribute(), 0x70);
}

// An extended key takes two reads, a 0 and then the scan code.
TEST_F(LocalScreen, KeysComeFromTheLocalKeyboard) {
  keys.type("a");
  keys.type_extended(0x3B);
  std::string got;
  while (key_pressed()) got += static_cast<char>(read_key());
  // The length is given because the text contains a zero byte, at which a plain literal would end.
  EXPECT_EQ(got, std::string("a\0\x3b", 3));
}

}  // namespace
}  // namespace term
