// The built door as a child of a whole-process probe, with no threads of
// the probe's own in the way: a board of its own, the caller on a socket
// pair (or the sysop at the local keyboard), and what the kernel counts
// for the process (processor time, context switches) read from /proc.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/testhost/testhost.h"

namespace probe {

// What the kernel has counted for a process so far.
struct process_counts {
  double run_ms = 0;          // processor time, from the scheduler's own sum
  long long switches = 0;     // context switches, voluntary and not
  long long voluntary = 0;
  long long ticks = 0;        // utime + stime of /proc/PID/stat, in clock ticks
  bool ok = false;
};

inline process_counts read_counts(pid_t pid) {
  process_counts c;
  std::ifstream sched("/proc/" + std::to_string(pid) + "/sched");
  std::string line;
  bool runtime_seen = false;
  while (std::getline(sched, line)) {
    auto value = [&] { return line.substr(line.find(':') + 1); };
    if (line.rfind("se.sum_exec_runtime", 0) == 0) {
      c.run_ms = std::atof(value().c_str());
      runtime_seen = true;
    }
  }
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  while (std::getline(status, line)) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
      c.voluntary = std::atoll(line.c_str() + 24);
      c.switches += c.voluntary;
    } else if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
      c.switches += std::atoll(line.c_str() + 27);
    }
  }
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::size_t close_paren = all.rfind(')');
  if (close_paren != std::string::npos) {
    std::istringstream fields(all.substr(close_paren + 2));
    std::string f;
    for (int i = 3; i <= 15 && fields >> f; ++i)
      if (i == 14 || i == 15) c.ticks += std::atoll(f.c_str());
  }
  c.ok = runtime_seen;
  return c;
}

inline double monotonic_s() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A process that wakes once a second and does nothing else: what an idle
// door is measured beside.
inline pid_t start_once_a_second() {
  pid_t pid = fork();
  if (pid == 0) {
    for (;;) {
      timespec one{1, 0};
      nanosleep(&one, nullptr);
    }
  }
  return pid;
}

// The built door, or the one PROBE_DOOR names (to set two builds side by
// side).
inline const char* door_program() {
  const char* other = std::getenv("PROBE_DOOR");
  return other && *other ? other : QUILLET_BINARY;
}

struct door_call {
  enum class who { sysop, caller };
  who kind = who::caller;
  std::string driver = "INTERRUPT";  // the configuration's first line
  std::string com_options;           // after fd:3, e.g. ",baud=2400"
  std::string console = "plain";     // TARVIK_CONSOLE
  std::string clock = "1992-05-26T10:05:00";
  int keyboard_timeout_minutes = 0;
  std::string welcome = "Welcome, $FIRST$.\r\n";
};

// One door: its board, the process, the end the probe talks to (the
// caller's socket, or the door's standard output for the sysop's call) and
// the local keyboard's pipe.
class door_child {
 public:
  explicit door_child(const door_call& call) : call_(call) {}
  ~door_child() { stop(); }
  door_child(const door_child&) = delete;
  door_child& operator=(const door_child&) = delete;

  testhost::board& board() { return board_; }

  bool lay_out() {
    testhost::board_files f;
    f.config.serial_driver = call_.driver;
    f.dat.keyboard_timeout(call_.keyboard_timeout_minutes);
    if (call_.kind == door_call::who::sysop)
      f.sys.local_caller();
    else
      f.dat.port("COM1");
    return f.write_to(board_) && board_.write("QWELCOME", call_.welcome);
  }

