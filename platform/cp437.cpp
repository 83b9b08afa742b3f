/*
 * Converts between PC bytes and Unicode with tables built at compile time from one list of 256
 * code points. glyphs holds the UTF-8 form of each byte and serves both the screen and the line
 * output. upper_half holds 80h-FFh sorted by code point, so pc_byte_of can search it.
 * utf8_to_pc::take works the other way, one byte at a time, keeping an unfinished character in its
 * members between calls and looking up the finished one with pc_byte_of.
 */
#include "platform/cp437.h"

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

// Three bytes are enough because every code point in the table is below 10000h. There is no
// terminator, so size must go along with bytes.
struct utf8_form {
  char bytes[3] = {};
  uint8_t size = 0;
};

// Picks the shortest form by range: 2588h (the full block) becomes E2 96 88. There is no four-byte
// form, so a code point of 10000h or more must not be passed.
constexpr utf8_form encode(char32_t cp) {
  utf8_form g;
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

constexpr std::array<utf8_form, 256> make_glyphs() {
  std::array<utf8_form, 256> table{};
  for (int i = 0; i < 256; ++i) table[i] = encode(pc_code_points[i]);
  return table;
}

constexpr std::array<utf8_form, 256> glyphs = make_glyphs();

// The upper half by code point, for the way back.
struct upper_char {
  char32_t code_point;
  uint8_t pc;
};

// Each entry carries its PC byte through the sort, so the pairing survives: FFh, whose code point
// 00A0h is the lowest, ends up first.
constexpr std::array<upper_char, 128> make_upper_half() {
  std::array<upper_char, 128> table{};
  for (int i = 0; i < 128; ++i) table[i] = {pc_code_points[0x80 + i], static_cast<uint8_t>(0x80 + i)};
  // Insertion sort: it runs once, at compile time.
  for (std::size_t i = 1; i < table.size(); ++i)
    for (std::size_t j = i; j > 0 && table[j].code_point < table[j - 1].code_point; --j) {
      upper_char t = table[j];
      table[j] = table[j - 1];
      table[j - 1] = t;
    }
  return table;
}

constexpr std::array<upper_char, 128> upper_half = make_upper_half();

}  // namespace

char32_t pc_code_point(uint8_t ch) { return pc_code_points[ch]; }

// The view points into the static table, so it stays valid for the whole run.
std::string_view pc_glyph_utf8(uint8_t ch) { return {glyphs[ch].bytes, glyphs[ch].size}; }

int pc_byte_of(char32_t code_point) {
  // Finds the first entry not below code_point. low ends at size() when the code point is above
  // every entry, so the bound is tested before the entry is read.
  std::size_t low = 0, high = upper_half.size();
  while (low < high) {
    std::size_t mid = (low + high) / 2;
    if (upper_half[mid].code_point < code_point)
      low = mid + 1;
    else
      high = mid;
  }
  if (low < upper_half.size() && upper_half[low].code_point == code_point) return upper_half[low].pc;
  return -1;
}

std::size_t pc_to_utf8_line(const uint8_t* in, std::size_t n, char* out) {
  char* at = out;
  for (std::size_t i = 0; i < n; ++i) {
    uint8_t b = in[i];
    if (b < 0x80) {
      *at++ = static_cast<char>(b);
      continue;
    }
    const utf8_form& g = glyphs[b];
    // All three bytes are copied whatever the size, and the next character overwrites the surplus.
    // This is why out needs 3 * n bytes even when the returned count is smaller.
    at[0] = g.bytes[0];
    at[1] = g.bytes[1];
    at[2] = g.bytes[2];
    at += g.size;
  }
  return static_cast<std::size_t>(at - out);
}

int utf8_to_pc::take(uint8_t b) {
  if (b < 0x80) {
    // A seven-bit byte ends an unfinished character, which is lost, but is itself delivered.
    pending_ = 0;
    return b;
  }
  if (b < 0xC0) {
    if (pending_ == 0) return nothing;  // no character begun: a stray byte
    // Each continuation byte adds six bits: C3 A9 gives 3, then 3 * 64 + 29h = E9h, which is PC
    // byte 82h.
    code_point_ = code_point_ << 6 | (b & 0x3F);
    if (--pending_ != 0) return nothing;
    // Without the lower bound, C0 8D would decode to 0Dh and act as Enter. Surrogates and values
    // above 10FFFFh are dropped too.
    bool well_formed = code_point_ >= smallest_ && code_point_ <= 0x10FFFF &&
                       !(code_point_ >= 0xD800 && code_point_ <= 0xDFFF);
    if (!well_formed) return nothing;
    int pc = pc_byte_of(code_point_);
    // pc_byte_of's -1 equals nothing, so a character the PC set lacks has to be turned into '?'
    // here or it would vanish silently.
    return pc < 0 ? '?' : pc;
  }
  // A lead byte; a character still unfinished is broken and goes.
  if (b < 0xE0) {
    code_point_ = b & 0x1F;
    pending_ = 1;
    smallest_ = 0x80;
  } else if (b < 0xF0) {
    code_point_ = b & 0x0F;
    pending_ = 2;
    smallest_ = 0x800;
  } else if (b < 0xF5) {
    code_point_ = b & 0x07;
    pending_ = 3;
    smallest_ = 0x10000;
  } else {
    // With nothing pending, the continuation bytes that follow are dropped as strays.
    pending_ = 0;  // F5h-FFh begin nothing
  }
  return nothing;
}

}  // namespace platform
