#include "platform/tty_drawing.h"

#include <algorithm>

namespace platform {

namespace {

// PC colour bits (blue, green, red) to the terminal's colour order (red,
// green, blue); the table is its own inverse.
constexpr uint8_t pc_to_terminal[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void append_number(std::string& out, int n) {
  char digits[12];
  int k = 0;
  do {
    digits[k++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (k > 0) out += digits[--k];
}

int decimal_length(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

}  // namespace

tty_drawing::tty_drawing(text_screen& screen) : screen_(screen) { set_view(screen.rows(), screen_columns); }

void tty_drawing::set_view(int rows, int columns) {
  view_rows_ = std::max(rows, 1);
  view_columns_ = std::max(columns, 1);
  invalidate(true);
}

void tty_drawing::invalidate(bool clear_terminal) {
  if (clear_terminal) clear_pending_ = true;
  all_unknown_ = true;
  pen_known_ = false;
  cursor_row_ = cursor_column_ = -1;
  cursor_shown_ = -1;
}

std::string_view tty_drawing::take_sequence() { return "\x1b[?1049h\x1b[?7l\x1b[0m\x1b[H\x1b[2J"; }
std::string_view tty_drawing::give_back_sequence() { return "\x1b[0m\x1b[r\x1b[?7h\x1b[?25h\x1b[?1049l"; }
// A scroll region never outlives the frame that set it, and resetting one
// would move the cursor from where the program is to start.
std::string_view tty_drawing::lend_sequence() { return "\x1b[0m\x1b[?7h\x1b[?25h"; }

tty_drawing::pen tty_drawing::pen_of(uint8_t attr) const {
  pen p;
  p.blink = (attr & 0x80) != 0;
  int fg = attr & 7, bg = (attr >> 4) & 7;
  bool intense = (attr & 8) != 0;
  if (!screen_.monochrome()) {
    p.fg = static_cast<uint8_t>((intense ? 90 : 30) + pc_to_terminal[fg]);
    p.bg = static_cast<uint8_t>(40 + pc_to_terminal[bg]);
    return p;
  }
  // The monochrome adapter knows reverse (black on the bright background),
  // invisible (black on black), underline (foreground 1) and normal; the
  // intensity bit brightens the foreground.
  if (fg == 0 && bg == 7) {
    p.fg = intense ? 90 : 30;
    p.bg = 47;
  } else if (fg == 0 && bg == 0) {
    p.fg = 30;
    p.bg = 40;
  } else {
    p.fg = intense ? 97 : 37;
    p.bg = 40;
    p.underline = fg == 1;
  }
  return p;
}

void tty_drawing::set_pen(std::string& out, uint8_t attr) {
  pen p = pen_of(attr);
  if (pen_known_ && p == pen_) return;
  out += "\x1b[";
  if (!pen_known_) {
    out += '0';
    out += ';';
    append_number(out, p.fg);
    out += ';';
    append_number(out, p.bg);
    if (p.blink) out += ";5";
    if (p.underline) out += ";4";
  } else {
    bool first = true;
    auto part = [&](int code) {
      if (!first) out += ';';
      first = false;
      append_number(out, code);
    };
    if (p.fg != pen_.fg) part(p.fg);
    if (p.bg != pen_.bg) part(p.bg);
    if (p.blink != pen_.blink) part(p.blink ? 5 : 25);
    if (p.underline != pen_.underline) part(p.underline ? 4 : 24);
  }
  out += 'm';
  pen_ = p;
  pen_known_ = true;
}

void tty_drawing::move_to(std::string& out, int row, int column) {
  if (cursor_row_ == row && cursor_column_ == column) return;
  if (cursor_row_ == row && cursor_column_ >= 0 && column > cursor_column_) {
    int gap = column - cursor_column_;
    int forward_cost = gap == 1 ? 3 : 3 + decimal_length(gap);
    // A short gap of cells already shown in the current pen is cheaper to
    // write again than to step over.
    if (pen_known_ && gap <= forward_cost) {
      // Cells left of the one being drawn are up to date by now.
      int cost = 0;
      bool same = true;
      for (int c = cursor_column_; c < column && same; ++c) {
        const shown_cell& s = shown(row, c);
        same = s.ch != unknown && pen_of(s.attr) == pen_;
        cost += static_cast<int>(pc_glyph_utf8(static_cast<uint8_t>(s.ch)).size());
      }
      if (same && cost <= forward_cost) {
        for (int c = cursor_column_; c < column; ++c) out += pc_glyph_utf8(static_cast<uint8_t>(shown(row, c).ch));
        cursor_column_ = column;
        return;
      }
    }
    out += "\x1b[";
    if (gap > 1) append_number(out, gap);
    out += 'C';
  } else {
    out += "\x1b[";
    if (row > 0 || column > 0) append_number(out, row + 1);
    if (column > 0) {
      out += ';';
      append_number(out, column + 1);
    }
    out += 'H';
  }
  cursor_row_ = row;
  cursor_column_ = column;
}

void tty_drawing::put_cell(std::string& out, int row, int column, const screen_cell& cell) {
  move_to(out, row, column);
  set_pen(out, cell.attr);
  out += pc_glyph_utf8(cell.ch);
  shown(row, column) = shown_cell{cell.ch, cell.attr};
  // With autowrap off the cursor stays on the last column; it is not
  // relied on there.
  cursor_column_ = column + 1 < view_columns_ ? column + 1 : -1;
  if (cursor_column_ < 0) cursor_row_ = -1;
}

int tty_drawing::blank_run(const screen_cell* cells, int column, int end) const {
  const screen_cell& first = cells[column];
  // Erasing gives the background colour but no underline.
  if (first.ch != ' ' || pen_of(first.attr).underline) return 0;
  int k = column;
  while (k < end && cells[k] == first) ++k;
  return k - column;
}

void tty_drawing::erase_cells(std::string& out, int row, int column, int count, uint8_t attr) {
  move_to(out, row, column);
  set_pen(out, attr);
  out += "\x1b[";
  append_number(out, count);
  out += 'X';
  std::fill_n(&shown(row, column), count, shown_cell{' ', attr});
}

void tty_drawing::scroll_terminal(std::string& out, const scroll_record& s, int offset) {
  int shown_rows = std::min(view_rows_, screen_.rows());
  int top = std::max(s.top - offset, 0);
  int bottom = s.bottom - offset;
  // Only whole rows can scroll on the terminal, and a scroll by the whole
  // height is just a repaint.
  if (s.left != 0 || s.right != screen_columns - 1 || bottom < top || bottom >= shown_rows) return;
  int height = bottom - top + 1;
  if (s.count >= height) return;
  // The terminal fills the rows that scroll in with the background of the
  // moment: given the blanks' own, they need no drawing afterwards.
  bool filled = !s.fill_mixed && !pen_of(s.fill_attr).underline;
  if (filled) set_pen(out, s.fill_attr);
  bool whole_terminal = top == 0 && bottom == view_rows_ - 1;
  if (!whole_terminal) {
    out += "\x1b[";
    append_number(out, top + 1);
    out += ';';
    append_number(out, bottom + 1);
    out += 'r';
  }
  out += "\x1b[";
  if (s.count > 1) append_number(out, s.count);
  out += 'S';
  if (!whole_terminal) out += "\x1b[r";
  cursor_row_ = cursor_column_ = -1;

  int width = std::min(view_columns_, screen_columns);
  for (int row = top; row + s.count <= bottom; ++row)
    std::copy_n(&shown(row + s.count, 0), width, &shown(row, 0));
  shown_cell fill = filled ? shown_cell{' ', s.fill_attr} : shown_cell{};
  for (int row = bottom - s.count + 1; row <= bottom; ++row) std::fill_n(&shown(row, 0), width, fill);
}

void tty_drawing::draw(std::string& out) {
  bool bell_rang = screen_.bells() != drawn_bells_;
  if (!all_unknown_ && screen_.changes() == drawn_changes_ && !bell_rang) return;

  int shown_rows = std::min(view_rows_, screen_.rows());
  int shown_columns = std::min(view_columns_, screen_columns);
  int offset = screen_.rows() - shown_rows;
  std::size_t needed = static_cast<std::size_t>(view_rows_) * static_cast<std::size_t>(view_columns_);
  if (shown_.size() != needed || drawn_rows_ != screen_.rows()) {
    shown_.assign(needed, shown_cell{});
    drawn_rows_ = screen_.rows();
    invalidate(true);
  }

  scroll_record scrolls = screen_.take_scroll_record();
  if (clear_pending_) {
    out += "\x1b[0m\x1b[H\x1b[2J";
    clear_pending_ = false;
    pen_known_ = false;
    cursor_row_ = cursor_column_ = 0;
  }
  if (all_unknown_) {
    std::fill(shown_.begin(), shown_.end(), shown_cell{});
  } else if (scrolls.count > 0 && !scrolls.mixed) {
    scroll_terminal(out, scrolls, offset);
  }

  for (int row = 0; row < shown_rows; ++row) {
    const screen_cell* cells = screen_.row_cells(row + offset);
    for (int column = 0; column < shown_columns; ++column) {
      const shown_cell& s = shown(row, column);
      if (s.ch == cells[column].ch && s.attr == cells[column].attr) continue;
      int run = blank_run(cells, column, shown_columns);
      if (run >= min_erase_run) {
        erase_cells(out, row, column, run, cells[column].attr);
        column += run - 1;
      } else {
        put_cell(out, row, column, cells[column]);
      }
    }
  }
  all_unknown_ = false;

  if (bell_rang) out += '\a';

  int cursor_row = screen_.hardware_row() - offset;
  int cursor_column = screen_.hardware_column();
  bool show = screen_.hardware_cursor_shown() && cursor_row >= 0 && cursor_row < shown_rows &&
              cursor_column >= 0 && cursor_column < shown_columns;
  if (show) move_to(out, cursor_row, cursor_column);
  if (cursor_shown_ != (show ? 1 : 0)) out += show ? "\x1b[?25h" : "\x1b[?25l";
  cursor_shown_ = show ? 1 : 0;

  drawn_changes_ = screen_.changes();
  drawn_bells_ = screen_.bells();
}

}  // namespace platform
