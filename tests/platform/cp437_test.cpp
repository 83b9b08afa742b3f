/*
 * Checks the mapping between the PC character set and UTF-8: the glyph drawn for a byte, the block
 * conversion of outgoing bytes, and the byte-by-byte decoder that folds typed UTF-8 back. Two
 * helpers wrap the converters as string functions, so a case is a pair of strings and a round trip
 * is one call inside the other. Glyphs and line bytes part ways below 0x80: 0x0D has a glyph, yet
 * on the line it stays a carriage return. The decoder holds state between bytes, so broken and
 * interrupted sequences get cases of their own.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace platform {
namespace {

// The code point of a UTF-8 text holding exactly one, or -1.
long single_code_point(std::string_view s) {
  if (s.empty()) return -1;
  auto b = [&](std::size_t i) { return static_cast<uint8_t>(s[i]); };
  // The lead byte gives the length: 0xE2 & 0xF0 is 0xE0, so "─" has three bytes. A continuation
  // byte or a four-byte lead gives 0 and is refused.
  std::size_t length = b(0) < 0x80 ? 1 : (b(0) & 0xE0) == 0xC0 ? 2 : (b(0) & 0xF0) == 0xE0 ? 3 : 0;
  if (length == 0 || s.size() != length) return -1;
  // Drops the length bits of the lead; each later byte then adds six bits. For "é", C3 A9: 0x03,
  // then 0x03 << 6 | 0x29 = 0xE9.
  long cp = length == 1 ? b(0) : length == 2 ? (b(0) & 0x1F) : (b(0) & 0x0F);
  for (std::size_t i = 1; i < length; ++i) {
    if ((b(i) & 0xC0) != 0x80) return -1;
    cp = cp << 6 | (b(i) & 0x3F);
  }
  // Indexed by length: the smallest code point that needs that many bytes. C0 80 decodes to 0,
  // below 0x80, so the overlong form is refused.
  long smallest[] = {0, 0, 0x80, 0x800};
  return cp < smallest[length] ? -1 : cp;
}

TEST(PcGlyphs, EveryCharacterIsOnePrintableCodePointOfItsOwn) {
  std::set<long> seen;
  for (int ch = 0; ch < 256; ++ch) {
    long cp = single_code_point(pc_glyph_utf8(static_cast<uint8_t>(ch)));
    ASSERT_GE(cp, 0) << ch;
    EXPECT_FALSE(cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) << "a terminal control for " << ch;
    // Byte 0 is drawn as a space, the same as 0x20, so it would count as a duplicate. 0xFF is
    // U+00A0, a code point of its own.
    if (ch != 0) {
      EXPECT_TRUE(seen.insert(cp).second) << "two characters look alike: " << ch;
    }
  }
  EXPECT_EQ(pc_glyph_utf8(0), " ");
}

TEST(PcGlyphs, BoxDrawingAndTheControlRangeAsThePcShowsThem) {
  struct glyph_case {
    uint8_t ch;
    const char* utf8;
  } cases[] = {
      {0xC9, "╔"}, {0xCD, "═"}, {0xBB, "╗"}, {0xBA, "║"}, {0xC8, "╚"}, {0xBC, "╝"},
      {0xDA, "┌"}, {0xC4, "─"}, {0xBF, "┐"}, {0xB3, "│"}, {0xC0, "└"}, {0xD9, "┘"},
      {0xC5, "┼"}, {0xCE, "╬"}, {0xB0, "░"}, {0xB1, "▒"}, {0xB2, "▓"}, {0xDB, "█"},
      {0xDC, "▄"}, {0xDF, "▀"}, {0x01, "☺"}, {0x03, "♥"}, {0x0D, "♪"}, {0x18, "↑"},
      {0x19, "↓"}, {0x1B, "←"}, {0x7F, "⌂"}, {0x82, "é"}, {0x9C, "£"}, {0xE1, "ß"},
      {0xE3, "π"}, {0xF8, "°"}, {0xFE, "■"}, {0xFF, "\u00a0"}, {'A', "A"}, {'~', "~"},
  };
  for (const auto& c : cases) EXPECT_EQ(pc_glyph_utf8(c.ch), c.utf8) << int(c.ch);
}

// ---- the caller's line ----

std::string line_form(std::string_view pc) {
  // The converter is given no output size, so the buffer must hold the worst case before the call.
  // The length it returns then trims the rest.
  std::string out(pc.size() * utf8_line_max_growth, '\0');
  out.resize(pc_to_utf8_line(reinterpret_cast<const uint8_t*>(pc.data()), pc.size(), out.data()));
  return out;
}

// What the door receives for the caller's bytes, fed in pieces at the
// given cuts (so a character can be split between reads).
std::string folded(std::string_view utf8, std::initializer_list<std::size_t> cuts = {}) {
  // One decoder serves all the pieces, so a character begun in one can end in the next. Cuts are
  // end positions in ascending order; a smaller one after a larger would feed bytes twice.
  utf8_to_pc decoder;
  std::string pc;
  std::size_t from = 0;
  auto feed = [&](std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      int b = decoder.take(static_cast<uint8_t>(utf8[i]));
      // An int result leaves room for a "nothing yet" that differs from all 256 byte values, NUL
      // included.
      if (b != utf8_to_pc::nothing) pc.push_back(static_cast<char>(b));
    }
    from = to;
  };
  for (std::size_t cut : cuts) feed(cut);
  feed(utf8.size());
  return pc;
}

TEST(Cp437Line, EveryByteGoesOutAndComesBackAsItself) {
  for (int ch = 0; ch < 256; ++ch) {
    const std::string pc(1, static_cast<char>(ch));
    const std::string utf8 = line_form(pc);
    if (ch < 0x80) {
      EXPECT_EQ(utf8, pc) << "a control or ASCII byte changed: " << ch;
    } else {
      // The character the PC shows, as the screen would show it.
      EXPECT_EQ(single_code_point(utf8), static_cast<long>(pc_code_point(static_cast<uint8_t>(ch)))) << ch;
      EXPECT_EQ(utf8, pc_glyph_utf8(static_cast<uint8_t>(ch))) << ch;
      EXPECT_EQ(pc_byte_of(pc_code_point(static_cast<uint8_t>(ch))), ch);
    }
    EXPECT_EQ(folded(utf8), pc) << ch;
    // Split after its first byte, it still comes back whole.
    if (utf8.size() > 1) {
      EXPECT_EQ(folded(utf8, {1}), pc) << ch;
    }
  }
  // Every character at once, in one block.
  std::string all;
  for (int ch = 0; ch < 256; ++ch) all.push_back(static_cast<char>(ch));
  // In one block the characters have neighbours, so state left over from one would show up as
  // damage to the next.
  EXPECT_EQ(folded(line_form(all)), all);
}

TEST(Cp437Line, ControlsAndEscapeSequencesPassUntouched) {
  // Some literals are split, as in "\x1b" "7", because a hex escape takes every hex digit that
  // follows and would read \x1b7 as one number.
  struct {
    const char* what;
    // A std::string carries its length; the NUL row would end after "a" as a plain C string.
    std::string pc;
    std::string utf8;
  } cases[] = {
      {"line controls", "\r\n\b\a\t\f\x7F", "\r\n\b\a\t\f\x7F"},
      {"a colour and a box", "\x1b[0;1;31m\xC9\xCD\xBB\x1b[0m", "\x1b[0;1;31m╔═╗\x1b[0m"},
      {"cursor moves around a rule", "\x1b[2J\x1b[10;20H\xC4\xC4\x1b[K\x1b" "7\x1b" "8",
       "\x1b[2J\x1b[10;20H──\x1b[K\x1b" "7\x1b" "8"},
      {"a high byte right after ESC is a character", "\x1b\x82", "\x1bé"},
      {"shades, blocks, letters", "\xB0\xB1\xB2\xDB \x82t\x82 \x9C" "5 \xE3r\xFD",
       "░▒▓█ été £5 πr²"},
      {"0FFh is the no-break space, never IAC", "[\xFF]", "[\u00a0]"},
      {"NUL stays NUL", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(line_form(c.pc), c.utf8) << c.what;
}

// Two outcomes are kept apart: a well-formed character the set lacks becomes one '?', a malformed
// sequence becomes nothing. The byte that breaks a sequence off is still decoded afresh, so E2 94
// C3 A9 gives 0x82. "♪" must not fold to its glyph's byte 0x0D, or the door would see an Enter
// nobody pressed.
TEST(Cp437Line, TypedUtf8FoldsToThePcSet) {
  struct {
    const char* what;
    std::string utf8;
    std::string pc;
  } cases[] = {
      {"ASCII and controls as they are", "Hi!\r\x1b[A\x08\x7F", "Hi!\r\x1b[A\x08\x7F"},
      {"letters the PC set has", "é à ü Ñ ß £ ½", "\x82 \x85 \x81 \xA5 \xE1 \x9C \xAB"},
      {"box drawing typed back", "┌─┐", "\xDA\xC4\xBF"},
      {"the no-break space", "\u00a0", "\xFF"},
      {"characters it lacks", "€ ā 😀 ✓", "? ? ? ?"},
      {"control glyphs are not controls on a line", "♪☺⌂◘", "????"},
      {"a C1 control", "\xC2\x85", "?"},
      {"a stray continuation byte", "a\xA9" "b", "ab"},
      {"a lead cut short by ASCII", "\xC3" "A", "A"},
      {"a lead cut short by another lead", "\xE2\x94\xC3\xA9", "\x82"},
      {"overlong NUL and overlong é", "\xC0\x80\xE0\x83\xA9x", "x"},
      {"overlong slash in four bytes", "\xF0\x80\x80\xAF" "y", "y"},
      {"a surrogate", "\xED\xA0\x80z", "z"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80" "z", "z"},
      {"bytes that begin nothing", "\xF5\x80\xFE\xFF" "z", "z"},
      {"Latin-1 from a client that is not UTF-8", "caf\xE9!", "caf!"},
      {"an unfinished character at the end", "ok\xE2\x94", "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(folded(c.utf8), c.pc) << c.what;
}

TEST(Cp437Line, ASequenceSplitAcrossReadsAtEveryPoint) {
  const std::string utf8 = "é─😀x";  // two, three and four bytes, then ASCII
  // Equal cuts, and cuts at 0 or at the end, make empty pieces, which must change nothing.
  for (std::size_t cut = 0; cut <= utf8.size(); ++cut)
    for (std::size_t second = cut; second <= utf8.size(); ++second)
      EXPECT_EQ(folded(utf8, {cut, second}), "\x82\xC4?x") << cut << " " << second;

  utf8_to_pc decoder;
  EXPECT_EQ(decoder.take(0xC3), utf8_to_pc::nothing);
  // Without the reset, A9 would complete C3 A9 and come out as 0x82. After it, A9 is a stray
  // continuation byte and is dropped.
  decoder.reset();  // a break on the line in the middle of it
  EXPECT_EQ(decoder.take(0xA9), utf8_to_pc::nothing);
  EXPECT_EQ(decoder.take('a'), 'a');
}

}  // namespace
}  // namespace platform
