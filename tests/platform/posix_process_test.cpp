#include <gtest/gtest.h>

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/posix.h"

namespace platform {
namespace {

// Death tests: everything that changes signals happens in the child.

void say(const char* text) {
  ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
  (void)ignored;
}

void hook_says_so() { say("[exit hook ran]"); }

void install_process() {
  static std::unique_ptr<process> p;
  p = make_posix_process();
  active().proc = p.get();
  add_exit_hook(hook_says_so);
}

// Reports what reached the failure handler and ends with code 3.
void report_failure(uint16_t number, uintptr_t address) {
  char text[80];
  std::snprintf(text, sizeof text, "[failure %u at %s]", number, address ? "an address" : "zero");
  say(text);
  _exit(3);
}

TEST(PosixProcessDeathTest, ExitRunsTheHooksAndEndsWithTheCode) {
  EXPECT_EXIT(
      {
        install_process();
        exit_program(5);
      },
      testing::ExitedWithCode(5), "exit hook ran");
  // Also when the program ends without the exit service.
  EXPECT_EXIT(
      {
        install_process();
        std::exit(4);
      },
      testing::ExitedWithCode(4), "exit hook ran");
}

TEST(PosixProcessDeathTest, InterruptKeysAndPipesDoNotEndTheDoor) {
  EXPECT_EXIT(
      {
        install_process();
        for (int s : {SIGINT, SIGQUIT, SIGPIPE, SIGXFSZ, SIGTSTP, SIGTTIN, SIGTTOU}) raise(s);
        if (!ending_requested()) say("[still here]");
        _exit(7);
      },
      testing::ExitedWithCode(7), "still here");
}

// Whether the ending's descriptor is readable now, or within the time.
bool ending_fd_ready(int timeout_ms = 0) {
  pollfd p{};
  p.fd = ending_fd();
  p.events = POLLIN;
  int n;
  // The signal itself may cut the wait short first.
  do n = poll(&p, 1, timeout_ms);
  while (n < 0 && errno == EINTR);
  return n == 1;
}

// Raises the signals given; reports whether the ending was requested by
// them and wakes a wait, once.
void request_by(int first, int second) {
  install_process();
  if (ending_fd() < 0 || ending_fd_ready() || ending_requested()) _exit(1);
  raise(first);
  raise(second);
  raise(first);
  if (!ending_requested() || !ending_fd_ready()) _exit(2);
  char bytes[8];
  if (read(ending_fd(), bytes, sizeof bytes) != 1) _exit(3);
  say("[ending requested]");
  _exit(7);
}

// SIGHUP and SIGTERM end nothing by themselves: they request the ending,
// which the door notices where it notices a lost carrier. The request
// wakes a wait (its descriptor turns readable), and another signal after
// it changes nothing.
TEST(PosixProcessDeathTest, HangUpAndTerminationRequestTheEnding) {
  EXPECT_EXIT(request_by(SIGHUP, SIGTERM), testing::ExitedWithCode(7), "ending requested");
  EXPECT_EXIT(request_by(SIGTERM, SIGHUP), testing::ExitedWithCode(7), "ending requested");
}

void woken_by_a_later_signal() {
  install_process();
  std::thread([] {
    usleep(50000);
    kill(getpid(), SIGTERM);
  }).detach();
  if (!ending_fd_ready(5000) || !ending_requested()) _exit(1);
  say("[woken]");
  _exit(7);
}

TEST(PosixProcessDeathTest, ARequestEndsAWaitAtOnce) {
  EXPECT_EXIT(woken_by_a_later_signal(), testing::ExitedWithCode(7), "woken");
}

TEST(PosixProcessDeathTest, ABadMemoryAccessReachesTheFailureHandlerWith216) {
  EXPECT_EXIT(
      {
        install_process();
        set_failure_handler(report_failure);
        void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *static_cast<volatile int*>(page) = 1;
        _exit(0);
      },
      testing::ExitedWithCode(3), "failure 216 at an address");
}

volatile int depth_limit = 1 << 30;
int recurse(int depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  if (depth >= depth_limit) return frame[0];
  return recurse(depth + 1) + frame[0];
}

TEST(PosixProcessDeathTest, AStackOverflowReachesTheFailureHandlerToo) {
  EXPECT_EXIT(
      {
        install_process();
        set_failure_handler(report_failure);
        recurse(0);
        _exit(0);
      },
      testing::ExitedWithCode(3), "failure 216");
}

TEST(PosixProcessDeathTest, FailureNumbersBySignal) {
  const std::pair<int, const char*> cases[] = {
      {SIGSEGV, "failure 216"}, {SIGBUS, "failure 216"}, {SIGILL, "failure 216"},
      {SIGFPE, "failure 200"},  {SIGABRT, "failure 204"},
  };
  for (const auto& [signal_number, expected] : cases) {
    EXPECT_EXIT(
        {
          install_process();
          set_failure_handler(report_failure);
          raise(signal_number);
          _exit(0);
        },
        testing::ExitedWithCode(3), expected);
  }
}

void fail_again(uint16_t, uintptr_t) {
  say("[handler]");
  raise(SIGSEGV);
  say("[handler went on]");
  _exit(3);
}

TEST(PosixProcessDeathTest, WithoutAHandlerOrOnASecondFailureTheHooksRunAnd99) {
  EXPECT_EXIT(
      {
        install_process();
        set_failure_handler(nullptr);
        raise(SIGSEGV);
        _exit(0);
      },
      testing::ExitedWithCode(99), "exit hook ran");
  EXPECT_EXIT(
      {
        install_process();
        set_failure_handler(fail_again);
        raise(SIGFPE);
        _exit(0);
      },
      testing::ExitedWithCode(99), "handler\\]\\[exit hook ran");
}

}  // namespace
}  // namespace platform
