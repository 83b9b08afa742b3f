// A small model of an xterm-like terminal for the tests of the tty drawing:
// it takes the bytes drawn and keeps what a terminal would then show, so a
// test compares that with the screen's cells. It knows only the sequences
// the drawing may send; anything else is recorded as not understood.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_screen.h"
#include "platform/tty_drawing.h"

namespace platform::testing_support {

// Colours are kept as the SGR numbers received, so 30 to 37 and 90 to 97 for the foreground.
// Equality covers bold too: bold left on from before makes every visible glyph differ from what
// colour_pen expects.
struct model_pen {
  int fg = 39;  // 39 and 49: the terminal's own colours
  int bg = 49;
  bool blink = false;
  bool underline = false;
  bool bold = false;  // never drawn; a terminal may have it on when taken
  friend bool operator==(const model_pen&, const model_pen&) = default;
};

struct model_cell {
  std::string glyph = " ";
  model_pen pen;
};

// feed() splits the bytes into text for put() and escape sequences for sequence(), both working on
// the same cursor, pen and scroll region. Faults do not stop it: they gather in not_understood,
// which shows_screen() looks at before comparing cells.
class terminal_model {
 public:
  terminal_model(int rows, int columns) : rows_(rows), columns_(columns) { clear(); }

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  // Zero-based and without a range check; the caller keeps within rows() and columns().
  const model_cell& at(int row, int column) const { return cells_[row * columns_ + column]; }

  // Zero-based, while the positions in escape sequences count from 1.
  int row = 0, column = 0;
  bool cursor_visible = true;
  bool alternate = false;
  bool autowrap = true;
  int bells = 0;
  int region_top = 0, region_bottom = -1;  // -1: the last row
  model_pen pen;
  std::vector<std::string> not_understood;

  // Cursor, pen and modes carry over between calls, but a sequence does not: one split across two
  // calls is recorded as cut off, and its rest is taken as text.
  void feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      auto c = static_cast<uint8_t>(bytes[i]);
      if (c == 0x1b) {
        i = sequence(bytes, i);
      } else if (c == '\a') {
        ++bells;
        ++i;
      } else if (c == '\r') {
        column = 0;
        ++i;
      } else if (c == '\n') {
        // A line feed keeps the column. Only on the region's bottom row does it scroll; below the
        // region it moves down and stops at the last row.
        if (row == bottom()) scroll_up(1);
        else if (row + 1 < rows_) ++row;
        ++i;
      } else if (c < 0x20 || c == 0x7f) {
        not_understood.push_back(std::string(1, static_cast<char>(c)));
        ++i;
      } else {
        // The lead byte gives the length of the UTF-8 character: 0xE2 means three bytes, which
        // together fill one cell.
        std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        put(std::string(bytes.substr(i, length)));
        i += length;
      }
    }
  }

 private:
  int bottom() const { return region_bottom < 0 ? rows_ - 1 : region_bottom; }

  // Blanks get the terminal's own background 49, not the pen's. No PC attribute maps to 49, so on
  // a colour screen shows_screen() accepts a cell only once it has been drawn or erased in a real
  // colour.
  void clear() { cells_.assign(static_cast<std::size_t>(rows_ * columns_), model_cell{}); }

  void put(std::string glyph) {
    if (row < 0 || row >= rows_ || column < 0 || column >= columns_) {
      not_understood.push_back("text outside the terminal");
      return;
    }
    cells_[row * columns_ + column] = model_cell{std::move(glyph), pen};
    // After the last column the cursor stays there. With autowrap on, filling that column is
    // already reported, since a real terminal would wrap at the next character.
    if (column + 1 < columns_) {
      ++column;
    } else if (autowrap) {
      not_understood.push_back("wrapped at the right edge");
    }
  }

  // Moves only the region's rows, at full width, and leaves the cursor alone. With region 0 to 22,
  // row 1 goes to row 0 and row 22 becomes blank; row 23 stays.
  void scroll_up(int n) {
    int top = region_top, last = bottom();
    for (int k = 0; k < n; ++k) {
      for (int r = top; r < last; ++r)
        for (int c = 0; c < columns_; ++c) cells_[r * columns_ + c] = cells_[(r + 1) * columns_ + c];
      for (int c = 0; c < columns_; ++c) cells_[last * columns_ + c] = model_cell{" ", model_pen{39, pen.bg}};
    }
  }

  void select_rendition(const std::vector<int>& params, bool empty) {
    if (empty) {
      pen = model_pen{};
      return;
    }
    // Parameters apply in order, so a 0 wipes what came before it in the same sequence and keeps
    // what follows.
    for (int p : params) {
      if (p == 0) pen = model_pen{};
      else if (p == 1) pen.bold = true;
      else if (p == 4) pen.underline = true;
      else if (p == 24) pen.underline = false;
      else if (p == 5) pen.blink = true;
      else if (p == 25) pen.blink = false;
      else if ((p >= 30 && p <= 37) || (p >= 90 && p <= 97) || p == 39) pen.fg = p;
      else if ((p >= 40 && p <= 47) || p == 49) pen.bg = p;
      else not_understood.push_back("SGR " + std::to_string(p));
    }
  }

  // Takes the index of the ESC and returns the index of the first byte not used. After an ESC
  // without a bracket that is the very next byte, which feed() then handles as ordinary input.
  std::size_t sequence(std::string_view bytes, std::size_t i) {
    if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
      not_understood.push_back("ESC without [");
      return i + 1;
    }
    std::size_t k = i + 2;
    bool private_mode = k < bytes.size() && bytes[k] == '?';
    if (private_mode) ++k;
    std::vector<int> params;
    int value = 0;
    bool digits = false, any = false;
    while (k < bytes.size() && ((bytes[k] >= '0' && bytes[k] <= '9') || bytes[k] == ';')) {
      any = true;
      if (bytes[k] == ';') {
        // An omitted number is stored as 0: "ESC[;5H" gives 0 and 5, which the H case turns into
        // row 0, column 4.
        params.push_back(digits ? value : 0);
        value = 0;
        digits = false;
      } else {
        value = value * 10 + (bytes[k] - '0');
        digits = true;
      }
      ++k;
    }
    if (any) params.push_back(digits ? value : 0);
    if (k >= bytes.size()) {
      not_understood.push_back("sequence cut off");
      return k;
    }
    char final_byte = bytes[k];
    // Zero and missing parameters both take the fallback, as terminals treat them for cursor moves
    // and counts.
    auto param = [&](std::size_t n, int fallback) {
      return n < params.size() && params[n] != 0 ? params[n] : fallback;
    };
    std::string text(bytes.substr(i, k + 1 - i));
    if (private_mode) {
      bool set = final_byte == 'h';
      if (final_byte != 'h' && final_byte != 'l') {
        not_understood.push_back(text);
      } else {
        for (int p : params) {
          // Entering the alternate screen clears the cells; leaving it only drops the flag, so the
          // last picture can still be examined.
          if (p == 1049) {
            alternate = set;
            if (set) clear();
          } else if (p == 7) {
            autowrap = set;
          } else if (p == 25) {
            cursor_visible = set;
          } else {
            not_understood.push_back(text);
          }
        }
      }
      return k + 1;
    }
    switch (final_byte) {
      case 'H':
        // A position outside is recorded but still stored, and put() then refuses text there.
        row = param(0, 1) - 1;
        column = param(1, 1) - 1;
        if (row >= rows_ || column >= columns_) not_understood.push_back("cursor outside: " + text);
        break;
      case 'C':
        column += param(0, 1);
        if (column >= columns_) not_understood.push_back("cursor outside: " + text);
        break;
      case 'm': select_rendition(params, !any); break;
      case 'J':
        if (param(0, 0) == 2) clear();
        else not_understood.push_back(text);
        break;
      case 'r':
        region_top = param(0, 1) - 1;
        // "ESC[1;23r" gives region 0 to 22; without a second number the region runs to the last
        // row. Either way the cursor goes home.
        region_bottom = any && params.size() > 1 ? param(1, rows_) - 1 : -1;
        row = column = 0;
        break;
      case 'S': scroll_up(param(0, 1)); break;
      // The cursor does not move and the count stops at the right edge: 5 from column 78 of 80
      // clears two cells.
      case 'X':
        // Erased cells take the background of the moment, nothing else, as
        // do the rows that scroll in.
        for (int n = param(0, 1), c = column; n > 0 && c < columns_; --n, ++c)
          cells_[row * columns_ + c] = model_cell{" ", model_pen{39, pen.bg, false, false, false}};
        break;
      default: not_understood.push_back(text);
    }
    return k + 1;
  }

  int rows_, columns_;
  std::vector<model_cell> cells_;
};

