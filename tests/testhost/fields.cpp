/*
 * Encodes and decodes single fields of a fixed-width record image held in a string. The type of
 * the value picks the overload and so the encoding. Writers end in put_bytes(), which grows the
 * image when needed, and readers go through byte_at(), which gives zero past the end. The MBF pair
 * converts between integers and eight-byte reals, and describe_differences() compares two images
 * with the help of a field table.
 */
#include "tests/testhost/fields.h"

#include <algorithm>
#include <cstdio>

#include "support/false_alarms.h"

namespace testhost {

host_flag host_flag::raw(std::string_view two_bytes) {
  host_flag f;
  // Cutting and then padding keeps the flag at exactly two bytes: "Y" becomes "Y" and a blank, and
  // an empty view becomes two blanks.
  f.bytes_.assign(two_bytes.substr(0, 2));
  f.bytes_.resize(2, ' ');
  return f;
}

namespace {

void put_bytes(std::string& image, std::size_t offset, std::string_view bytes) {
  // A gap opened by writing past the end is filled with zero bytes, not blanks: two bytes put at
  // offset 10 of an empty image make it 12 long.
  if (image.size() < offset + bytes.size()) image.resize(offset + bytes.size(), '\0');
  FALSE_ALARM_GCC_STRING_RESTRICT_BEGIN
  image.replace(offset, bytes.size(), bytes);
  FALSE_ALARM_GCC_STRING_RESTRICT_END
}

// The unsigned result keeps bytes from 0x80 up from being sign-extended when callers shift and
// combine them.
uint8_t byte_at(std::string_view image, std::size_t i) {
  return i < image.size() ? static_cast<uint8_t>(image[i]) : 0;
}

}  // namespace

void put_field(std::string& image, std::size_t offset, std::size_t width, const host_flag& v) {
  put_field(image, offset, width, std::string_view(v.bytes()));
}

void put_field(std::string& image, std::size_t offset, std::size_t width, char v) {
  put_field(image, offset, width, std::string_view(&v, 1));
}

void put_field(std::string& image, std::size_t offset, std::size_t width, std::string_view v) {
  std::string padded(v.substr(0, width));
  padded.resize(width, ' ');
  put_bytes(image, offset, padded);
}

void put_field(std::string& image, std::size_t offset, std::size_t width, uint16_t v) {
  // 0x1234 is stored as 34 12. A width of 1 keeps only the low byte, and a larger width still
  // writes just two.
  const char bytes[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
  put_bytes(image, offset, std::string_view(bytes, std::min<std::size_t>(width, 2)));
}

void put_field(std::string& image, std::size_t offset, std::size_t width, int16_t v) {
  put_field(image, offset, width, static_cast<uint16_t>(v));
}

void put_field(std::string& image, std::size_t offset, std::size_t width, uint8_t v) {
  const char c = static_cast<char>(v);
  put_bytes(image, offset, std::string_view(&c, std::min<std::size_t>(width, 1)));
}

void put_field(std::string& image, std::size_t offset, std::size_t width, int64_t v) {
  // A width below 8 cuts from the end, so the exponent in byte 7 is the first to go.
  put_bytes(image, offset, mbf_from_integer(v).substr(0, width));
}

void get_field(std::string_view image, std::size_t offset, std::size_t width, host_flag& v) {
  std::string two;
  for (std::size_t i = 0; i < width; ++i) two.push_back(static_cast<char>(byte_at(image, offset + i)));
  v = host_flag::raw(two);
}

void get_field(std::string_view image, std::size_t offset, std::size_t, char& v) {
  v = static_cast<char>(byte_at(image, offset));
}

void get_field(std::string_view image, std::size_t offset, std::size_t width, std::string& v) {
  v.clear();
  for (std::size_t i = 0; i < width; ++i) v.push_back(static_cast<char>(byte_at(image, offset + i)));
  while (!v.empty() && v.back() == ' ') v.pop_back();
}

void get_field(std::string_view image, std::size_t offset, std::size_t, uint16_t& v) {
  v = static_cast<uint16_t>(byte_at(image, offset) | (byte_at(image, offset + 1) << 8));
}

void get_field(std::string_view image, std::size_t offset, std::size_t width, int16_t& v) {
  uint16_t u = 0;
  get_field(image, offset, width, u);
  v = static_cast<int16_t>(u);
}

void get_field(std::string_view image, std::size_t offset, std::size_t, uint8_t& v) {
  v = byte_at(image, offset);
}

void get_field(std::string_view image, std::size_t offset, std::size_t, int64_t& v) {
  std::string eight;
  // Eight bytes are read whatever width the caller gives, because the exponent is the last of
  // them.
  for (std::size_t i = 0; i < 8; ++i) eight.push_back(static_cast<char>(byte_at(image, offset + i)));
  v = mbf_to_integer(eight);
}

std::string mbf_from_integer(int64_t value) {
  std::string out(8, '\0');
  // Zero has no leading one to normalise, so it is handled before the bit count.
  if (value == 0) return out;
  // The negation below is done in unsigned arithmetic, so even the most negative int64_t gets its
  // magnitude, 2^63, without overflow.
  const bool negative = value < 0;
  // Magnitudes beyond 2^56 do not arise for byte counts; they would lose
  // their low bits here exactly as in the host's own arithmetic.
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  int bits = 0;
  for (uint64_t m = magnitude; m != 0; m >>= 1) ++bits;
  // Normalise so the leading one sits in bit 55: the value is then
  // 0.1xxx (binary) times 2^bits.
  uint64_t mantissa = bits <= 56 ? magnitude << (56 - bits) : magnitude >> (bits - 56);
  // For 5, bits is 3 and the shift by 53 makes the top mantissa byte A0; clearing bit 55 leaves
  // 20, and the exponent byte becomes 131. For -5 the top byte is A0 again, now because of the
  // sign.
  mantissa &= ~(uint64_t{1} << 55);  // the hidden bit's place holds the sign
  if (negative) mantissa |= uint64_t{1} << 55;
  for (int i = 0; i < 7; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>((mantissa >> (8 * i)) & 0xFF);
  out[7] = static_cast<char>(128 + bits);
  return out;
}

int64_t mbf_to_integer(std::string_view eight_bytes) {
  const int exponent = byte_at(eight_bytes, 7);
  // An exponent of zero means the value zero, whatever the mantissa bytes hold.
  if (exponent == 0) return 0;
  uint64_t mantissa = 0;
  for (int i = 0; i < 7; ++i) mantissa |= uint64_t{byte_at(eight_bytes, static_cast<std::size_t>(i))} << (8 * i);
  const bool negative = (mantissa >> 55) & 1;
  // The sign must be read before this, since the hidden one goes back into the same bit.
  mantissa |= uint64_t{1} << 55;
  // value = mantissa * 2^(exponent - 128 - 56)
  const int shift = exponent - 128 - 56;
  uint64_t magnitude;
  // For the encoding of 5, the exponent 131 gives a shift of -53, which brings the mantissa back
  // down to 5.
  if (shift >= 0) {
    // The leading one is in bit 55, so a shift of 8 would reach bit 63, beyond int64_t; such
    // values become the largest int64_t.
    magnitude = shift >= 8 ? UINT64_MAX >> 1 : mantissa << shift;
  } else {
    // Shifting by 64 or more is undefined in C++, so tiny values are set to 0 directly. Fraction
    // bits drop off the magnitude before the sign is applied, so -2.5 gives -2.
    magnitude = -shift >= 64 ? 0 : mantissa >> -shift;
  }
  if (magnitude > static_cast<uint64_t>(INT64_MAX)) magnitude = static_cast<uint64_t>(INT64_MAX);
  return negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
}

std::string describe_differences(std::string_view expected, std::string_view actual,
                                 const field_info* table, std::size_t table_size) {
  std::string out;
  auto add = [&out](const std::string& what) { out += (out.empty() ? "" : ", ") + what; };
  const std::size_t size = std::max(expected.size(), actual.size());
  if (expected.size() != actual.size()) {
    add("length " + std::to_string(expected.size()) + " -> " + std::to_string(actual.size()));
  }
  // A position past the end of the shorter image counts as different, which lets a run of bytes
  // extend into the longer one's tail.
  auto differs = [&](std::size_t i) {
    return i >= expected.size() || i >= actual.size() || expected[i] != actual[i];
  };
  std::size_t i = 0;
  // Runs start only within the common length, so a mere extra tail is told by the length entry
  // alone. With no table, "abX" against "abYd" gives "length 3 -> 4, bytes 2-3".
  while (i < std::min(expected.size(), actual.size())) {
    if (!differs(i)) {
      ++i;
      continue;
    }
    const field_info* field = nullptr;
    for (std::size_t f = 0; f < table_size; ++f) {
      // There is no break, so where table entries overlap the last match names the byte.
      if (i >= table[f].offset && i < table[f].offset + table[f].width) field = &table[f];
    }
    if (field) {
      add(field->name);
      // Jumping past the whole field names it once, however many of its bytes differ.
      i = field->offset + field->width;
      continue;
    }
    std::size_t end = i;
    // A run stops just before a byte that belongs to a field, so that the next pass reports that
    // field by name.
    auto in_field = [&](std::size_t k) {
      for (std::size_t f = 0; f < table_size; ++f)
        if (k >= table[f].offset && k < table[f].offset + table[f].width) return true;
      return false;
    };
    while (end + 1 < size && differs(end + 1) && !in_field(end + 1)) ++end;
    add(end == i ? "byte " + std::to_string(i)
                 : "bytes " + std::to_string(i) + "-" + std::to_string(end));
    i = end + 1;
  }
  return out;
}

}  // namespace testhost
