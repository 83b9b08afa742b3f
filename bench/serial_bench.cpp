// Output through com_send to a caller on a socket pair who reads as fast as
// he can, with each driver, beside the same bytes written straight into the
// socket. Counters: MB/s of wall time, and the door's processor time per
// byte (the sending thread only; the reader's time is the caller's).
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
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

namespace {

// Times how fast, and at what processor cost, about a megabyte per round reaches a reader thread
// over a Unix socket pair, through the serial layer with each driver and by plain write calls as
// the baseline. Both routes count processor time only around the sending, then wait outside that
// span until the reader has the running total. Shutting down the sending end lets the reader
// finish and be joined.
constexpr std::size_t megabyte = 1 << 20;

double thread_cpu_ns() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// The caller: reads everything until the door's end closes.
struct reader {
  explicit reader(int fd) : thread([this, fd] {
    static char buf[1 << 16];
    for (;;) {
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) return;
      got.fetch_add(static_cast<std::size_t>(n), std::memory_order_relaxed);
    }
  }) {}
  void wait_for(std::size_t total) {
    while (got.load(std::memory_order_relaxed) < total) std::this_thread::yield();
  }
  // Declared before thread, so it is initialised before the reader starts adding to it. Relaxed
  // ordering is enough because only the count passes between the threads.
  std::atomic<std::size_t> got{0};
  std::thread thread;
};

struct socket_pair {
  socket_pair() { socketpair(AF_UNIX, SOCK_STREAM, 0, fd); }
  ~socket_pair() {
    if (fd[0] >= 0) close(fd[0]);
    if (fd[1] >= 0) close(fd[1]);
  }
  int fd[2] = {-1, -1};
};

// Cycles through the 90 printable characters from space to 'y', so the text holds no control
// codes.
std::string texts() {
  std::string t(255, ' ');
  for (std::size_t i = 0; i < t.size(); ++i) t[i] = static_cast<char>(' ' + i % 90);
  return t;
}

void report(benchmark::State& state, double cpu_ns, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["cpu_ns_per_byte"] = benchmark::Counter(cpu_ns / static_cast<double>(bytes));
}

void through_com_send(benchmark::State& state, bool bios) {
  static std::unique_ptr<platform::clock> real_clock = platform::make_posix_clock("");
  platform::test_machine machine{platform::plain_files()};
  machine.use_clock(*real_clock);
  socket_pair pair;
  reader caller(pair.fd[1]);
  platform::reset_all_state();
  platform::attach_line(1, std::make_unique<platform::fd_line>(pair.fd[0], pair.fd[0],
                                                                platform::fd_line::options{}));
  serial::com_select_port(1);
  support::run.use_bios_driver = bios;
  support::run.local_caller = false;
  serial::com_open();
  // The attached line belongs to the platform; this borrowed pointer is used only before
  // com_close.
  platform::line_backend* line = platform::com_uart(1)->line();
  const std::string text = texts();

  std::size_t total = 0;
  double cpu = 0;
  for (auto _ : state) {
    double start = thread_cpu_ns();
    std::size_t sent = 0;
    // Whole texts only, so a round overshoots: 4,113 calls of 255 bytes make 1,048,815, and total
    // takes that figure for the reader to match.
    for (; sent < megabyte; sent += text.size()) serial::com_send(text);
    serial::com_flush();
    while (line->out_len) platform::give_up_slice();
    // Draining the line counts as sending cost, but the yielding in wait_for does not.
    cpu += thread_cpu_ns() - start;
    total += sent;
    caller.wait_for(total);
  }
  report(state, cpu, total);
  serial::com_close();
  platform::reset_pc_hardware();
  // Ends the reader's blocking read. The join must come before caller is destroyed, because
  // destroying a joinable std::thread terminates the program.
  shutdown(pair.fd[0], SHUT_RDWR);
  caller.thread.join();
}

void straight_into_the_socket(benchmark::State& state, std::size_t block) {
  socket_pair pair;
  reader caller(pair.fd[1]);
  std::string bytes(block, 'x');
  std::size_t total = 0;
  double cpu = 0;
  for (auto _ : state) {
    double start = thread_cpu_ns();
    for (std::size_t sent = 0; sent < megabyte; sent += block) {
      // A write may take only part of the block, so off marks where the next one continues.
      std::size_t off = 0;
      while (off < block) off += static_cast<std::size_t>(write(pair.fd[0], bytes.data() + off, block - off));
    }
    cpu += thread_cpu_ns() - start;
    total += megabyte;
    caller.wait_for(total);
  }
  report(state, cpu, total);
  shutdown(pair.fd[0], SHUT_RDWR);
  caller.thread.join();
}

void BM_com_send_interrupt_driver(benchmark::State& state) { through_com_send(state, false); }
void BM_com_send_bios_driver(benchmark::State& state) { through_com_send(state, true); }
void BM_write_255_byte_texts(benchmark::State& state) { straight_into_the_socket(state, 255); }
void BM_write_16k_blocks(benchmark::State& state) { straight_into_the_socket(state, 16384); }

// Rates use wall time, since a sender asleep on a full socket uses no processor time and MB/s
// would look too high.
BENCHMARK(BM_com_send_interrupt_driver)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_com_send_bios_driver)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_write_255_byte_texts)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_write_16k_blocks)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
