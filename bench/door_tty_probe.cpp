// The tty drawing through the whole door: the built door on the sample
// board, its local screen drawn on a pseudo-terminal of 80 x 25, shows a
// last-caller report of N lines non-stop (the menu's "D NS"). Everything
// the door writes to the terminal from the command to the prompt after the
// report is counted; a run with an empty report is taken off, so what is
// left is the cost of the lines.
//
// Two calls: the sysop at the console, and a remote caller on a socket read
// as fast as it comes. Nothing paces either listing (the socket takes the
// bytes as fast as the door sends them), so the door hardly waits and the
// screen is drawn about every 40 ms of the burst.
//
// With a BAUD, a third call: the remote caller's line paced at that speed,
// as a modem line is, so the door waits for the line all through the
// listing and the screen is drawn at every wait.
//
//   door_tty_probe [LINES [BAUD]]   (10000 lines by default)
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifndef QUILLET_BINARY
#error "built by bench/CMakeLists.txt with the paths of the door and the sample-board tool"
#endif

namespace {

struct run_result {
  bool ok = false;
  long long bytes = 0;         // written to the terminal for the listing
  long long caller_bytes = 0;  // sent to the caller meanwhile
  double seconds = 0;
};

bool write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  return static_cast<bool>(out);
}

bool write_all(int fd, const std::string& bytes) {
  return write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

// The two ends the probe reads: the terminal, and the caller's socket (read
// so that the door never waits for it). Prompts are looked for where the
// text arrives whole: the caller's stream when there is a caller (the
// terminal gets only the cells that changed).
struct ends {
  int terminal = -1;
  int caller = -1;
  std::string seen;  // recent bytes of the stream prompts are looked for in
};

// Reads until `wanted` has arrived (empty: until `seconds` have passed or the
// door has gone), counting the bytes of each end.
bool read_until(ends& e, const std::string& wanted, long long& terminal_count, long long& caller_count,
                double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (wanted.empty() || e.seen.find(wanted) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= end) return wanted.empty();
    pollfd p[2] = {{e.terminal, POLLIN, 0}, {e.caller, POLLIN, 0}};
    if (poll(p, e.caller >= 0 ? 2 : 1, 20) <= 0) continue;
    char chunk[65536];
    for (int i = 0; i < (e.caller >= 0 ? 2 : 1); ++i) {
      if (!(p[i].revents & (POLLIN | POLLHUP))) continue;
      ssize_t n = read(p[i].fd, chunk, sizeof chunk);
      if (n <= 0) return wanted.empty();
      (i == 0 ? terminal_count : caller_count) += n;
      if ((i == 1) == (e.caller >= 0)) {
        e.seen.append(chunk, static_cast<std::size_t>(n));
        if (e.seen.size() > (1u << 20)) e.seen.erase(0, e.seen.size() - 4096);
      }
    }
  }
  return true;
}

bool lay_out_board(std::string& board, bool remote) {
  char pattern[] = "/tmp/quillet-tty-probe-XXXXXX";
  if (!mkdtemp(pattern)) return false;
  board = pattern;
  std::string command = std::string(MAKE_SAMPLE_BOARD) + (remote ? " --remote " : " ") + board + " >/dev/null";
  return std::system(command.c_str()) == 0;
}

