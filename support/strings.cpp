// Text handling and the conversions between numbers and text.
#include "support/strings.h"

#include <charconv>
#include <string>

#include "platform/services.h"
#include "support/host_data.h"

namespace support {

namespace {

// The cast keeps bytes 128-255 above 32; as a signed char they would be negative and get trimmed
// as blanks.
bool is_blank_or_control(char c) { return static_cast<uint8_t>(c) <= 32; }

template <typename Number>
std::string decimal(Number value) {
  // Room for a 64-bit number with its sign (at most 20 characters), so to_chars cannot run out of
  // space and its error code needs no check.
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  return std::string(digits, end);
}

}  // namespace

// ---- text handling ----

void to_upper(counted_ref text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 'a' + 'A');
}

void trim_right(counted_ref text) {
  std::size_t n = text.size();
  while (n > 0 && is_blank_or_control(text[n - 1])) --n;
  text.truncate(n);
}

void trim_left(counted_ref text) {
  std::size_t n = 0;
  while (n < text.size() && is_blank_or_control(text[n])) ++n;
  text.erase(0, n);
}

uint16_t char_pos(char ch, std::string_view text) {
  std::size_t at = text.find(ch);
  return at == std::string_view::npos ? 0 : static_cast<uint16_t>(at + 1);
}

void replace_all(counted_ref text, std::string_view search, std::string_view replacement) {
  search = search.substr(0, 128);
  replacement = replacement.substr(0, 128);
  // An empty search text is found nowhere (it would otherwise be found at
  // the start every time).
  if (search.empty()) return;
  // Each round searches from the front again, so a replacement that contains the search text is
  // itself found: replacing "a" by "aa" in "a" gives eleven letters, if they fit. The limit is
  // what ends such a case.
  for (int round = 0; round < 10; ++round) {
    std::size_t at = text.view().find(search);
    if (at == std::string_view::npos) return;
    // The new text is built apart because the views point into text itself, which assign
    // overwrites.
    std::string joined(text.view().substr(0, at));
    joined.append(replacement);
    joined.append(text.view().substr(at + search.size()));
    text.assign(joined);
  }
}

// Exactly width columns come back: at width 5, "abc" gains two blanks and "abcdefg" is cut to
// "abcde". A width above 80 counts as 80, and zero or less gives an empty text.
counted_str<80> pad_to(std::string_view text, int16_t width) {
  if (width <= 0) return {};
  std::size_t columns = width > 80 ? 80 : static_cast<std::size_t>(width);
  std::string padded(text.substr(0, 80));
  if (padded.size() < columns) padded.append(columns - padded.size(), ' ');
  padded.resize(columns);
  return counted_str<80>(padded);
}

bool bits_any(uint8_t a, uint8_t b) { return (a & b) != 0; }

bool env_switch_on(std::string_view variable) {
  // Upper-casing the copy makes "on" and "On" count too; other values, such as "1" or "YES", leave
  // the switch off.
  counted_str<20> value(platform::environment_value(variable.substr(0, 20)));
  to_upper(value);
  return value == "ON";
}

bool is_expert() { return board.user.ch(usr::expert_mode) == 'Y'; }

// ---- numbers to text ----

counted_str<8> int_to_text(int16_t value) { return counted_str<8>(decimal(value)); }

counted_str<8> word_to_text(uint16_t value) { return counted_str<8>(decimal(value)); }

counted_str<8> long_to_text(int32_t value) { return counted_str<8>(decimal(value)); }

counted_str<2> two_digits(int16_t value) {
  // A negative number shows the digits of its size.
  int32_t n = value < 0 ? -int32_t{value} : value;
  // Only the last two digits remain: 7 gives "07", 123 gives "23". The 32-bit n is what lets
  // -32768 be negated.
  char digits[2] = {static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)};
  return counted_str<2>(std::string_view(digits, 2));
}

counted_str<4> hex_word(uint16_t value) {
  static const char hex[] = "0123456789ABCDEF";
  char digits[4];
  // The shifts run 12, 8, 4, 0, so the highest four bits come first and leading zeros stay: 47
  // gives "002F".
  for (int i = 0; i < 4; ++i) digits[i] = hex[(value >> (12 - 4 * i)) & 0xF];
  return counted_str<4>(std::string_view(digits, 4));
}

// A leading minus and a trailing k stay outside the grouping. For "-1234567k", first is 1 and end
// is 8: commas go in at 5 and then at 2, giving "-1,234,567k".
counted_str<128> group_thousands(std::string_view digits) {
  std::string text(digits);
  std::size_t first = !text.empty() && text.front() == '-' ? 1 : 0;
  std::size_t end = !text.empty() && text.back() == 'k' ? text.size() - 1 : text.size();
  if (end < first) end = first;
  // Commas go in from the right end of the digits, one before every group
  // of three that still has a digit in front of it.
  for (std::size_t at = end; at >= first + 4; at -= 3) text.insert(at - 3, 1, ',');
  return counted_str<128>(text);
}

// ---- text to numbers ----

int32_t digits_value(std::string_view text) {
  int64_t value = 0;
  bool any = false;
  for (char c : text.substr(0, 128)) {
    // Other characters are skipped wherever they stand, so "1,234" gives 1234 and "-5" gives 5.
    if (c < '0' || c > '9') continue;
    any = true;
    value = value * 10 + (c - '0');
    // Tested after each digit, so the 64-bit sum cannot overflow; 2147483648 already gives 0.
    if (value > INT32_MAX) return 0;
  }
  return any ? static_cast<int32_t>(value) : 0;
}

int16_t digits_int(std::string_view text) {
  // Keeps the low 16 bits and reads them as signed: "40000" gives -25536.
  return static_cast<int16_t>(static_cast<uint16_t>(digits_value(text) & 0xFFFF));
}

uint16_t digits_word(std::string_view text) {
  return static_cast<uint16_t>(digits_value(text) & 0xFFFF);
}

}  // namespace support
