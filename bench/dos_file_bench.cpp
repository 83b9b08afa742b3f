// The DOS file layer on the host's file system: the raw line reader over a
// PCBOARD.DAT-sized file, and text-file writes of 64-byte lines.
#include <string>

#include <benchmark/benchmark.h>

#include "platform/doubles/test_machine.h"
#include "platform/state_reset.h"
#include "support/dos_file.h"

namespace {

// A board directory on C: with the real POSIX file system behind the layer
// and nothing between them.
struct bench_board {
  platform::test_machine machine{platform::plain_files()};
  platform::temp_dir& dir = machine.drive;

  bench_board() { platform::reset_all_state(); }
};

// 150 lines like a host configuration: paths, numbers, switches, texts.
std::string pcboard_dat_like() {
  static const char* const samples[] = {"*** PCBoard Version 15.0 ***", "SYSOP", "-1", " 0", "C:\\PCB\\MAIN\\USERS",
                                        "C:\\PCB\\MAIN\\CALLER", "38400", "ATZ^M", "Welcome to the board!",
                                        "C:\\PCB\\GEN\\NEWS", "1", "30", "03:00", "04:00"};
  std::string bytes;
  for (int i = 0; i < 150; ++i) bytes += std::string(samples[i % 14]) + "\r\n";
  return bytes;
}

void read_raw_line_whole_file(benchmark::State& state) {
  bench_board board;
  board.dir.write("PCBOARD.DAT", pcboard_dat_like());
  support::counted_str<255> line;
  int64_t lines = 0;
  for (auto _ : state) {
    support::text_file f;
    support::text_assign(f, "C:\\PCBOARD.DAT");
    support::text_reset(f);
    for (;;) {
      support::read_raw_line(f, line, 256);
      if (line.view() == "\x1a") break;
      ++lines;
    }
    support::text_close(f);
  }
  if (lines != 150 * static_cast<int64_t>(state.iterations())) state.SkipWithError("lines went missing");
  state.SetItemsProcessed(lines);
  state.counters["lines_per_file"] = 150;
}
BENCHMARK(read_raw_line_whole_file)->Unit(benchmark::kMicrosecond);

const std::string line_62 = std::string(62, 'm');  // 64 bytes with CR LF

// Lines written into one open file (the reports), 1000 per open.
void text_write_lines(benchmark::State& state) {
  bench_board board;
  for (auto _ : state) {
    support::text_file f;
    support::text_assign(f, "C:\\REPORT.TXT");
    support::text_rewrite(f);
    for (int i = 0; i < 1000; ++i) support::text_write_line(f, line_62);
    support::text_close(f);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(text_write_lines)->Unit(benchmark::kMicrosecond);

// One line per open, append and close (the caller log and the sysop
// report): lock, append point and all.
void text_append_one_line(benchmark::State& state) {
  bench_board board;
  for (auto _ : state) {
    support::text_file f;
    support::text_assign(f, "C:\\CALLER.LOG");
    support::text_append(f);
    support::text_write_line(f, line_62);
    support::text_close(f);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(text_append_one_line)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
