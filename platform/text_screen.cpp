#include "platform/text_screen.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

constexpr uint8_t bell = 7, backspace = 8, line_feed_char = 10, carriage_return = 13;

constexpr uint32_t acting = 1u << bell | 1u << backspace | 1u << line_feed_char | 1u << carriage_return;

constexpr bool acts(uint8_t ch) { return ch <= carriage_return && ((acting >> ch) & 1u) != 0; }

// Bit 3 clear: the EGA or VGA is the active display; bits 5-6: 256 KB of
// video memory.
constexpr uint8_t ega_active_info = 0x60;

// Blanks cells four at a time, a word's worth of cells in one store, rather
// than a store per character and attribute.
void blank_cells(screen_cell* first, int count, screen_cell blank) {
  static_assert(sizeof(screen_cell) == 2);
  unsigned char four[8];
  for (int k = 0; k < 8; k += 2) {
    four[k] = blank.ch;
    four[k + 1] = blank.attr;
  }
  int k = 0;
  for (; k + 4 <= count; k += 4) std::memcpy(first + k, four, sizeof four);
  for (; k < count; ++k) first[k] = blank;
}

}  // namespace

text_screen::text_screen(int rows, bool monochrome) { reset(rows, monochrome); }

void text_screen::reset(int rows, bool monochrome) {
  if (rows < min_screen_rows || rows > max_screen_rows) rows = min_screen_rows;
  rows_ = rows;
  monochrome_ = monochrome;
  left_ = top_ = 0;
  right_ = screen_columns - 1;
  bottom_ = rows_ - 1;
  row_ = column_ = hw_row_ = hw_column_ = 0;
  hw_parked_ = false;
  attribute_ = 0x07;
  bells_ = 0;
  scrolls_ = scroll_record{};
  cells_.fill(screen_cell{});
  for (int row = 0; row < max_screen_rows; ++row) row_at_[row] = static_cast<uint8_t>(row);
  ++changes_;
}

uint8_t text_screen::bios_video_info() const {
  uint8_t answer = 0;
  return bios_font_info(answer) ? ega_active_info : 0;
}

bool text_screen::bios_font_info(uint8_t& rows_minus_one) const {
  if (monochrome_ && rows_ == min_screen_rows) return false;
  rows_minus_one = static_cast<uint8_t>(rows_ - 1);
  return true;
}

void text_screen::set_window(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > screen_columns || bottom > rows_ || left > right || top > bottom)
    return;
  left_ = left - 1;
  top_ = top - 1;
  right_ = right - 1;
  bottom_ = bottom - 1;
}

bool text_screen::go_to(int x, int y) {
  int column = left_ + x - 1;
  int row = top_ + y - 1;
  if (x < 1 || y < 1 || column > right_ || row > bottom_) return false;
  row_ = row;
  column_ = column;
  cursor_moved();
  return true;
}

void text_screen::cursor_moved() {
  if (!hw_parked_) {
    hw_row_ = row_;
    hw_column_ = column_;
  }
  ++changes_;
}

void text_screen::fill(int row, int from_column, int to_column) {
  blank_cells(line(row) + from_column, to_column - from_column + 1, screen_cell{' ', attribute_});
}

void text_screen::scroll_up() {
  if (left_ == 0 && right_ == screen_columns - 1) {
    // The top row's cells become the blank row that scrolls in at the bottom.
    std::rotate(row_at_.begin() + top_, row_at_.begin() + top_ + 1, row_at_.begin() + bottom_ + 1);
  } else {
    int width = right_ - left_ + 1;
    for (int row = top_; row < bottom_; ++row) std::copy_n(line(row + 1) + left_, width, line(row) + left_);
  }
  fill(bottom_, left_, right_);

  scroll_record& s = scrolls_;
  if (s.count == 0 && !s.mixed) {
    s.top = top_;
    s.bottom = bottom_;
    s.left = left_;
    s.right = right_;
    s.fill_attr = attribute_;
  } else if (s.top != top_ || s.bottom != bottom_ || s.left != left_ || s.right != right_) {
    s.mixed = true;
  }
  if (s.fill_attr != attribute_) s.fill_mixed = true;
  // Past the screen's height the count says "everything moved"; capping it
  // keeps a screen that nobody draws from counting for ever.
  if (s.count <= max_screen_rows) ++s.count;
}

