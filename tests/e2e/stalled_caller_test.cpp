// A caller who stays connected but never reads: once the line is full, the
// door's output waits for it. The caller's limits still end such a call on
// time (the keyboard time-out counting his silence, the time limit at its
// minute), with either driver; the rest of a long display is not waited
// for once they have.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include "tests/e2e/serial_call.h"

using namespace std::chrono_literals;
using namespace serial_e2e;

namespace {

// A minute of the door's clock is a second here.
constexpr int clock_speed = 60;

struct stalled_case {
  const char* name;
  const char* driver;
  int keyboard_timeout_minutes;
  int start_minute;  // the clock starts at 10:mm, the caller logged on at 10:00 with 60 minutes
  const char* logged;
};

class CallerWhoNeverReads : public ::testing::TestWithParam<stalled_case> {};

TEST_P(CallerWhoNeverReads, IsStillHeldToHisLimits) {
  const stalled_case& c = GetParam();
  board b;
  board_files f = remote_board_files(c.driver, 'N');
  f.dat.keyboard_timeout(c.keyboard_timeout_minutes);
  f.users.record(2).page_length = 0;  // a long welcome without More prompts
  ASSERT_TRUE(f.write_to(b));
  // About 250 KB: hours of stalled waits, a line at a time, before the fix.
  ASSERT_TRUE(b.write("QWELCOME", long_file(4000)));

  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  unique_fd door_end(pair[0]), caller_end(pair[1]);
  // The socket fills after a few kilobytes; the caller reads none of them.
  int small = 4096;
  ASSERT_EQ(setsockopt(door_end.get(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);

  door_runner door(b);
  door.args(door_words())
      .clock(clock_at(1992, 5, 26, 10, c.start_minute, 0, clock_speed))
      .pass_fd(3, std::move(door_end))
      .env("TARVIK_COM1", "fd:3");
  ASSERT_TRUE(door.start());
  // A few minutes of the call's clock at most, and the closing after.
  const exit_status s = door.wait_exit(20000ms);
  EXPECT_TRUE(s.exited && s.code == 0) << s;
  EXPECT_NE(door.output().find(c.logged), std::string::npos) << "the limit was not applied";
  EXPECT_EQ(door.output().find("Line 4000 "), std::string::npos) << "the whole display was waited for";
  const auto log = b.read("CALLER");
  ASSERT_TRUE(log.has_value());
  EXPECT_NE(log->find(c.logged), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    BothDriversBothLimits, CallerWhoNeverReads,
    ::testing::Values(
        stalled_case{"KeyboardTimeOutInterruptDriver", interrupt_driver, 1, 5, "Keyboard Time Expired!"},
        stalled_case{"KeyboardTimeOutBiosDriver", bios_driver, 1, 5, "Keyboard Time Expired!"},
        stalled_case{"TimeLimitInterruptDriver", interrupt_driver, 0, 59, "Time Limit Exceeded!"},
        stalled_case{"TimeLimitBiosDriver", bios_driver, 0, 59, "Time Limit Exceeded!"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
