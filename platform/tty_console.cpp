// The full-screen local console on a terminal.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/local_console.h"
#include "platform/programs.h"
#include "platform/services.h"
#include "platform/tty_drawing.h"

namespace platform {

namespace {

// A long burst of output that never waits is still shown as it goes, at
// about this rate; a human does not see more.
constexpr int64_t burst_frame_ns = 40'000'000;

int64_t monotonic_ns() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Writes all of bytes; plain system calls only, as this also runs while the
// process ends on a fatal signal.
bool write_fully(int fd, const char* bytes, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, bytes + done, size - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A terminal left non-blocking by whoever started the door.
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, -1) < 0 && errno != EINTR) return false;
    } else {
      return false;
    }
  }
  return true;
}

bool write_fully(int fd, std::string_view bytes) { return write_fully(fd, bytes.data(), bytes.size()); }

bool same_file(int a, int b) {
  struct stat sa{}, sb{};
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  if (S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode)) return sa.st_rdev == sb.st_rdev;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// An unnamed file that holds what standard output and standard error
// receive while the terminal is drawn on.
int open_holding_file() {
  const char* dir = std::getenv("TMPDIR");
  if (!dir || !*dir) dir = "/tmp";
#ifdef O_TMPFILE
  int fd = open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
#endif
  std::string name = std::string(dir) + "/tarvik-console-XXXXXX";
  fd = mkstemp(name.data());
  if (fd < 0) return -1;
  unlink(name.c_str());
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  return fd;
}

class tty_console;

// What the hooks and the resize signal reach: the console that holds a
// terminal now (there is one at most).
struct tty_console_registry {
  tty_console* active = nullptr;
  bool hooks_added = false;
  volatile sig_atomic_t resized = 0;
  bool resize_handler_set = false;
  struct sigaction previous_resize_action {};
};
tty_console_registry registry;

void on_resize(int) { registry.resized = 1; }

class tty_console : public console {
 public:
  tty_console(int fd, bool owns_fd, text_screen& screen)
      : fd_(fd), owns_fd_(owns_fd), is_terminal_(isatty(fd) == 1), screen_(screen), drawing_(screen) {
    frame_.reserve(16384);
    for (int standard : {STDOUT_FILENO, STDERR_FILENO})
      if (same_file(fd_, standard)) held_[standard - 1].held = true;
    if (held_[0].held || held_[1].held) {
      // Drawing goes through a descriptor of our own; 1 and 2 are pointed
      // elsewhere while the terminal is drawn on.
      draw_fd_ = fcntl(fd_, F_DUPFD_CLOEXEC, 3);
      holding_fd_ = open_holding_file();
      for (held_descriptor& h : held_)
        if (h.held) h.saved = fcntl(held_index(h), F_DUPFD_CLOEXEC, 3);
      bool saved_all = true;
      for (held_descriptor& h : held_)
        if (h.held && h.saved < 0) saved_all = false;
      if (draw_fd_ < 0 || holding_fd_ < 0 || !saved_all) {
        // Without a place to hold them, 1 and 2 stay as they are.
        for (held_descriptor& h : held_) h.held = false;
      }
    }
    if (draw_fd_ < 0) draw_fd_ = fd_;
    // The terminal brings nothing but its hang-up, which the door's waits
    // hear of at once.
    if (is_terminal_) {
      watch_fd(draw_fd_, 0);
      watched_ = true;
    }

    if (registry.active) registry.active->give_back();
    registry.active = this;
    if (!registry.hooks_added) {
      registry.hooks_added = true;
      add_exit_hook(exit_hook);
      add_slice_hook(slice_hook, after_slice_hook);
      add_terminal_handover(release_hook, retake_hook);
    }
    if (is_terminal_ && !registry.resize_handler_set) {
      struct sigaction action{};
      action.sa_handler = on_resize;
      action.sa_flags = SA_RESTART;
      sigemptyset(&action.sa_mask);
      registry.resize_handler_set = sigaction(SIGWINCH, &action, &registry.previous_resize_action) == 0;
    }
    take();
  }

  ~tty_console() override {
    give_back();
    stop_watching();
    if (registry.active == this) registry.active = nullptr;
    if (registry.resize_handler_set && !registry.active) {
      sigaction(SIGWINCH, &registry.previous_resize_action, nullptr);
      registry.resize_handler_set = false;
    }
    for (held_descriptor& h : held_)
      if (h.saved >= 0) close(h.saved);
    if (holding_fd_ >= 0) close(holding_fd_);
    if (draw_fd_ != fd_) close(draw_fd_);
    if (owns_fd_) close(fd_);
  }

  bool write(std::string_view) override {
    if (state_ == holding && monotonic_ns() - last_frame_ns_ >= burst_frame_ns) draw_now();
    return !failed_;
  }

  void flush() override {
    if (state_ == holding) draw_now();
  }

  // Around an interactive program (the sysop's shell, through
  // exec_program's terminal handover): the terminal is lent as it is, on the
  // door's screen, and taken back afterwards with a full repaint.
  void release_terminal() {
    if (state_ != holding) return;
    draw_now();
    write_fully(draw_fd_, tty_drawing::lend_sequence());
    stop_holding();
    state_ = lent;
  }

