// The host's MBF reals (Microsoft Binary Format, as its BASIC-era files
// keep byte counters): exponent in the last byte with a bias of 129, the
// sign in the top bit of the byte before it, an implied leading 1.
#include <cmath>
#include <cstdio>
#include <string>

#include "support/strings.h"

namespace support {

namespace {

double mbf_single_value(const uint8_t value[4]) {
  int exponent = value[3];
  if (exponent == 0) return 0.0;
  uint32_t mantissa = (uint32_t{value[2]} | 0x80u) << 16 | uint32_t{value[1]} << 8 | value[0];
  double magnitude = std::ldexp(static_cast<double>(mantissa), exponent - 129 - 23);
  return (value[2] & 0x80) ? -magnitude : magnitude;
}

// Only bytes 2 to 7: the two lowest mantissa bytes are not used.
double mbf_double_value(const uint8_t value[8]) {
  int exponent = value[7];
  if (exponent == 0) return 0.0;
  uint64_t mantissa = 0;
  for (int i = 6; i >= 2; --i) mantissa = mantissa << 8 | value[i];
  mantissa |= uint64_t{0x80} << 32;
  double magnitude = std::ldexp(static_cast<double>(mantissa), exponent - 129 - 39);
  return (value[6] & 0x80) ? -magnitude : magnitude;
}

}  // namespace

int32_t mbf_single_to_long(const uint8_t value[4]) {
  double whole = std::trunc(mbf_single_value(value));
  if (whole < -2147483646.0 || whole > 2147483647.0) return 0;
  return static_cast<int32_t>(whole);
}

counted_str<10> mbf_single_to_text(const uint8_t value[4]) {
  // Halves go away from zero; the figure is printed whole, however large.
  double rounded = std::round(mbf_single_value(value));
  if (rounded == 0) rounded = 0;  // no "-0"
  char text[64];
  std::snprintf(text, sizeof text, "%.0f", rounded);
  return counted_str<10>(std::string_view(text));
}

int32_t mbf_double_to_long(const uint8_t value[8]) {
  double whole = std::trunc(mbf_double_value(value));
  // A counter beyond the 32-bit range reads as the nearest value that fits:
  // a limit check on it then still sees a large count, not none.
  if (whole >= 2147483647.0) return INT32_MAX;
  if (whole <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(whole);
}

counted_str<8> mbf_kbytes(const uint8_t value[8]) {
  // Whole kilobytes of the full count, so that a counter beyond 2 GB shows
  // its own size; within the 32-bit range this is the 32-bit value div 1024.
  double kbytes = std::trunc(std::trunc(mbf_double_value(value)) / 1024.0);
  if (kbytes == 0) kbytes = 0;
  char text[64];
  std::snprintf(text, sizeof text, "%.0f", kbytes);
  counted_str<8> shown = std::string_view(text);
  shown += "k";
  return shown;
}

}  // namespace support
