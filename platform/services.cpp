#include "platform/services.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cmath>
#include <vector>

#include "platform/state_reset.h"

namespace platform {

namespace {

struct watched_fd {
  int fd;
  short events;
};

struct slice_hooks {
  slice_hook before;
  slice_hook after;
};

struct wait_registry {
  std::vector<watched_fd> fds;
  std::vector<slice_hooks> hooks;
  std::vector<exit_hook> exit_hooks;
  // Rebuilt at every wait; kept so the wait allocates nothing. After the
  // wait it holds what poll() reported.
  std::vector<pollfd> poll_set;
  uint64_t waits = 0;
  // The steady clock's time (ns) the next wait must end by; 0 for none.
  int64_t wake_by_ns = 0;
};

// Never destroyed: the exit hooks run from atexit and from signal handlers,
// after static destructors may already have run.
wait_registry& registry() {
  static wait_registry& r = *new wait_registry;
  return r;
}

int64_t steady_ns() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// poll() counts whole milliseconds; a wait is never cut below what was
// asked (a clock run very fast still yields, with 0), and a day is beyond
// any wait of the door.
int poll_timeout(double real_ms) {
  if (!(real_ms > 0)) return 0;
  constexpr double longest = 24.0 * 3600 * 1000;
  return static_cast<int>(std::ceil(std::min(real_ms, longest)));
}

}  // namespace

services& active() {
  static services s;
  return s;
}

void watch_fd(int fd, short poll_events) {
  auto& fds = registry().fds;
  for (auto& w : fds) {
    if (w.fd == fd) {
      w.events = poll_events;
      return;
    }
  }
  fds.push_back({fd, poll_events});
}

void unwatch_fd(int fd) {
  auto& fds = registry().fds;
  fds.erase(std::remove_if(fds.begin(), fds.end(), [fd](const watched_fd& w) { return w.fd == fd; }),
            fds.end());
}

void add_slice_hook(slice_hook before_wait, slice_hook after_wait) {
  registry().hooks.push_back({before_wait, after_wait});
}

void wake_within(double real_ms) {
  auto& r = registry();
  int64_t by = steady_ns() + static_cast<int64_t>(std::max(0.0, real_ms) * 1e6);
  if (r.wake_by_ns == 0 || by < r.wake_by_ns) r.wake_by_ns = by;
}

wait_report last_wait_report(int fd) {
  for (const pollfd& p : registry().poll_set)
    if (p.fd == fd) return {true, p.revents};
  return {};
}

uint64_t wait_count() { return registry().waits; }

void give_up_slice(double clock_ms) {
  auto& r = registry();
  for (auto& h : r.hooks)
    if (h.before) h.before();

  std::vector<pollfd>& fds = r.poll_set;
  fds.clear();
  keyboard* keys = active().keys;
  int key_fd = keys ? keys->wait_fd() : -1;
  if (key_fd >= 0) fds.push_back({key_fd, POLLIN, 0});
  for (auto& w : r.fds) fds.push_back({w.fd, w.events, 0});
  // A request to end that comes while the wait sleeps ends the sleep. Once
  // it is there (the pipe stays readable) the waits still sleep, a clock
  // step at most, while the door ends.
  const bool ending = ending_requested();
  if (!ending && ending_fd() >= 0) fds.push_back({ending_fd(), POLLIN, 0});

  // Without a clock nothing could tell the time to wake at: one step.
  double wait_ms = clock_step_ms;
  if (clock* c = active().time) wait_ms = c->real_ms(std::max(0.0, clock_ms));
  if (r.wake_by_ns) {
    wait_ms = std::min(wait_ms, static_cast<double>(r.wake_by_ns - steady_ns()) / 1e6);
    r.wake_by_ns = 0;
  }
  if (ending) wait_ms = std::min(wait_ms, clock_step_ms);
  if (poll(fds.data(), fds.size(), poll_timeout(wait_ms)) <= 0)
    for (pollfd& p : fds) p.revents = 0;
  ++r.waits;
  // Bytes that arrived for the keyboard are taken in now, so that a key the
  // door is not reading yet (during a delay) does not keep the descriptor
  // ready and turn every later wait into a busy loop.
  if (key_fd >= 0 && fds[0].revents) keys->key_pressed();

  for (auto& h : r.hooks)
    if (h.after) h.after();
}

namespace {
failure_handler installed_failure_handler = nullptr;

// Written by signal handlers: a flag, and a pipe that wakes a wait.
volatile sig_atomic_t ending_flag = 0;
int ending_pipe[2] = {-1, -1};
}  // namespace

void request_ending() {
  if (ending_flag) return;
  ending_flag = 1;
  if (ending_pipe[1] < 0) return;
  int saved = errno;
  char byte = 'E';
  ssize_t ignored = ::write(ending_pipe[1], &byte, 1);
  (void)ignored;
  errno = saved;
}

bool ending_requested() { return ending_flag != 0; }
int ending_fd() { return ending_pipe[0]; }

void forget_ending_request() {
  ending_flag = 0;
  if (ending_pipe[0] < 0) return;
  char bytes[16];
  while (::read(ending_pipe[0], bytes, sizeof bytes) > 0) {
  }
}

namespace {
[[maybe_unused]] const bool ending_reset_registered = register_reset(layer::platform, forget_ending_request);
}  // namespace

void make_ending_pipe() {
  if (ending_pipe[0] >= 0) return;
  int ends[2];
  if (pipe(ends) != 0) return;
  for (int fd : ends) {
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  ending_pipe[1] = ends[1];
  ending_pipe[0] = ends[0];
  // A request made before the pipe was there still wakes the next wait.
  if (ending_flag) {
    char byte = 'E';
    ssize_t ignored = ::write(ending_pipe[1], &byte, 1);
    (void)ignored;
  }
}

void set_failure_handler(failure_handler handler) { installed_failure_handler = handler; }
failure_handler current_failure_handler() { return installed_failure_handler; }

std::string environment_value(std::string_view name) {
  environment* env = active().env;
  return env ? env->get(name) : std::string();
}

void exit_program(int code) {
  if (process* p = active().proc) p->exit(code);
  run_exit_hooks();
  std::exit(code);
}

void add_exit_hook(exit_hook hook) { registry().exit_hooks.push_back(hook); }

void run_exit_hooks() {
  auto& hooks = registry().exit_hooks;
  // Each hook runs once, even when a hook itself ends up here again.
  while (!hooks.empty()) {
    exit_hook h = hooks.back();
    hooks.pop_back();
    h();
  }
}

}  // namespace platform
