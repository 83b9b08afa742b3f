/*
 * Checks that counted_str holds to its capacity and its closing zero byte while it is assigned,
 * appended to, edited and written through a reference.
 */
#include "support/counted_str.h"

#include <gtest/gtest.h>

using support::counted_str;

TEST(CountedStr, AssignmentAndAppendCutAtTheCapacity) {
  counted_str<5> s = "abcdefg";
  EXPECT_EQ(s.view(), "abcde");
  s = "ab";
  s.append("cdefg");
  EXPECT_EQ(s.view(), "abcde");
  EXPECT_FALSE(s.push_back('x'));
  counted_str<3> t = s;  // between capacities
  EXPECT_EQ(t.view(), "abc");
}

TEST(CountedStr, TheByteAfterTheTextIsAlwaysZero) {
  counted_str<10> s = "word";
  EXPECT_EQ(s.data()[4], '\0');
  s.pop_back();
  EXPECT_EQ(s.data()[3], '\0');
  s.erase(0, 1);
  EXPECT_EQ(s.view(), "or");
  EXPECT_EQ(s.data()[2], '\0');
}

TEST(CountedStr, InsertAndEraseKeepTheLimit) {
  counted_str<6> s = "abcdef";
  // The insert would make abXYcdef, eight characters; the limit of six drops the last two.
  s.insert(2, "XY");
  EXPECT_EQ(s.view(), "abXYcd");
  s.erase(1, 100);
  EXPECT_EQ(s.view(), "a");
  s.erase(5);  // beyond the end: nothing
  EXPECT_EQ(s.view(), "a");
}

TEST(CountedStr, HoldsEveryByteValue) {
  counted_str<4> s;
  s.push_back('\0');
  s.push_back('\xff');
  s.push_back('\x1a');
  EXPECT_EQ(s.size(), 3u);
  EXPECT_EQ(s.byte(1), 0xFF);
  support::counted_ref r = s;
  // The length is given because the text starts with a zero byte, at which a plain C string would
  // end. The new size then shows up in s, since r writes into it.
  r.assign(std::string_view("\0\x01", 2));
  EXPECT_EQ(s.size(), 2u);
}

TEST(CountedStr, AnEmptyViewWithoutDataAssignsAndAppendsNothing) {
  counted_str<5> s = "abc";
  s = std::string_view();  // data() is null: the sanitizer build checks the copy
  EXPECT_TRUE(s.empty());
  s = "ab";
  s.append(std::string_view());
  EXPECT_EQ(s.view(), "ab");
}
