// The PC character set (code page 437) and Unicode, both ways.
//
// Two forms of a PC character go out as UTF-8. On a screen every cell is a
// glyph: the control range shows as the PC shows it (a smiling face for
// 01h, a note for 0Dh). On a caller's line the control range and 7Fh are
// controls (CR, LF, BS, BEL, ESC) and go as they are; only 80h-FFh change.
// An escape sequence is seven-bit throughout, so it crosses the line form
// untouched without the encoder following it.
//
// What a caller types in UTF-8 comes back as PC bytes: a character the PC
// set has becomes its byte, one it lacks becomes '?', a broken or overlong
// sequence is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

// The Unicode code point of a PC character as the PC shows it; 00h is a
// blank, FFh the no-break space.
char32_t pc_code_point(uint8_t ch);

// The UTF-8 form of a character as the screen shows it: box drawing as box
// drawing, the control range as its glyphs, 00h and FFh as blanks. Never a
// control character of the terminal.
std::string_view pc_glyph_utf8(uint8_t ch);

// The PC byte (80h-FFh) of a code point at or above 80h, or -1 when the PC
// set lacks it. The glyphs of the control range and of 7Fh are not taken
// back: on a line those bytes are controls, and a caller typing a note must
// not press Enter.
int pc_byte_of(char32_t code_point);

// The line form of n PC bytes: 00h-7Fh as they are, 80h-FFh as UTF-8 (two
// or three bytes each). `out` needs room for 3 * n bytes; returns how many
// it got.
std::size_t pc_to_utf8_line(const uint8_t* in, std::size_t n, char* out);
inline constexpr std::size_t utf8_line_max_growth = 3;

// Folds the caller's UTF-8 to PC bytes, one received byte at a time; a
// character split between two reads is put together across them.
class utf8_to_pc {
 public:
  static constexpr int nothing = -1;
  // The PC byte of the character this byte completes, or `nothing` (the
  // middle of a sequence, or a byte of a broken one).
  int take(uint8_t b);
  // A sequence cut by something that is not part of it (a break on the
  // line) is dropped.
  void reset() { pending_ = 0; }

 private:
  char32_t code_point_ = 0;
  char32_t smallest_ = 0;  // below it the sequence was overlong
  uint8_t pending_ = 0;    // continuation bytes still to come
};

}  // namespace platform
