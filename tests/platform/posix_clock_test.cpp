/*
 * Tests the POSIX clock and the parser of its setting, an optional start moment followed by an
 * optional "*" and speed factor. Tables cover the accepted and refused texts; the other tests
 * build clocks from such texts and compare them with the system time. Real time goes on while they
 * run, so moving readings are checked with some slack. Waits are given in clock milliseconds, and
 * a higher speed makes them shorter in real time.
 */
#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "platform/posix.h"

namespace platform {
namespace {

TEST(ClockSetting, GoodForms) {
  struct good_case {
    const char* text;
    bool has_start;
    int year, month, day, hour, minute, second;
    double speed;
  };
  const good_case cases[] = {
      {"", false, 0, 0, 0, 0, 0, 0, 1.0},
      {"2001-02-03T04:05:06", true, 2001, 2, 3, 4, 5, 6, 1.0},
      {"2001-02-03T04:05:06*60", true, 2001, 2, 3, 4, 5, 6, 60.0},
      {"2000-02-29T23:59:59*2.5", true, 2000, 2, 29, 23, 59, 59, 2.5},
      {"1980-01-01T00:00:00", true, 1980, 1, 1, 0, 0, 0, 1.0},
      {"2107-12-31T23:59:59", true, 2107, 12, 31, 23, 59, 59, 1.0},
      {"*4", false, 0, 0, 0, 0, 0, 0, 4.0},
      {"*0.5", false, 0, 0, 0, 0, 0, 0, 0.5},
      {"*1000000", false, 0, 0, 0, 0, 0, 0, 1e6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    clock_setting s;
    // No row expects 99, so a parser that left the speed untouched when the text has no factor
    // would be caught.
    s.speed = 99;
    ASSERT_TRUE(parse_clock_setting(c.text, s));
    EXPECT_EQ(s.has_start, c.has_start);
    EXPECT_DOUBLE_EQ(s.speed, c.speed);
    if (!c.has_start) continue;
    EXPECT_EQ(s.start.year, c.year);
    EXPECT_EQ(s.start.month, c.month);
    EXPECT_EQ(s.start.day, c.day);
    EXPECT_EQ(s.start.hour, c.hour);
    EXPECT_EQ(s.start.minute, c.minute);
    EXPECT_EQ(s.start.second, c.second);
  }
}

TEST(ClockSetting, MalformedFormsLeaveTheSettingAlone) {
  // Dates must exist and lie in the years 1980 to 2107: 1999-02-29 is refused, while the leap day
  // of 2000 passes above. A factor is plain digits with digits on both sides of a point, so "*1.",
  // "*.5" and "*1e3" fail, as do values too small or too large.
  const char* cases[] = {
      "2001-2-03T04:05:06",  "2001-02-03 04:05:06", "2001-02-03t04:05:06", "2001-02-30T00:00:00",
      "1999-02-29T00:00:00", "2001-13-01T00:00:00", "2001-00-10T00:00:00", "2001-02-03T24:00:00",
      "2001-02-03T04:60:00", "2001-02-03T04:05:60", "1979-12-31T23:59:59", "2108-01-01T00:00:00",
      "2001-02-03T04:05",    "2001-02-03T04:05:06Z", "2001-02-03T04:05:06*", "*",
      "*0",                  "*0.0001",             "*-2",                 "*abc",
      "*1e3",                "*1.",                 "*.5",                 "*2*3",
      "*2000000",            " 2001-02-03T04:05:06", "now",                "2001-02-03T04:05:06 *2",
  };
  for (const char* text : cases) {
    clock_setting s;
    s.speed = 7;
    EXPECT_FALSE(parse_clock_setting(text, s)) << text;
    // A refused text must not write half a result, even where the date is good and only the factor
    // is missing.
    EXPECT_EQ(s.speed, 7) << text;
  }
}

TEST(PosixClock, MalformedSettingSaysSoOnceAndRunsOnRealTime) {
  testing::internal::CaptureStderr();
  auto c = make_posix_clock("2001-13-01T00:00:00*5");
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
  EXPECT_NE(said.find("TARVIK_CLOCK"), std::string::npos);
  // Only the month is wrong, yet the valid factor of 5 is dropped with it: the setting counts as a
  // whole or not at all.
  EXPECT_EQ(c->speed(), 1.0);
  EXPECT_NE(c->now().year, 2001);
}

// The clock's reading as a local time_t.
time_t as_local_time(const date_time& t) {
  tm parts{};
  // tm counts years from 1900 and months from 0.
  parts.tm_year = t.year - 1900;
  parts.tm_mon = t.month - 1;
  parts.tm_mday = t.day;
  parts.tm_hour = t.hour;
  parts.tm_min = t.minute;
  parts.tm_sec = t.second;
  // Lets mktime work out whether daylight saving applies; a fixed 0 would put summer readings an
  // hour off.
  parts.tm_isdst = -1;
  return mktime(&parts);
}

TEST(PosixClock, WithoutSettingItReadsTheRealLocalTime) {
  auto c = make_posix_clock("");
  time_t before = time(nullptr);
  date_time t = c->now();
  time_t after = time(nullptr);
  time_t read = as_local_time(t);
  EXPECT_GE(read, before - 1);
  EXPECT_LE(read, after + 1);
  // The weekday is derived from the reading itself, so midnight passing during the test does no
  // harm.
  tm parts{};
  localtime_r(&read, &parts);
  EXPECT_EQ(t.weekday, parts.tm_wday);
  EXPECT_LT(t.hundredths, 100);
  EXPECT_EQ(c->speed(), 1.0);
  EXPECT_DOUBLE_EQ(c->real_ms(250), 250);
}

TEST(PosixClock, StartsAtTheSetMomentWithItsTicksAndWeekday) {
  auto c = make_posix_clock("2001-02-03T04:05:06");
  date_time t = c->now();
  EXPECT_EQ(t.year, 2001);
  EXPECT_EQ(t.month, 2);
  EXPECT_EQ(t.day, 3);
  EXPECT_EQ(t.weekday, 6);  // a Saturday
  EXPECT_EQ(t.hour, 4);
  EXPECT_EQ(t.minute, 5);
  EXPECT_EQ(t.second, 6);
  // 14706 s after midnight, at 1573040 ticks a day.
  uint32_t expected = static_cast<uint32_t>(14'706'000LL * 1'573'040 / 86'400'000);
  uint32_t ticks = c->tick_count();
  EXPECT_GE(ticks, expected);
  // The clock makes about 18.2 ticks a second, so 19 allows roughly one second since it was made.
  EXPECT_LT(ticks, expected + 19);
}

TEST(PosixClock, TheDateRollsOverAtMidnight) {
  // Four times faster: the second before midnight lasts a quarter second.
  auto c = make_posix_clock("2001-12-31T23:59:59*4");
  date_time before = c->now();
  EXPECT_EQ(before.year, 2001);
  EXPECT_EQ(before.day, 31);
  // Two clock seconds, half a real one, carry 23:59:59 past midnight to about 00:00:01.
  c->sleep_ms(2000);
  date_time after = c->now();
  EXPECT_EQ(after.year, 2002);
  EXPECT_EQ(after.month, 1);
  EXPECT_EQ(after.day, 1);
  EXPECT_EQ(after.weekday, 2);  // a Tuesday
  EXPECT_EQ(after.hour, 0);
  // The tick count starts again at midnight; the bound is one hour's worth, 65543 ticks.
  EXPECT_LT(c->tick_count(), 1'573'040u / 24);
}

TEST(PosixClock, ASpeedFactorShortensRealWaits) {
  auto c = make_posix_clock("2001-01-01T00:00:00*1000");
  EXPECT_EQ(c->speed(), 1000.0);
  EXPECT_DOUBLE_EQ(c->real_ms(1000), 1.0);
  auto start = std::chrono::steady_clock::now();
  c->sleep_ms(10'000);
  auto real = std::chrono::steady_clock::now() - start;
  date_time t = c->now();
  // Ten clock seconds passed; in real time, nowhere near ten seconds.
  EXPECT_GE(t.second + 60 * t.minute, 10);
  // The wait itself should take about 10 ms; the wide limit leaves room for a busy machine.
  EXPECT_LT(real, std::chrono::seconds(5));
}

TEST(PosixClock, SpeedAloneRunsTheRealTimeFaster) {
  auto c = make_posix_clock("*3600");
  time_t before = time(nullptr);
  c->sleep_ms(3'600'000);  // an hour of clock, a second of real time
  time_t read = as_local_time(c->now());
  // The two seconds absorb rounding to whole seconds. There is no upper bound, since each real
  // second of delay adds an hour to the reading.
  EXPECT_GE(read, before + 3600 - 2);
}

}  // namespace
}  // namespace platform