scroll_record text_screen::take_scroll_record() {
  scroll_record taken = scrolls_;
  scrolls_ = scroll_record{};
  return taken;
}

void text_screen::line_feed() {
  if (row_ >= bottom_) {
    scroll_up();
    row_ = bottom_;
  } else {
    ++row_;
  }
}

// Where the next character goes: a cursor left outside a narrowed window
// comes back into it, as the PC's own write routine brings it back.
void text_screen::enter_window() {
  if (column_ < left_) column_ = left_;
  if (row_ < top_) row_ = top_;
  if (column_ > right_) {
    column_ = left_;
    line_feed();
  }
  if (row_ > bottom_) {
    scroll_up();
    row_ = bottom_;
  }
}

void text_screen::control(uint8_t ch) {
  switch (ch) {
    case carriage_return: column_ = left_; break;
    case line_feed_char: line_feed(); break;
    case backspace:
      if (column_ > left_) --column_;
      break;
    case bell: ++bells_; break;
    default: break;
  }
}

// The BIOS way: one character at a time, each placed at the cursor with the
// attribute and followed by a cursor move.
void text_screen::teletype(uint8_t ch) {
  if (acts(ch)) {
    control(ch);
  } else {
    enter_window();
    line(row_)[column_] = screen_cell{ch, attribute_};
    if (++column_ > right_) {
      column_ = left_;
      line_feed();
    }
  }
  hw_row_ = row_;
  hw_column_ = column_;
  hw_parked_ = false;
}

void text_screen::write(std::string_view text, video_write method) {
  if (text.empty()) return;
  if (method == video_write::bios) {
    for (char c : text) teletype(static_cast<uint8_t>(c));
    ++changes_;
    return;
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    if (acts(bytes[i])) {
      control(bytes[i++]);
      continue;
    }
    enter_window();
    // A run of plain characters up to the window's right edge goes into
    // video memory in one piece.
    const std::size_t limit = std::min(n, i + static_cast<std::size_t>(right_ - column_ + 1));
    const uint8_t attribute = attribute_;
    screen_cell* target = line(row_) + column_;
    std::size_t end = i;
    // Eight characters at a time while none of them is below 0Eh, the
    // range where the bytes that act lie: most text never comes near it.
    for (; end + 8 <= limit; end += 8, target += 8) {
      uint64_t eight;
      std::memcpy(&eight, bytes + end, sizeof eight);
      if (((eight - 0x0E0E0E0E0E0E0E0EULL) & ~eight & 0x8080808080808080ULL) != 0) break;
      for (int k = 0; k < 8; ++k) target[k] = screen_cell{bytes[end + k], attribute};
    }
    for (; end < limit && !acts(bytes[end]); ++end) *target++ = screen_cell{bytes[end], attribute};
    column_ += static_cast<int>(end - i);
    i = end;
    if (column_ > right_) {
      column_ = left_;
      line_feed();
    }
  }
  hw_row_ = row_;
  hw_column_ = column_;
  hw_parked_ = false;
  ++changes_;
}

void text_screen::clear_window() {
  for (int row = top_; row <= bottom_; ++row) fill(row, left_, right_);
  row_ = top_;
  column_ = left_;
  cursor_moved();
}

void text_screen::clear_to_end_of_line() {
  if (row_ < 0 || row_ >= rows_ || column_ > right_) return;
  fill(row_, std::max(column_, left_), right_);
  ++changes_;
}

void text_screen::set_hardware_cursor(int row, int column) {
  hw_row_ = row;
  hw_column_ = column;
  hw_parked_ = row < 0 || column < 0 || row >= rows_ || column >= screen_columns;
  ++changes_;
}

text_screen& pc_screen() {
  static text_screen& screen = *new text_screen;
  return screen;
}

}  // namespace platform
