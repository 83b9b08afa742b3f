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
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/local_console.h"
#include "platform/posix.h"

namespace platform {

namespace {

// Writes all of bytes, or fails. SIGPIPE is held off around the write and a
// SIGPIPE it raised is taken back, so a reader that went away is a failed
// write, whatever the process does with the signal otherwise.
bool write_all(int fd, std::string_view bytes) {
  sigset_t pipe_only, previous, pending;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, &previous);
  sigpending(&pending);
  bool pipe_was_pending = sigismember(&pending, SIGPIPE) == 1;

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
      // A descriptor left non-blocking by whoever started the door: wait
      // until it takes more, as a blocking write would.
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, -1) < 0 && errno != EINTR) {
        ok = false;
        break;
      }
      continue;
    }
    broken_pipe = n < 0 && errno == EPIPE;
    ok = false;
    break;
  }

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
  plain_console(int fd, bool owns_fd) : fd_(fd), owns_fd_(owns_fd) {}
  ~plain_console() override {
    if (owns_fd_) close(fd_);
  }

  bool write(std::string_view bytes) override {
    // Text the program printed through stdio (usage lines, diagnostics)
    // goes out first, so the two stay in the order they were written.
    if (fd_ == STDOUT_FILENO) std::fflush(stdout);
    return write_all(fd_, bytes);
  }

  void flush() override {
    if (fd_ == STDOUT_FILENO) std::fflush(stdout);
  }

 private:
  int fd_;
  bool owns_fd_;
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
