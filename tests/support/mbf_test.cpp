#include <gtest/gtest.h>

#include <string>

#include "support/strings.h"

namespace support {
namespace {

struct single_case {
  uint8_t bytes[4];
  int32_t whole;
  const char* text;
};

TEST(Mbf, SingleToLongAndToText) {
  const single_case cases[] = {
      {{0x00, 0x00, 0x00, 0x81}, 1, "1"},
      {{0x00, 0x00, 0x80, 0x81}, -1, "-1"},
      {{0x00, 0x00, 0x00, 0x80}, 0, "1"},       // 0.5: halves round away from zero
      {{0x00, 0x00, 0x20, 0x82}, 2, "3"},       // 2.5
      {{0x00, 0x00, 0xA0, 0x82}, -2, "-3"},     // -2.5
      {{0xCD, 0xCC, 0x4C, 0x7F}, 0, "0"},       // 0.4
      {{0x00, 0x50, 0x1A, 0x8B}, 1234, "1235"}, // 1234.5
      {{0xFF, 0xFF, 0xFF, 0x00}, 0, "0"},       // exponent 0 is zero, whatever the rest
      {{0xFF, 0xFF, 0x7F, 0x9F}, 2147483520, "2147483520"},
      {{0x00, 0x00, 0x00, 0xA0}, 0, "2147483648"},  // 2^31: beyond the range
      {{0x00, 0x00, 0x80, 0xA0}, 0, "-214748364"},  // -2^31, text cut to 10
      {{0xEC, 0x78, 0x2D, 0xC3}, 0, "1000000020"},  // 1e20 as a single, cut to 10
      {{0xA3, 0x79, 0x6B, 0x9B}, 123456792, "123456792"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(mbf_single_to_long(c.bytes), c.whole);
    EXPECT_EQ(mbf_single_to_text(c.bytes).view(), c.text);
  }
}

struct double_case {
  uint8_t bytes[8];
  int32_t whole;
  const char* kbytes;
};

TEST(Mbf, DoubleToLongAndKbytes) {
  const double_case cases[] = {
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3B, 0x95}, 1536000, "1500k"},
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x81}, 1, "0k"},
      {{0x12, 0x34, 0x00, 0x00, 0x00, 0xC0, 0x7F, 0x8A}, 1023, "0k"},  // bytes 0 and 1 unused
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x8B}, -1536, "-1k"},
      {{0x00, 0x00, 0x00, 0xB8, 0xA2, 0x79, 0x6B, 0x9B}, 123456789, "120563k"},  // .75 dropped
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, 0, "0k"},
      // Beyond 2 GB: the long reads as the largest value, the kilobytes as
      // they are.
      {{0x00, 0x00, 0x00, 0x00, 0x5E, 0xD0, 0x32, 0xA0}, 2147483647, "2929687k"},
      {{0x00, 0x00, 0x00, 0x00, 0xF9, 0x02, 0x15, 0xA1}, 2147483647, "4882812k"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kbytes);
    EXPECT_EQ(mbf_double_to_long(c.bytes), c.whole);
    EXPECT_EQ(mbf_kbytes(c.bytes).view(), c.kbytes);
  }
}

TEST(Mbf, KbytesOfAHugeCountIsCutToEightCharacters) {
  // 2^100 bytes: far more digits than fit; the "k" is cut off with them.
  const uint8_t huge[8] = {0, 0, 0, 0, 0, 0, 0, 129 + 100};
  EXPECT_EQ(mbf_kbytes(huge).view(), "12379400");
  EXPECT_EQ(mbf_double_to_long(huge), INT32_MAX);
}

}  // namespace
}  // namespace support
