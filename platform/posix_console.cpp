// Where the local console output is shown.
//
// "plain" writes every byte, as written, to the descriptor: escapes, control
// characters and the PC character set untouched, so tests and logs see
// exactly what the door put out. "none" shows nothing. "tty" (the default
// on a terminal) and a terminal's path draw the PC's text screen on the
// terminal (tty_console.cpp).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/local_console.h"
#include "platform/posix.h"
#include "platform/services.h"
#include "platform/state_reset.h"

namespace platform {

namespace {

// The console is a mirror of the call: a reader that stops taking its bytes
// (a pipe the BBS does not drain) must not hold the call up. A write that
// finds no room waits this long for the reader to take something; a reader
// that has taken nothing in that time has stopped, and what it does not
// take from then on is dropped at once, until it takes bytes again.
constexpr int patience_ms = 1000;

struct console_drops {
  uint64_t dropped = 0;
  bool reader_stopped = false;
  bool hook_added = false;
};
console_drops drops;

[[maybe_unused]] const bool registered = register_reset(layer::platform, [] {
  drops.dropped = 0;
  drops.reader_stopped = false;
});

// At the end, for whoever started the door: the console lacks what was
// dropped.
void report_drops_at_exit() {
  if (drops.dropped == 0) return;
  char line[160];
  int n = std::snprintf(line, sizeof line,
                        "the local console's reader stopped taking its output: %llu bytes of it were dropped\n",
                        static_cast<unsigned long long>(drops.dropped));
  if (n > 0) {
    ssize_t ignored = ::write(STDERR_FILENO, line, static_cast<std::size_t>(n));
    (void)ignored;
  }
}

void drop(std::size_t count) {
  drops.dropped += count;
  drops.reader_stopped = true;
}

// Waits until fd takes bytes again: true when it does within the patience,
// false when its reader has stopped (or the door is being ended, when no
// one waits for the console any more).
bool wait_for_room(int fd) {
  if (drops.reader_stopped || ending_requested()) return false;
  pollfd p[2] = {{fd, POLLOUT, 0}, {ending_fd(), POLLIN, 0}};
  nfds_t n = ending_fd() >= 0 ? 2 : 1;
  for (;;) {
    int ready = poll(p, n, patience_ms);
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0 && (p[0].revents & POLLOUT) && !ending_requested();
  }
}

// Writes bytes, or drops what a stopped reader does not take; false when
// the write fails otherwise. SIGPIPE is held off around the write and a
// SIGPIPE it raised is taken back, so a reader that went away is a failed
// write, whatever the process does with the signal otherwise. The
// descriptor is the door's to write but may be shared: it is made
// non-blocking only for the write (a regular file never holds a write up,
// and is left as it is).
bool write_all(int fd, std::string_view bytes, bool may_stall) {
  if (may_stall && drops.reader_stopped) {
    // A full pipe may still take a few bytes into its last page; only room
    // made by a reader says that it reads again.
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLOUT)) {
      drop(bytes.size());
      return true;
    }
    drops.reader_stopped = false;
  }
  sigset_t pipe_only, previous, pending;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, &previous);
  sigpending(&pending);
  bool pipe_was_pending = sigismember(&pending, SIGPIPE) == 1;
  const int flags = fcntl(fd, F_GETFL);
  const bool made_non_blocking =
      may_stall && flags >= 0 && !(flags & O_NONBLOCK) && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;

  bool ok = true;
  bool broken_pipe = false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (wait_for_room(fd)) continue;
      drop(bytes.size() - done);
      break;
    }
    broken_pipe = n < 0 && errno == EPIPE;
    ok = false;
    break;
  }

  if (made_non_blocking) fcntl(fd, F_SETFL, flags);
  if (broken_pipe && !pipe_was_pending) {
    timespec no_wait{0, 0};
    while (sigtimedwait(&pipe_only, nullptr, &no_wait) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return ok;
}

class plain_console : public console {
 public:
  // owns_fd: the descriptor was opened here (a terminal path).
  plain_console(int fd, bool owns_fd) : fd_(fd), owns_fd_(owns_fd) {
    struct stat st;
    may_stall_ = fstat(fd, &st) != 0 || !S_ISREG(st.st_mode);
    // Early, so that the report runs after every other exit hook that may
    // still write to the console.
    if (may_stall_ && !drops.hook_added) {
      drops.hook_added = true;
      add_exit_hook(report_drops_at_exit);
    }
  }
  ~plain_console() override {
    if (owns_fd_) close(fd_);
  }

  bool write(std::string_view bytes) override {
    // Text the program printed through stdio (usage lines, diagnostics)
    // goes out first, so the two stay in the order they were written.
    if (fd_ == STDOUT_FILENO) std::fflush(stdout);
    return write_all(fd_, bytes, may_stall_);
  }

  void flush() override {
    if (fd_ == STDOUT_FILENO) std::fflush(stdout);
  }

 private:
  int fd_;
  bool owns_fd_;
  bool may_stall_;
};

class no_console : public console {
 public:
  bool write(std::string_view) override { return true; }
  void flush() override {}
};

// The default: the screen drawn full-screen on a terminal, the plain bytes
// anywhere else (a pipe, a file, a test reading them).
std::unique_ptr<console> default_console(int fd) {
  if (isatty(fd) == 1) return make_tty_console(fd, false, pc_screen());
  return std::make_unique<plain_console>(fd, false);
}

}  // namespace

std::unique_ptr<console> make_posix_console(std::string_view setting, int fd) {
  if (setting == "none") return std::make_unique<no_console>();
  if (setting == "plain") return std::make_unique<plain_console>(fd, false);
  if (setting == "tty") return make_tty_console(fd, false, pc_screen());
  if (setting.empty()) return default_console(fd);
  if (setting.front() == '/') {
    int path_fd = open(std::string(setting).c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (path_fd >= 0) return make_tty_console(path_fd, true, pc_screen());
    std::fprintf(stderr, "TARVIK_CONSOLE=%s cannot be opened; the console is the default one\n",
                 std::string(setting).c_str());
    return default_console(fd);
  }
  std::fprintf(stderr,
               "TARVIK_CONSOLE=%s is not tty, plain, none or a terminal path; the console is the "
               "default one\n",
               std::string(setting).c_str());
  return default_console(fd);
}

}  // namespace platform
