// The door's share of one core while it talks to a slow line or waits for a
// key, measured as processor time of the door's thread over wall time:
//
//   serial_paced_probe paced [interrupt|bios] [BYTES] [BAUD]
//       BYTES (65536) through com_send on a line paced at BAUD (2400)
//   serial_paced_probe idle [interrupt|bios] [SECONDS]
//       waiting for a key that does not come, as wait_key does, for SECONDS (10)
//
// Without arguments: both, with both drivers (about ten minutes at 2400 baud).
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "platform/doubles/test_machine.h"
#include "platform/pc_hardware.h"
#include "platform/posix.h"
#include "platform/posix_lines.h"
#include "platform/services.h"
#include "platform/state_reset.h"
#include "serial/com.h"
#include "support/run_state.h"
#include "support/strings.h"

namespace {

// Runs the serial layer against a reader thread on a socket pair and prints the door thread's
// processor time as a share of wall time. Each measurement lives inside one caller_line, which
// opens the connection before the loop and takes it down after. The real clock is installed in
// main before any line is opened.
double thread_cpu_s() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double wall_s() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct caller_line {
  caller_line(bool bios, uint32_t baud) {
    socketpair(AF_UNIX, SOCK_STREAM, 0, fd);
    reader = std::thread([this] {
      char buf[4096];
      for (;;) {
        ssize_t n = read(fd[1], buf, sizeof buf);
        if (n <= 0) return;
        got.fetch_add(static_cast<std::size_t>(n));
      }
    });
    platform::reset_all_state();
    platform::fd_line::options opts;
    opts.baud = baud;
    platform::attach_line(1, std::make_unique<platform::fd_line>(fd[0], fd[0], opts));
    serial::com_select_port(1);
    support::run.use_bios_driver = bios;
    support::run.local_caller = false;
    serial::com_open();
  }
  // The order matters: the port is closed while its socket still exists, shutdown makes the
  // reader's read return 0, and the descriptors are closed only after the thread using one of them
  // has gone.
  ~caller_line() {
    serial::com_close();
    platform::reset_pc_hardware();
    shutdown(fd[0], SHUT_RDWR);
    reader.join();
    close(fd[0]);
    close(fd[1]);
  }
  int fd[2] = {-1, -1};
  std::atomic<std::size_t> got{0};
  std::thread reader;
};

void paced(bool bios, std::size_t bytes, uint32_t baud) {
  caller_line line(bios, baud);
  std::string text(255, 'p');
  double wall = wall_s(), cpu = thread_cpu_s();
  // The last piece is cut to fit: 65,536 bytes are 257 texts of 255 and one single byte. The wait
  // below compares against this exact count.
  for (std::size_t sent = 0; sent < bytes; sent += text.size())
    serial::com_send(std::string_view(text).substr(0, std::min(text.size(), bytes - sent)));
  serial::com_flush();
  while (line.got.load() < bytes) support::give_up_slice();
  // Read once the reader has everything, so the time covers delivery and not just queueing. Both
  // variables turn from start readings into durations here.
  wall = wall_s() - wall;
  cpu = thread_cpu_s() - cpu;
  // At ten bits a byte, 2,400 baud is 240 bytes/s, so 65,536 bytes take about 273 s.
  std::printf("paced %-9s %zu bytes at %u baud: %.1f s (%.0f bytes/s, line %.0f), processor %.3f s = %.3f%% of a core\n",
              bios ? "bios" : "interrupt", bytes, baud, wall, static_cast<double>(bytes) / wall, baud / 10.0,
              cpu, 100 * cpu / wall);
}

void idle(bool bios, double seconds) {
  caller_line line(bios, 0);
  double wall = wall_s(), cpu = thread_cpu_s();
  // A character that arrives is read and dropped. Loss of carrier ends the run early, and the
  // share is then taken over the time that really passed.
  while (wall_s() - wall < seconds) {
    if (serial::com_char_ready()) serial::com_get_char();
    if (!serial::com_carrier()) break;
    support::give_up_slice_to_next_second();
  }
  wall = wall_s() - wall;
  cpu = thread_cpu_s() - cpu;
  std::printf("idle  %-9s waiting for a key %.1f s: processor %.4f s = %.3f%% of a core\n",
              bios ? "bios" : "interrupt", wall, cpu, 100 * cpu / wall);
}

}  // namespace

int main(int argc, char** argv) {
  std::unique_ptr<platform::clock> clock = platform::make_posix_clock("");
  platform::test_machine machine{platform::plain_files()};
  machine.use_clock(*clock);
  std::string what = argc > 1 ? argv[1] : "";
  std::string driver = argc > 2 ? argv[2] : "";
  // With no driver named both passes run; a word that matches neither runs nothing.
  for (bool bios : {false, true}) {
    if (!driver.empty() && driver != (bios ? "bios" : "interrupt")) continue;
    // The third argument is seconds for idle but bytes for paced, so it is read only when that
    // kind was named.
    if (what.empty() || what == "idle") idle(bios, what == "idle" && argc > 3 ? std::atof(argv[3]) : 10);
    if (what.empty() || what == "paced")
      paced(bios, what == "paced" && argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 65536,
            what == "paced" && argc > 4 ? static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10)) : 2400);
    std::fflush(stdout);
  }
  return 0;
}
