// What an idle door costs: give_up_slice in a loop for a while with the
// POSIX clock and keyboard installed, then processor time (user + system)
// over wall time.
//
//   build/bench/idle_wait_probe [SECONDS] < input
//
// Try it with standard input a pipe that stays open and sends nothing
// (sleep 30 | idle_wait_probe), with /dev/null (end of input at once) and
// with a terminal.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/doubles/test_machine.h"
#include "platform/posix.h"

namespace {

double processor_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
  double wanted = argc > 1 ? std::atof(argv[1]) : 10.0;
  if (wanted <= 0) wanted = 10.0;
  const char* setting = std::getenv("TARVIK_CLOCK");

  auto clock = platform::make_posix_clock(setting ? setting : "");
  auto keys = platform::make_posix_keyboard(STDIN_FILENO);
  platform::test_machine machine{platform::plain_files()};
  machine.use_clock(*clock);
  machine.use_keyboard(*keys);

  long slices = 0;
  double cpu_start = processor_seconds();
  auto start = std::chrono::steady_clock::now();
  auto end = start + std::chrono::duration<double>(wanted);
  while (std::chrono::steady_clock::now() < end) {
    platform::give_up_slice();
    ++slices;
  }
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double cpu = processor_seconds() - cpu_start;

  std::printf("wall %.2f s, processor %.4f s: %.3f%% of one core; %ld slices (%.0f a second); "
              "keyboard %s\n",
              wall, cpu, 100.0 * cpu / wall, slices, slices / wall,
              keys->wait_fd() < 0 ? "ended or full" : "open");
  return 0;
}
