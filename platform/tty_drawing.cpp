#include "platform/tty_drawing.h"

#include <algorithm>
#include <array>

namespace platform {

namespace {

// The PC character set as Unicode code points. 00h and FFh are blanks on
// the PC (FFh as a no-break space); 20h-7Eh are ASCII.
constexpr char32_t pc_code_points[256] = {
    // 00h-1Fh: the glyphs the PC shows for the control range
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    // 20h-7Fh
    ' ', '!', '"', '#', '$', '%', '&', '\'', '(', ')', '*', '+', ',', '-', '.', '/',
    '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', ':', ';', '<', '=', '>', '?',
    '@', 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O',
    'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', '[', '\\', ']', '^', '_',
    '`', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o',
    'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z', '{', '|', '}', '~', 0x2302,
    // 80h-AFh: accented letters, currency, punctuation
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    // B0h-DFh: shades, box drawing, blocks
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // E0h-FFh: Greek letters and mathematics
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

struct utf8_glyph {
  char bytes[4] = {};
  uint8_t size = 0;
};

constexpr utf8_glyph encode(char32_t cp) {
  utf8_glyph g;
  if (cp < 0x80) {
    g.bytes[0] = static_cast<char>(cp);
    g.size = 1;
  } else if (cp < 0x800) {
    g.bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
    g.bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
    g.size = 2;
  } else {
    g.bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
    g.bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    g.bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
    g.size = 3;
  }
  return g;
}

constexpr std::array<utf8_glyph, 256> make_glyphs() {
  std::array<utf8_glyph, 256> table{};
  for (int i = 0; i < 256; ++i) table[i] = encode(pc_code_points[i]);
  return table;
}

constexpr std::array<utf8_glyph, 256> glyphs = make_glyphs();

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

std::string_view pc_glyph_utf8(uint8_t ch) { return {glyphs[ch].bytes, glyphs[ch].size}; }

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
        cost += glyphs[s.ch & 0xFF].size;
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