run_result run_door(const std::string& board, int lines, bool remote, int baud) {
  run_result result;
  std::string listing;
  for (int i = 1; i <= lines; ++i) {
    char line[96];
    std::snprintf(line, sizeof line, "Line %05d of the listing: a caller's message of some seventy characters\r\n", i);
    listing += line;
  }
  // The report the menu's D shows (the ANSI one to a caller with graphics).
  if (!write_file(board + "/LASTCALL.ANS", listing) || !write_file(board + "/LASTCALL.TXT", listing)) return result;

  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return result;
  int line[2] = {-1, -1};
  if (remote && socketpair(AF_UNIX, SOCK_STREAM, 0, line) != 0) return result;
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    if (remote) {
      dup2(line[1], 3);
      std::string com1 = "fd:3";
      if (baud > 0) com1 += ",baud=" + std::to_string(baud);
      setenv("TARVIK_COM1", com1.c_str(), 1);
    }
    if (chdir(board.c_str()) != 0) _exit(126);
    // The sample board logs the caller on now: the real clock.
    unsetenv("TARVIK_CLOCK");
    unsetenv("TARVIK_CONSOLE");  // a terminal: the tty console
    setenv("TARVIK_SCREEN_DUMP", "SCREEN.DMP", 1);
    execl(QUILLET_BINARY, QUILLET_BINARY, "QUILLET.CFG", "C:\\", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(slave);
  if (remote) close(line[1]);
  ends e{master, remote ? line[0] : -1, {}};
  int keys = remote ? line[0] : master;  // who answers the door's prompts
  long long ignored = 0, ignored_too = 0;
  bool ok = read_until(e, "Press (Enter) to continue", ignored, ignored_too, 10);
  ok = ok && write_all(keys, "\r") && read_until(e, "uit ? ", ignored, ignored_too, 10);
  // The screen settles before the count begins.
  read_until(e, "", ignored, ignored_too, 0.3);
  // D with a non-stop request: the whole report without a More prompt; the
  // count takes in the frame drawn while the door waits at the prompt after.
  e.seen.clear();
  auto start = std::chrono::steady_clock::now();
  ok = ok && write_all(keys, "D NS\r") &&
       read_until(e, "Press (Enter) to continue", result.bytes, result.caller_bytes, 3600);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  read_until(e, "", result.bytes, result.caller_bytes, 0.3);
  ok = ok && write_all(keys, "\r");
  read_until(e, "", ignored, ignored_too, 0.3);
  ok = ok && write_all(keys, "Q\r");
  if (ok) read_until(e, "", ignored, ignored_too, 20);  // to the door's end
  if (!ok) {
    kill(pid, SIGTERM);
  }
  close(master);
  if (remote) close(line[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  // Shown to its end: the last screen still holds the report's last line.
  std::ifstream dump(board + "/SCREEN.DMP", std::ios::binary);
  std::string screen((std::istreambuf_iterator<char>(dump)), std::istreambuf_iterator<char>());
  // Room for any int: a cut number would never be found.
  char last[24];
  std::snprintf(last, sizeof last, "Line %05d", lines);
  if (lines > 0 && screen.find(last) == std::string::npos) result.ok = false;
  return result;
}

run_result measure(int lines, bool remote, int baud) {
  std::string board;
  run_result r;
  if (lay_out_board(board, remote)) r = run_door(board, lines, remote, baud);
  if (!r.ok) {
    std::fprintf(stderr, "the board is kept: %s\n", board.c_str());
  } else if (!board.empty()) {
    std::system(("rm -rf " + board).c_str());
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  int lines = argc > 1 ? std::atoi(argv[1]) : 10000;
  int baud = argc > 2 ? std::atoi(argv[2]) : 0;
  if (lines < 1 || baud < 0) return 2;
  std::printf("a report of %d lines shown non-stop (D NS) on an 80x25 pseudo-terminal\n", lines);
  struct call_kind {
    const char* name;
    bool remote;
    int baud;
  };
  std::vector<call_kind> calls = {{"the sysop at the console", false, 0}, {"a remote caller on a socket", true, 0}};
  if (baud > 0) calls.push_back({"a remote caller on a paced line", true, baud});
  for (const auto& call : calls) {
    run_result empty = measure(0, call.remote, call.baud);
    run_result full = measure(lines, call.remote, call.baud);
    if (!empty.ok || !full.ok) {
      std::fprintf(stderr, "%s: the door did not show the report and end normally\n", call.name);
      return 1;
    }
    std::printf("%s", call.name);
    if (call.baud) std::printf(" (%d baud)", call.baud);
    std::printf("\n  bytes to the terminal: %lld (an empty report: %lld)\n", full.bytes, empty.bytes);
    std::printf("  bytes per line shown:  %.2f\n", static_cast<double>(full.bytes - empty.bytes) / lines);
    if (call.remote) std::printf("  bytes to the caller:   %lld\n", full.caller_bytes);
    std::printf("  time:                  %.3f s\n", full.seconds);
  }
  return 0;
}