// A terminal as the drawing finds it after taking it.
inline terminal_model taken_terminal(int rows, int columns) {
  terminal_model t(rows, columns);
  t.feed(tty_drawing::take_sequence());
  return t;
}

// The terminal colours a PC attribute is drawn in (colour screens): the
// PC's colour bits are blue, green, red; the terminal's red, green, blue.
inline model_pen colour_pen(uint8_t attr) {
  // Swaps the red and blue bits. Attribute 0x1E is foreground 14, bright and index 6, so 90 + 3 =
  // 93, and background 1, so 40 + 4 = 44. Bit 7 is blink, which leaves three bits for the
  // background.
  static const int terminal_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  model_pen p;
  p.fg = ((attr & 8) ? 90 : 30) + terminal_colour[attr & 7];
  p.bg = 40 + terminal_colour[(attr >> 4) & 7];
  p.blink = (attr & 0x80) != 0;
  return p;
}

// Every cell the terminal shows against the screen (colour screens), with
// the terminal showing the screen's bottom rows when it is shorter.
inline ::testing::AssertionResult shows_screen(const terminal_model& t, const text_screen& s) {
  if (!t.not_understood.empty())
    return ::testing::AssertionFailure() << "not understood: " << t.not_understood.front();
  int shown_rows = std::min(t.rows(), s.rows());
  // A 24-row terminal on a 25-row screen gives offset 1: its top row is compared with the screen's
  // second row. Terminal rows and columns beyond the screen are not checked.
  int offset = s.rows() - shown_rows;
  int shown_columns = std::min(t.columns(), screen_columns);
  for (int r = 0; r < shown_rows; ++r) {
    for (int c = 0; c < shown_columns; ++c) {
      const screen_cell& cell = s.cell(r + offset, c);
      const model_cell& m = t.at(r, c);
      if (m.glyph != pc_glyph_utf8(cell.ch))
        return ::testing::AssertionFailure() << "row " << r << " column " << c << ": glyph '" << m.glyph
                                             << "' for character " << int(cell.ch);
      model_pen expected = colour_pen(cell.attr);
      // A blank shows only its background.
      bool blank = m.glyph == " ";
      // On a monochrome screen only the glyphs are compared.
      if (!s.monochrome() && (blank ? m.pen.bg != expected.bg : !(m.pen == expected)))
        return ::testing::AssertionFailure() << "row " << r << " column " << c << ": colours "
                                             << m.pen.fg << "/" << m.pen.bg << " for attribute "
                                             << int(cell.attr);
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace platform::testing_support