  void retake_terminal() {
    if (state_ != lent) return;
    start_holding();
    write_fully(draw_fd_, "\x1b[?7l");
    drawing_.invalidate(true);
    state_ = holding;
    draw_now();
  }

  // The exit hook's work: plain system calls only.
  void give_back() {
    if (state_ == given_back) return;
    write_fully(draw_fd_, tty_drawing::give_back_sequence());
    leave_last_screen();
    if (state_ == holding) stop_holding();
    state_ = given_back;
  }

 private:
  enum run_state : uint8_t { holding, lent, given_back };
  struct held_descriptor {
    bool held = false;
    int saved = -1;  // the descriptor's own file, while it points at the holding file
  };

  int held_index(const held_descriptor& h) const { return &h == &held_[0] ? STDOUT_FILENO : STDERR_FILENO; }

  void take() {
    start_holding();
    failed_ = !write_fully(draw_fd_, tty_drawing::take_sequence());
    ask_size();
    state_ = holding;
    last_frame_ns_ = 0;
  }

  void start_holding() {
    // What the program already put into its buffers belongs before us.
    std::fflush(stdout);
    std::fflush(stderr);
    for (held_descriptor& h : held_)
      if (h.held) dup2(holding_fd_, held_index(h));
  }

  // Puts 1 and 2 back and shows what they received meanwhile, in the order
  // it came.
  void stop_holding() {
    bool any = false;
    for (held_descriptor& h : held_)
      if (h.held) {
        dup2(h.saved, held_index(h));
        any = true;
      }
    if (!any) return;
    char chunk[4096];
    off_t at = 0;
    for (;;) {
      ssize_t n = pread(holding_fd_, chunk, sizeof chunk, at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      if (!write_fully(draw_fd_, chunk, static_cast<std::size_t>(n))) break;
      at += n;
    }
    if (ftruncate(holding_fd_, 0) != 0) {
      // Shown again next time; nothing is lost.
    }
  }

  // A PC leaves the door's last screen standing when the door ends (its
  // usage text, its last message); the terminal keeps the text of the rows
  // in use, without colours, below what it showed before.
  void leave_last_screen() {
    auto blank = [](uint8_t ch) { return ch == ' ' || ch == 0x00 || ch == 0xFF; };
    int last_row = -1;
    for (int row = 0; row < screen_.rows(); ++row)
      for (int column = 0; column < screen_columns; ++column)
        if (!blank(screen_.cell(row, column).ch)) last_row = row;
    char line[screen_columns * 3 + 2];
    for (int row = 0; row <= last_row; ++row) {
      const screen_cell* cells = screen_.row_cells(row);
      int end = screen_columns;
      while (end > 0 && blank(cells[end - 1].ch)) --end;
      std::size_t size = 0;
      for (int column = 0; column < end; ++column) {
        std::string_view glyph = pc_glyph_utf8(cells[column].ch);
        for (char c : glyph) line[size++] = c;
      }
      line[size++] = '\r';
      line[size++] = '\n';
      if (!write_fully(draw_fd_, line, size)) return;
    }
  }

  void ask_size() {
    int rows = drawing_.view_rows(), columns = drawing_.view_columns();
    winsize size{};
    if (is_terminal_ && ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
      rows = size.ws_row;
      columns = size.ws_col;
    }
    drawing_.set_view(rows, columns);
  }

  void draw_now() {
    if (failed_) return;
    if (registry.resized) {
      registry.resized = 0;
      ask_size();
    }
    frame_.clear();
    drawing_.draw(frame_);
    last_frame_ns_ = monotonic_ns();
    // A terminal that cannot be written any more (hung up) is not drawn on
    // again; the door hears of it through the next write.
    if (!frame_.empty() && !write_fully(draw_fd_, frame_)) failed_ = true;
  }

  static void exit_hook() {
    if (registry.active) registry.active->give_back();
  }
  static void slice_hook() {
    if (registry.active) registry.active->flush();
  }
  static void after_slice_hook() {
    if (registry.active) registry.active->check_hang_up();
  }

  // A terminal that hung up is drawn on no more, as after a failed write.
  void check_hang_up() {
    if (!watched_ || !(last_wait_report(draw_fd_).events & (POLLHUP | POLLERR | POLLNVAL))) return;
    failed_ = true;
    stop_watching();
  }
  void stop_watching() {
    if (!watched_) return;
    unwatch_fd(draw_fd_);
    watched_ = false;
  }
  static void release_hook() {
    if (registry.active) registry.active->release_terminal();
  }
  static void retake_hook() {
    if (registry.active) registry.active->retake_terminal();
  }

  int fd_;
  bool owns_fd_;
  bool is_terminal_;
  int draw_fd_ = -1;
  int holding_fd_ = -1;
  held_descriptor held_[2];
  text_screen& screen_;
  tty_drawing drawing_;
  std::string frame_;
  run_state state_ = given_back;
  bool failed_ = false;
  bool watched_ = false;  // its descriptor is in the door's waits
  int64_t last_frame_ns_ = 0;
};

}  // namespace

std::unique_ptr<console> make_tty_console(int fd, bool owns_fd, text_screen& screen) {
  return std::make_unique<tty_console>(fd, owns_fd, screen);
}

}  // namespace platform
