// The output channel: 80-character lines through out_raw to a local console
// of "none" (shown nowhere), for a local caller. Counts lines per second.
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "platform/doubles/test_machine.h"
#include "platform/state_reset.h"
#include "support/dos_file.h"
#include "support/host_data.h"
#include "support/run_state.h"
#include "term/local_screen.h"
#include "term/output.h"

namespace {

struct bench_terminal {
  std::unique_ptr<platform::console> none = platform::make_posix_console("none", 1);
  platform::test_machine machine{platform::plain_files()};

  bench_terminal() {
    machine.use_console(*none);
    platform::reset_all_state();
    term::screen_init();
    support::board.pcb.set_flag(support::sys::display_flag, true);
  }
  ~bench_terminal() { platform::reset_all_state(); }
};

// A line of text as a listing sends it, without its line end.
const std::string line_80 = [] {
  std::string s;
  const std::string words = "The quick brown fox jumps over the lazy dog, ";
  while (s.size() < 80) s += words;
  return s.substr(0, 80);
}();

void out_text_80(benchmark::State& state) {
  bench_terminal terminal;
  for (auto _ : state) term::out_text(line_80);
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(out_text_80);

// With its line end, as out_line sends it: three out_raw calls a line.
void out_line_80(benchmark::State& state) {
  bench_terminal terminal;
  for (auto _ : state) term::out_line(line_80);
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(out_line_80);

}  // namespace

BENCHMARK_MAIN();
