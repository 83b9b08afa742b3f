/*
 * Checks the date, time and delay helpers against a fake clock that a test sets to an exact
 * moment. The fixture installs that clock as the time service, so the helpers read it without
 * being handed it. Waiting also moves it on, which lets a delay of a minute be measured at once.
 * The last test takes the service away to show that nothing hangs without one.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/doubles/fakes.h"
#include "platform/state_reset.h"
#include "support/strings.h"

namespace support {
namespace {

class DatesTest : public ::testing::Test {
 protected:
  // Declared before use, so it is destroyed after it: use holds a pointer to this clock.
  platform::fake_clock clock;
  platform::scoped_services use{{.time = &clock}};
};

TEST_F(DatesTest, TodayAndNowInTheHostsFormats) {
  struct date_case {
    uint16_t year;
    uint8_t month, day, hour, minute;
    const char *mmddyy, *yymmdd, *hhmm;
  };
  const date_case cases[] = {
      {1992, 5, 26, 9, 5, "05-26-92", "920526", "09:05"},
      {2001, 1, 2, 23, 59, "01-02-01", "010102", "23:59"},  // year 2001 gives 01
      {1999, 12, 31, 0, 0, "12-31-99", "991231", "00:00"},
      {2000, 2, 29, 12, 30, "02-29-00", "000229", "12:30"},
  };
  for (const auto& c : cases) {
    // The 45 seconds and 99 hundredths must not round the minute up: 9:05:45.99 still reads 09:05.
    clock.set(c.year, c.month, c.day, c.hour, c.minute, 45, 99);
    EXPECT_EQ(today_mmddyy().view(), c.mmddyy);
    EXPECT_EQ(today_yymmdd().view(), c.yymmdd);
    EXPECT_EQ(now_hhmm().view(), c.hhmm);
  }
}

TEST_F(DatesTest, YymmddToMmddyy) {
  EXPECT_EQ(yymmdd_to_mmddyy("991231").view(), "12-31-99");
  EXPECT_EQ(yymmdd_to_mmddyy("920526").view(), "05-26-92");
  // Shorter texts give what they have of each part.
  EXPECT_EQ(yymmdd_to_mmddyy("9205").view(), "05--92");
  EXPECT_EQ(yymmdd_to_mmddyy("").view(), "--");
}

TEST_F(DatesTest, TimesSinceMidnight) {
  clock.set(2001, 3, 4, 13, 14, 15, 16);
  EXPECT_EQ(secs_since_midnight(), 13 * 3600 + 14 * 60 + 15);
  EXPECT_EQ(mins_since_midnight(), 13 * 60 + 14);
  // The last argument of set is in hundredths of a second, so 16 adds 160 ms.
  EXPECT_EQ(ms_since_midnight(), (13 * 3600 + 14 * 60 + 15) * 1000 + 160);
  clock.set(2001, 3, 4, 23, 59, 59, 99);
  EXPECT_EQ(ms_since_midnight(), 86'399'990);
  // Each call reads the clock afresh.
  clock.advance_ms(10);
  // The clock stood 10 ms short of midnight, so the count wraps to 0 and the date below moves on
  // to the 5th.
  EXPECT_EQ(ms_since_midnight(), 0);
  EXPECT_EQ(today_mmddyy().view(), "03-05-01");
}

TEST_F(DatesTest, DelayMsWaitsUntilTheClockReadsBeyondTheEnd) {
  const int32_t delays[] = {0, 1, 55, 100, 1000, 60'000};
  for (int32_t n : delays) {
    clock.set(1992, 5, 26, 12, 0);
    delay_ms(n);
    int64_t waited = clock.ms_of_day() - 12 * 3'600'000;
    // Strictly greater, so even a delay of 0 lasts until the clock has moved on.
    EXPECT_GT(waited, n);
    EXPECT_LE(waited, n + 20) << n;  // the next step or two of the clock
  }
}

TEST_F(DatesTest, DelayMsEndsAtMidnight) {
  clock.set(1992, 5, 26, 23, 59, 59, 95);
  delay_ms(5000);
  EXPECT_EQ(today_mmddyy().view(), "05-27-92");
  EXPECT_LT(clock.ms_of_day(), 20);  // returned as the day began, not 5 s later
}

TEST_F(DatesTest, GiveUpSliceDetectsNoMultitaskerOnce) {
  platform::reset_all_state();
  // After a reset the value is 3; the first slice given up settles it at 2, and later ones leave
  // it alone.
  EXPECT_EQ(multitasker(), 3);
  give_up_slice();
  EXPECT_EQ(multitasker(), 2);
  give_up_slice();
  EXPECT_EQ(multitasker(), 2);
}

TEST(DatesWithoutAClock, ReadAsMidnightAndDelaysReturn) {
  // active() is shared by the whole test program, so the services are kept here and put back below
  // for the tests that follow.
  platform::services saved = platform::active();
  platform::active().time = nullptr;
  testing::internal::CaptureStderr();
  delay_ms(1000);  // returns instead of waiting for ever
  EXPECT_EQ(now_hhmm().view(), "00:00");
  EXPECT_EQ(ms_since_midnight(), 0);
  std::string said = testing::internal::GetCapturedStderr();
  platform::active() = saved;
  // Said once for the whole run (an earlier test may have said it already).
  EXPECT_LE(std::count(said.begin(), said.end(), '\n'), 1);
}

}  // namespace
}  // namespace support
