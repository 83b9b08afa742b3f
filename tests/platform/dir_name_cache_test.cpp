/*
 * Tests a cache that finds the real spelling of a directory entry from a name in any case, using
 * real temporary directories. reads() counts how often a directory was listed, so the tests pair
 * answers with that count to tell a kept listing from a fresh one. Whether a listing may be kept
 * depends on the clock passed to the cache. Here that clock returns test_now, which is set far
 * ahead of the file stamps unless a test moves it.
 */
#include "platform/dir_name_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/doubles/temp_dir.h"

namespace {

using namespace platform;

timespec at(time_t seconds, long nanoseconds) {
  timespec t{};
  t.tv_sec = seconds;
  t.tv_nsec = nanoseconds;
  return t;
}

TEST(listing_settled, OnceTheClockIsAStampStepPastBothStamps) {
  // The digits of a stamp show how coarse its steps may be: one ending in 123456789 ns is settled
  // 1 ns later, one of 120000000 ns needs 10 ms, and a whole second needs two seconds. Both stamps
  // must be passed: with mtime 90 s and ctime 100.123456789 s, a clock at 100.000000005 s is still
  // too early.
  struct {
    const char* what;
    timespec now, mtime, ctime;
    bool settled;
  } cases[] = {
      {"fine stamps, same moment", at(100, 123456789), at(100, 123456789), at(100, 123456789), false},
      {"fine stamps, a step later", at(100, 123456790), at(100, 123456789), at(100, 123456789), true},
      {"the clock behind the stamps", at(99, 0), at(100, 123456789), at(100, 123456789), false},
      {"the change stamp newer than the modification", at(100, 5), at(90, 123456789), at(100, 123456789), false},
      {"stamps in steps of 10 ms, 9 ms on", at(100, 129000000), at(100, 120000000), at(100, 120000000), false},
      {"stamps in steps of 10 ms, 10 ms on", at(100, 130000000), at(100, 120000000), at(100, 120000000), true},
      {"whole seconds, under two on", at(101, 999999999), at(100, 0), at(100, 0), false},
      {"whole seconds, two on", at(102, 0), at(100, 0), at(100, 0), true},
  };
  for (const auto& c : cases) EXPECT_EQ(listing_settled(c.now, c.mtime, c.ctime), c.settled) << c.what;
}

// A clock the test sets: by default long after any stamp a test makes.
timespec test_now = at(4'000'000'000, 0);
// Reads a global, so a test can move the time after the cache has been built with this function.
timespec test_clock() { return test_now; }

class dir_name_cache_test : public ::testing::Test {
 protected:
  temp_dir dir;
  // The global outlives each test, so a moved clock must be put back before the next one.
  void SetUp() override { test_now = at(4'000'000'000, 0); }
  void touch(const std::string& name) const {
    // A failed open gives -1, on which close fails too, so the one check covers both calls.
    ASSERT_EQ(::close(::open((dir / name).c_str(), O_CREAT | O_WRONLY, 0644)), 0) << name;
  }
};

TEST_F(dir_name_cache_test, ATenThousandFileDirectoryIsReadOnceForEveryName) {
  for (int n = 0; n < 10000; ++n) touch("msg" + std::to_string(n) + ".txt");
  touch("Msg7.TXT");
  dir_name_cache cache(8, test_clock);
  // 770 names with two lookups each, 1540 in all, are to be answered from a single listing.
  for (int n = 0; n < 10000; n += 13) {
    std::string upper = "MSG" + std::to_string(n) + ".TXT";
    std::string expected = n == 7 ? "Msg7.TXT" : "msg" + std::to_string(n) + ".txt";
    EXPECT_EQ(cache.entry_ignoring_case(dir.path(), upper), expected);
    // A real name cut short by one letter must not match, and a miss must not cause another read.
    EXPECT_EQ(cache.entry_ignoring_case(dir.path(), "MSG" + std::to_string(n) + ".TX"), "");
  }
  EXPECT_EQ(cache.entry_ignoring_case(dir.path(), "MSG10000.TXT"), "");
  EXPECT_EQ(cache.reads(), 1u);

  // A new name is another directory: read again, once.
  touch("MSG10000.txt");
  EXPECT_EQ(cache.entry_ignoring_case(dir.path(), "MSG10000.TXT"), "MSG10000.txt");
  EXPECT_EQ(cache.entry_ignoring_case(dir.path(), "msg10000.TXT"), "MSG10000.txt");
  EXPECT_EQ(cache.reads(), 2u);
  // Nothing changed on disk here; only the call to forget makes the next lookup list the directory
  // again.
  cache.forget(dir.path());
  EXPECT_EQ(cache.entry_ignoring_case(dir.path(), "MSG1.TXT"), "msg1.txt");
  EXPECT_EQ(cache.reads(), 3u);
}

// A change made in the same tick as the listing would keep the directory's
// stamps: such a listing answers the lookup that read it, no other.
TEST_F(dir_name_cache_test, AListingReadInTheTickOfTheStampsIsNotKept) {
  touch("report.txt");
  struct stat st;
  ASSERT_EQ(::stat(dir.path().c_str(), &st), 0);
  // The clock stands exactly at the directory's change stamp, so the listing cannot count as
  // settled.
  test_now = st.st_ctim;
  dir_name_cache cache(8, test_clock);
  for (uint64_t lookup = 1; lookup <= 3; ++lookup) {
    EXPECT_EQ(cache.entry_ignoring_case(dir.path(), "REPORT.TXT"), "report.txt");
    EXPECT_EQ(cache.reads(), lookup);
  }
  // Three seconds exceed even the two that whole-second stamps need. The next lookup makes the
  // fourth read and its listing is kept, so the one after adds none.
  test_now.tv_sec += 3;
  EXPECT_EQ(cache.entry_ignoring_case(dir.path(), "REPORT.TXT"), "report.txt");
  EXPECT_EQ(cache.entry_ignoring_case(dir.path(), "REPORT.TXT"), "report.txt");
  EXPECT_EQ(cache.reads(), 4u);
}

TEST_F(dir_name_cache_test, AFewDirectoriesAreKeptAndEachAnswersForItself) {
  constexpr int kept = 3;
  temp_dir more[kept + 1];
  for (int d = 0; d <= kept; ++d) {
    more[d].write("name" + std::to_string(d), "");
    more[d].write("Shared", std::to_string(d));
  }
  dir_name_cache cache(kept, test_clock);
  // The second round must come from the cache: twelve lookups over three directories, three reads.
  for (int round = 0; round < 2; ++round)
    for (int d = 0; d < kept; ++d) {
      EXPECT_EQ(cache.entry_ignoring_case(more[d].path(), "NAME" + std::to_string(d)), "name" + std::to_string(d));
      // This name exists only in the next directory, so finding it would mean that listings were
      // mixed up.
      EXPECT_EQ(cache.entry_ignoring_case(more[d].path(), "NAME" + std::to_string(d + 1)), "");
    }
  EXPECT_EQ(cache.reads(), static_cast<uint64_t>(kept));
  // One more pushes out the one used longest ago.
  EXPECT_EQ(cache.entry_ignoring_case(more[kept].path(), "SHARED"), "Shared");
  // The rounds ended in the order 0, 1, 2, so the fourth directory pushed out 0. Directory 1 is
  // still held and the count stays at 4; directory 0 below has to be read again, the fifth.
  EXPECT_EQ(cache.entry_ignoring_case(more[1].path(), "SHARED"), "Shared");
  EXPECT_EQ(cache.reads(), static_cast<uint64_t>(kept + 1));
  EXPECT_EQ(cache.entry_ignoring_case(more[0].path(), "SHARED"), "Shared");
  EXPECT_EQ(cache.reads(), static_cast<uint64_t>(kept + 2));

  // A directory that is gone, or is not a directory, has no names.
  EXPECT_EQ(cache.entry_ignoring_case(dir / "none", "X"), "");
  EXPECT_EQ(cache.entry_ignoring_case(more[0] / "Shared", "X"), "");
}

}  // namespace