  bool start() {
    int line[2] = {-1, -1};
    int keys[2] = {-1, -1};
    int out[2] = {-1, -1};
    bool remote = call_.kind == door_call::who::caller;
    if (remote && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line) != 0) return false;
    if (pipe2(keys, O_CLOEXEC) != 0) return false;
    if (!remote && pipe2(out, O_CLOEXEC) != 0) return false;
    const std::string program = door_program();
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      dup2(keys[0], 0);
      int null = open("/dev/null", O_RDWR | O_CLOEXEC);
      dup2(remote ? null : out[1], 1);
      dup2(null, 2);
      if (remote) dup2(line[1], 3);
      if (chdir(board_.dir().c_str()) != 0) _exit(126);
      clearenv();
      setenv("PATH", "/usr/bin:/bin", 1);
      setenv("TARVIK_CONSOLE", call_.console.c_str(), 1);
      setenv("TARVIK_CLOCK", call_.clock.c_str(), 1);
      if (remote) setenv("TARVIK_COM1", ("fd:3" + call_.com_options).c_str(), 1);
      execl(program.c_str(), program.c_str(), "QUILLET.CFG", "C:\\", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(keys[0]);
    keyboard_ = keys[1];
    if (remote) {
      close(line[1]);
      talk_ = line[0];
    } else {
      close(out[1]);
      talk_ = out[0];
    }
    fcntl(talk_, F_SETFL, fcntl(talk_, F_GETFL) | O_NONBLOCK);
    return true;
  }

  pid_t pid() const { return pid_; }
  int talk_fd() const { return talk_; }
  // Where the door's prompts are answered: the caller's line, or the local
  // keyboard for the sysop's own call.
  bool type(std::string_view bytes) {
    int fd = call_.kind == door_call::who::caller ? talk_ : keyboard_;
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EAGAIN) {
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, 100);
      } else {
        return false;
      }
    }
    return true;
  }

  // Takes in what has arrived, without waiting; false at end of file.
  bool take_in() {
    char chunk[65536];
    for (;;) {
      ssize_t n = read(talk_, chunk, sizeof chunk);
      if (n > 0) {
        seen_.append(chunk, static_cast<std::size_t>(n));
        received_ += static_cast<std::size_t>(n);
        hash(chunk, static_cast<std::size_t>(n));
        if (seen_.size() > (1u << 20)) seen_.erase(0, seen_.size() - 4096);
        continue;
      }
      if (n == 0) {
        ended_ = true;
        return false;
      }
      return errno == EAGAIN || errno == EINTR;
    }
  }
  bool seen(std::string_view text) const { return seen_.find(text) != std::string::npos; }
  void forget_seen() { seen_.clear(); }
  bool ended() const { return ended_; }
  std::size_t received() const { return received_; }
  uint64_t stream_hash() const { return hash_; }

  // Waits until text has arrived (reading as fast as it comes).
  bool wait_for(std::string_view text, double seconds) {
    double end = monotonic_s() + seconds;
    while (!seen(text)) {
      if (ended_ || monotonic_s() >= end) return false;
      pollfd p{talk_, POLLIN, 0};
      poll(&p, 1, 50);
      take_in();
    }
    return true;
  }

  // Welcome, Enter, the menu: the door then waits for the caller's choice.
  bool to_the_menu(double seconds = 20) {
    if (!wait_for("Press (Enter) to continue", seconds) || !type("\r")) return false;
    return wait_for("uit ? ", seconds);
  }

  // Q at the menu; end_status then waits for the door's end.
  bool send_quit() {
    forget_seen();
    return type("Q\r");
  }
  // Waits for the door's end (reading what it still sends); its exit code,
  // 128 + the signal that ended it, or -1 when it did not end in time.
  int end_status(double seconds = 30) {
    double end = monotonic_s() + seconds;
    while (pid_ > 0 && monotonic_s() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        take_in();
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      pollfd p{talk_, POLLIN, 0};
      poll(&p, 1, ended_ ? 5 : 50);
      take_in();
    }
    return -1;
  }
  int quit(double seconds = 30) { return send_quit() ? end_status(seconds) : -1; }

  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    if (talk_ >= 0) close(talk_);
    if (keyboard_ >= 0) close(keyboard_);
    talk_ = keyboard_ = -1;
  }

 private:
  void hash(const char* bytes, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      hash_ ^= static_cast<uint8_t>(bytes[i]);
      hash_ *= 1099511628211ull;
    }
  }

  door_call call_;
  testhost::board board_;
  pid_t pid_ = -1;
  int talk_ = -1;
  int keyboard_ = -1;
  std::string seen_;
  std::size_t received_ = 0;
  uint64_t hash_ = 14695981039346656037ull;
  bool ended_ = false;
};

}  // namespace probe
