// The virtual text screen drawn on a terminal: the bytes that bring a
// terminal (an xterm-like one, as every terminal emulator and multiplexer
// is) up to date with the screen's cells, changed cells only.
//
// The terminal is taken with autowrap off, so that writing the last column
// of the last row cannot scroll it. Colours: the 16 foreground colours of
// the PC as the 8 normal and 8 bright terminal colours, the 8 backgrounds
// as the normal ones, the blink bit as blink. A monochrome screen is drawn
// as the monochrome adapter shows its attributes: normal, bright,
// underlined, reverse and invisible.
//
// Runs of blanks are erased (ECH) rather than written: terminals erase with
// the background colour of the moment, as every terminal emulator now in
// use does.
//
// Nothing here writes: draw() appends bytes to a string and the tty console
// sends them in one write.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"  // pc_glyph_utf8
#include "platform/text_screen.h"

namespace platform {

class tty_drawing {
 public:
  explicit tty_drawing(text_screen& screen);

  // The terminal's size. A terminal with fewer rows than the screen shows
  // its bottom rows (the status rows and the text that last scrolled in);
  // one narrower than 80 columns shows the left part. Invalidates.
  void set_view(int rows, int columns);
  int view_rows() const { return view_rows_; }
  int view_columns() const { return view_columns_; }

  // What the terminal shows is unknown (at the start, after a resize or
  // after another program used it): the next draw repaints every cell,
  // clearing the terminal first when asked.
  void invalidate(bool clear_terminal);

  // Appends what brings the terminal up to date with the screen: changed
  // cells, the cursor, a bell that rang. Nothing when nothing changed.
  void draw(std::string& out);

  // Taking the terminal: alternate screen, autowrap off, attributes reset.
  static std::string_view take_sequence();
  // Giving it back as it was: attributes reset, scroll region reset,
  // autowrap on, cursor shown, alternate screen off.
  static std::string_view give_back_sequence();
  // Before another program runs on the terminal (the sysop's shell): the
  // same without leaving the alternate screen, so the program runs on
  // the door's screen, at its cursor, as on a PC.
  static std::string_view lend_sequence();

 private:
  // The terminal's rendition of an attribute.
  struct pen {
    uint8_t fg = 0;   // SGR colour code (30-37, 90-97)
    uint8_t bg = 0;   // 40-47
    bool blink = false;
    bool underline = false;
    friend bool operator==(const pen&, const pen&) = default;
  };
  struct shown_cell {
    uint16_t ch = unknown;  // unknown: the terminal's cell is not known
    uint8_t attr = 0;
  };
  static constexpr uint16_t unknown = 0xFFFF;

  pen pen_of(uint8_t attr) const;
  void set_pen(std::string& out, uint8_t attr);
  void move_to(std::string& out, int row, int column);
  void scroll_terminal(std::string& out, const scroll_record& s, int offset);
  void put_cell(std::string& out, int row, int column, const screen_cell& cell);
  // Blanks in one attribute from column on (0 when that is not a blank
  // that erasing can draw); a run of them is erased in one sequence.
  int blank_run(const screen_cell* cells, int column, int end) const;
  void erase_cells(std::string& out, int row, int column, int count, uint8_t attr);
  static constexpr int min_erase_run = 5;
  shown_cell& shown(int row, int column) { return shown_[row * view_columns_ + column]; }

  text_screen& screen_;
  int view_rows_ = min_screen_rows;
  int view_columns_ = screen_columns;
  std::vector<shown_cell> shown_;
  bool clear_pending_ = true;
  bool all_unknown_ = true;
  bool pen_known_ = false;
  pen pen_;
  int cursor_row_ = -1;  // the terminal's cursor; -1 unknown
  int cursor_column_ = -1;
  int cursor_shown_ = -1;  // -1 unknown, 0 hidden, 1 shown
  int drawn_rows_ = 0;  // the screen's height when last drawn
  uint64_t drawn_changes_ = 0;
  uint32_t drawn_bells_ = 0;
};

}  // namespace platform
