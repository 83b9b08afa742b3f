/*
 * Checks the text helpers: case, trimming, searching, replacing and padding, then numbers to text
 * and text to numbers. Tables of inputs and expected results run through one loop, with the edge
 * values beside the ordinary ones. The tests of the environment switch and of the expert flag work
 * on program-wide state, the others on values of their own.
 */
#include "support/strings.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/doubles/fakes.h"
#include "support/host_data.h"

namespace support {
namespace {

struct text_case {
  std::string input;
  std::string expected;
};

TEST(TextHandling, ToUpperChangesOnlyTheLettersAToZ) {
  // The characters { and ` are the neighbours of z and a in ASCII, so a letter range one too wide
  // would show.
  counted_str<20> s = std::string_view("abz\x82\xe1 09{`AZ", 12);
  to_upper(s);
  EXPECT_EQ(s.view(), std::string_view("ABZ\x82\xe1 09{`AZ", 12));
}

TEST(TextHandling, TrimsRemoveEveryByteUpTo32) {
  // The length 8 keeps the embedded zero byte, where a plain literal would end. The byte \xff must
  // compare as unsigned: as a signed char it is below 32 and would be trimmed.
  const text_case right[] = {
      {"abc  ", "abc"},
      {std::string("abc\t\r\n\0 ", 8), "abc"},
      {"  abc", "  abc"},
      {" \t ", ""},
      {"a\x21", "a\x21"},  // 33 stays
      {"a\xff", "a\xff"},  // high bytes are characters
  };
  for (const auto& c : right) {
    counted_str<20> s(c.input);
    trim_right(s);
    EXPECT_EQ(s.view(), c.expected) << c.input;
  }
  counted_str<20> s = std::string_view("\t\r\n \x01xy ", 8);
  trim_left(s);
  EXPECT_EQ(s.view(), "xy ");
  s = "   ";
  trim_left(s);
  EXPECT_TRUE(s.empty());
}

TEST(TextHandling, CharPosIsOneBasedAndZeroWhenAbsent) {
  EXPECT_EQ(char_pos('a', "abca"), 1);
  EXPECT_EQ(char_pos('c', "abca"), 3);
  EXPECT_EQ(char_pos('x', "abca"), 0);
  EXPECT_EQ(char_pos('x', ""), 0);
}

TEST(TextHandling, ReplaceAllReplacesTenTimesFromTheStart) {
  struct replace_case {
    std::string text, search, replacement, expected;
  };
  const replace_case cases[] = {
      {"$X$", "$X$", "a$X$", "aaaaaaaaaa$X$"},  // the replacement is found again
      {"a-b-c", "-", "+", "a+b+c"},
      {"x", "y", "z", "x"},
      {"------------", "-", "", "--"},  // twelve dashes, ten removed
      {"abc", "", "Q", "abc"},           // an empty search finds nothing
      {"$FIRST$ and $FIRST$", "$FIRST$", "JOHN", "JOHN and JOHN"},
  };
  for (const auto& c : cases) {
    // The search starts over after each replacement, so the $X$ inside a$X$ is found again and ten
    // rounds put ten a's in front of it.
    counted_str<255> s(c.text);
    replace_all(s, c.search, c.replacement);
    EXPECT_EQ(s.view(), c.expected) << c.text << " / " << c.search;
  }
}

TEST(TextHandling, ReplaceAllCutsAtTheTextsCapacity) {
  counted_str<10> s = "@";
  // The text grows to 1234@, then to 12341234@ with 9 characters; the third round is cut at 10 and
  // loses the @, so nothing more is found.
  replace_all(s, "@", "1234@");
  EXPECT_EQ(s.view(), "1234123412");
}

TEST(TextHandling, PadToPadsCutsAndCapsAt80) {
  EXPECT_EQ(pad_to("ABC", 5).view(), "ABC  ");
  EXPECT_EQ(pad_to("ABC", 2).view(), "AB");
  // A width of 100 counts as 80, so 77 blanks follow the 3 letters.
  EXPECT_EQ(pad_to("ABC", 100).view(), "ABC" + std::string(77, ' '));
  EXPECT_EQ(pad_to(std::string(90, 'x'), 85).view(), std::string(80, 'x'));
  EXPECT_EQ(pad_to("ABC", 0).view(), "");
  EXPECT_EQ(pad_to("ABC", -3).view(), "");
  EXPECT_EQ(pad_to("", 3).view(), "   ");
}

TEST(TextHandling, BitsAny) {
  EXPECT_TRUE(bits_any(0x81, 0x01));
  EXPECT_FALSE(bits_any(0xF0, 0x0F));
  EXPECT_FALSE(bits_any(0, 0xFF));
}

TEST(TextHandling, EnvSwitchOnWantsTheValueOnInAnyCase) {
  platform::fake_environment env;
  platform::scoped_services use({.env = &env});
  const std::pair<const char*, bool> values[] = {
      {"ON", true}, {"on", true}, {"oN", true}, {"ON ", false}, {" ON", false},
      {"OFF", false}, {"", false}, {"ONE", false},
  };
  for (const auto& [value, on] : values) {
    env.variables["NO16550"] = value;
    EXPECT_EQ(env_switch_on("NO16550"), on) << '"' << value << '"';
  }
  // Now the variable is not set at all, unlike the empty value in the table.
  env.variables.clear();
  EXPECT_FALSE(env_switch_on("NO16550"));
}

TEST(TextHandling, EnvSwitchOnWithoutAnEnvironmentIsOff) {
  // The services are copied first and put back at the end, or the null environment would stay for
  // later tests.
  platform::services none = platform::active();
  platform::active().env = nullptr;
  EXPECT_FALSE(env_switch_on("NO16550"));
  platform::active() = none;
}

TEST(TextHandling, IsExpertReadsByte98OfTheUserRecord) {
  // The user record is shared by the whole program, so it is put back after the test. The index 98
  // counts from 0, and of the values tried only a capital Y means expert.
  user_rec saved = board.user;
  board.user.fill(0);
  EXPECT_FALSE(is_expert());
  board.user.bytes[98] = 'Y';
  EXPECT_TRUE(is_expert());
  board.user.bytes[98] = 'y';
  EXPECT_FALSE(is_expert());
  board.user.bytes[98] = 'N';
  EXPECT_FALSE(is_expert());
  board.user = saved;
}

TEST(NumbersToText, DecimalForms) {
  EXPECT_EQ(int_to_text(0).view(), "0");
  EXPECT_EQ(int_to_text(-32768).view(), "-32768");
  EXPECT_EQ(int_to_text(32767).view(), "32767");
  EXPECT_EQ(word_to_text(65535).view(), "65535");
  EXPECT_EQ(long_to_text(99999999).view(), "99999999");
  EXPECT_EQ(long_to_text(123456789).view(), "12345678");  // cut to 8
  EXPECT_EQ(long_to_text(-9999999).view(), "-9999999");
  // The cut keeps the leading characters and the sign counts as one, so 7 digits remain.
  EXPECT_EQ(long_to_text(-12345678).view(), "-1234567");
  EXPECT_EQ(long_to_text(INT32_MIN).view(), "-2147483");
}

TEST(NumbersToText, TwoDigitsAndHexWord) {
  EXPECT_EQ(two_digits(7).view(), "07");
  EXPECT_EQ(two_digits(1992).view(), "92");
  EXPECT_EQ(two_digits(101).view(), "01");
  EXPECT_EQ(two_digits(0).view(), "00");
  EXPECT_EQ(two_digits(-7).view(), "07");
  // The last two digits without the sign: 68, although 32768 itself does not fit a signed 16-bit
  // number.
  EXPECT_EQ(two_digits(-32768).view(), "68");
  EXPECT_EQ(hex_word(0).view(), "0000");
  EXPECT_EQ(hex_word(0xBEEF).view(), "BEEF");
  EXPECT_EQ(hex_word(0x0a1).view(), "00A1");
}

TEST(NumbersToText, GroupThousands) {
  const text_case cases[] = {
      {"1234567", "1,234,567"}, {"12345k", "12,345k"}, {"123", "123"},   {"-123", "-123"},
      {"-1234", "-1,234"},      {"1000", "1,000"},     {"100k", "100k"}, {"1000k", "1,000k"},
      {"-123456", "-123,456"},  {"", ""},              {"k", "k"},       {"-", "-"},
      {"2147483647", "2,147,483,647"},
  };
  // Digits are grouped from the last one, not from a closing k, and no comma follows the sign:
  // 12345k becomes 12,345k and -123 stays.
  for (const auto& c : cases) EXPECT_EQ(group_thousands(c.input).view(), c.expected) << c.input;
}

TEST(TextToNumbers, DigitsValueKeepsOnlyTheDigits) {
  const std::pair<std::string, int32_t> cases[] = {
      {"", 0},
      {"abc", 0},
      {"1,234", 1234},
      {"12:30", 1230},
      {"-5", 5},
      {"2147483647", 2147483647},
      {"2147483648", 0},  // beyond the 32-bit range
      {"99999999999999", 0},
      {"000000000000000042", 42},  // leading zeros do not overflow
      {"4 294 967 296", 0},
  };
  // A value past 2147483647 gives 0, not the largest value or a wrapped one.
  for (const auto& [text, value] : cases) EXPECT_EQ(digits_value(text), value) << text;
  // Only the first 128 characters count.
  EXPECT_EQ(digits_value(std::string(127, 'x') + "12"), 1);
}

TEST(TextToNumbers, IntAndWordKeepTheLow16Bits) {
  // 70000 - 65536 = 4464. The signed form reads the same 16 bits, so 65535 becomes -1 and 32768
  // becomes -32768.
  EXPECT_EQ(digits_word("70000"), 4464);
  EXPECT_EQ(digits_int("70000"), 4464);
  EXPECT_EQ(digits_word("65535"), 65535);
  EXPECT_EQ(digits_int("65535"), -1);
  EXPECT_EQ(digits_int("32768"), -32768);
  // The F is skipped like other letters, not read as a hex digit: 3 and 8 make 38.
  EXPECT_EQ(digits_word("COM 3F8"), 38);
  EXPECT_EQ(digits_word(""), 0);
}

}  // namespace
}  // namespace support
