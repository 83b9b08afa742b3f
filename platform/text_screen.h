// The PC's text screen, as the door writes to it: 80 columns by 25 rows (43
// or 50 on an EGA or VGA), cells of a character of the PC character set and
// an attribute, a text window with a cursor, colour or monochrome.
//
// It knows nothing about how it is shown: the tty drawing reads its cells,
// the screen dump writes them out, tests look at them directly.
//
// Coordinates: the window and the cursor are counted from 1, relative to the
// window, as the door counts them (where_x, goto_xy); cells and the
// hardware cursor are counted from 0 in screen rows and columns, as the
// video memory and the BIOS count them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace platform {

inline constexpr int screen_columns = 80;
inline constexpr int min_screen_rows = 25;
inline constexpr int max_screen_rows = 50;

// Video modes the door tells apart (what the BIOS reports as the mode).
inline constexpr uint8_t colour_text_mode = 3;
inline constexpr uint8_t mono_text_mode = 7;

struct screen_cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  friend bool operator==(const screen_cell&, const screen_cell&) = default;
};

// How text reaches the cells. Both end in the same cells; the BIOS way
// takes every character through the teletype routine on its own, moving the
// hardware cursor each time, where the direct way copies each run of plain
// text into video memory and moves the cursor once at the end.
enum class video_write : uint8_t { direct, bios };

// The scrolls of one window since a reader last took the record: a drawing
// that knows them can scroll its terminal too instead of repainting every
// row. Rows and columns from 0, inclusive.
struct scroll_record {
  int top = 0;
  int bottom = -1;
  int left = 0;
  int right = -1;
  int count = 0;       // lines scrolled up (capped just above the screen height)
  bool mixed = false;  // windows of different sizes scrolled: the record says nothing
  // The attribute of the blanks that scrolled in, when all had the same.
  uint8_t fill_attr = 0x07;
  bool fill_mixed = false;
};

class text_screen {
 public:
  explicit text_screen(int rows = min_screen_rows, bool monochrome = false);

  // A fresh screen of that size (25 to 50 rows, anything else gives 25) and
  // mode: blanks in attribute 07h, the whole screen as window, cursor home.
  void reset(int rows, bool monochrome);

  int rows() const { return rows_; }
  bool monochrome() const { return monochrome_; }
  uint8_t video_mode() const { return monochrome_ ? mono_text_mode : colour_text_mode; }

  // The video BIOS as the door asks it. The byte at 0040:0087 has bit 3
  // clear when an EGA or VGA is the active display (an MDA has no such BIOS
  // and leaves the byte 0). Service 1130h (character-generator
  // information) answers the number of screen rows - 1, or does not answer
  // (false) without an EGA or VGA: that is a monochrome screen of 25 rows.
  // A colour screen of 25 rows is a VGA and answers 24.
  uint8_t bios_video_info() const;
  bool bios_font_info(uint8_t& rows_minus_one) const;

  // The text window in screen coordinates from 1. A window that does not
  // fit on the screen, or is empty, is ignored. The cursor stays where it
  // is, inside the new window or not.
  void set_window(int left, int top, int right, int bottom);
  int window_left() const { return left_ + 1; }
  int window_top() const { return top_ + 1; }
  int window_right() const { return right_ + 1; }
  int window_bottom() const { return bottom_ + 1; }

  // The cursor relative to the window, from 1. go_to leaves the cursor
  // where it is (and answers false) for a place outside the window.
  bool go_to(int x, int y);
  int cursor_x() const { return column_ - left_ + 1; }
  int cursor_y() const { return row_ - top_ + 1; }

  uint8_t attribute() const { return attribute_; }
  void set_attribute(uint8_t attribute) { attribute_ = attribute; }

  // Writes text at the cursor in the current attribute. CR, LF, BS and BEL
  // act as on a PC screen (CR to the window's left edge, LF one row down,
  // BS one column back without erasing, BEL rings); every other byte is a
  // character of the PC character set. Text wraps at the window's right
  // edge and scrolls the window at its bottom. A cursor left below the
  // window by a narrowed window scrolls it once and writes on its last row.
  void write(std::string_view text, video_write method);
  // Blanks in the current attribute; clear_window also homes the cursor.
  void clear_window();
  void clear_to_end_of_line();

  // The hardware cursor of page 0 (row and column from 0), as the BIOS
  // sets it. Set outside the screen it is parked: hidden, and it stays
  // hidden until text is written again (cursor moves alone do not bring it
  // back), so a blanked local display shows no cursor. Otherwise it follows
  // the text cursor.
  void set_hardware_cursor(int row, int column);
  int hardware_row() const { return hw_row_; }
  int hardware_column() const { return hw_column_; }
  bool hardware_cursor_shown() const { return !hw_parked_; }

  const screen_cell& cell(int row, int column) const { return row_cells(row)[column]; }
  // A row's 80 cells, side by side. Valid until the screen next scrolls or
  // is reset: scrolling moves rows, not cells.
  const screen_cell* row_cells(int row) const { return cells_.data() + row_at_[row] * screen_columns; }

  // Goes up with every change of cells, cursor or bell, so a drawing with
  // nothing to do finds out at once.
  uint64_t changes() const { return changes_; }
  // Times BEL was written.
  uint32_t bells() const { return bells_; }
  // The scrolls since the last call, and a fresh record.
  scroll_record take_scroll_record();

 private:
  void control(uint8_t ch);
  void teletype(uint8_t ch);
  void enter_window();
  void line_feed();
  void scroll_up();
  void fill(int row, int from_column, int to_column);
  screen_cell* line(int row) { return cells_.data() + row_at_[row] * screen_columns; }
  void cursor_moved();

  int rows_ = min_screen_rows;
  bool monochrome_ = false;
  int left_ = 0, top_ = 0, right_ = screen_columns - 1, bottom_ = min_screen_rows - 1;
  int row_ = 0, column_ = 0;
  int hw_row_ = 0, hw_column_ = 0;
  bool hw_parked_ = false;
  uint8_t attribute_ = 0x07;
  uint64_t changes_ = 0;
  uint32_t bells_ = 0;
  scroll_record scrolls_;
  // Rows are kept apart from their place on the screen: row_at_[r] is where
  // screen row r's cells are stored, so a scroll of the whole width turns the
  // indices of the window's rows instead of copying every cell.
  std::array<screen_cell, screen_columns * max_screen_rows> cells_{};
  std::array<uint8_t, max_screen_rows> row_at_{};
};

// The PC's own screen: what the local screen layer writes to and the local
// console shows. Sized and moded at start-up from TARVIK_SCREEN_ROWS and
// TARVIK_SCREEN_MODE (configure_pc_screen, posix.h); a test resets it.
text_screen& pc_screen();

}  // namespace platform
