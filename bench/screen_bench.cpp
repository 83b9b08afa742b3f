// The local screen's two costs: interpreting the door's output (ANSI text
// into the virtual screen's cells) and drawing the screen on a terminal.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/doubles/test_machine.h"
#include "platform/state_reset.h"
#include "platform/text_screen.h"
#include "platform/tty_drawing.h"
#include "term/local_screen.h"

namespace {

// About 1 MB of what a door sends: coloured lines, cursor moves, line
// erases, now and then a clear screen.
std::string mixed_output() {
  std::string out;
  const char* colours[] = {"\x1b[0;1;33m", "\x1b[0;36m", "\x1b[1;37;44m", "\x1b[0m", "\x1b[31m"};
  for (int line = 0; out.size() < 1'000'000; ++line) {
    if (line % 200 == 0) out += "\x1b[2J\x1b[H";
    out += colours[line % 5];
    out += "Line ";
    out += std::to_string(line);
    out += ": the last caller left a message of some seventy characters";
    if (line % 7 == 0) out += "\x1b[s\x1b[10;60H\xc9\xcd\xcd\xbb\x1b[u";
    if (line % 11 == 0) out += "\x1b[K";
    out += "\x1b[0m\r\n";
  }
  return out;
}

// Interpreting: the console hands over its pending text in pieces of up to
// 128 bytes (its buffer), sequences cut wherever a piece ends.
void ansi_write_mixed(benchmark::State& state) {
  const std::string text = mixed_output();
  platform::pc_screen().reset(25, false);
  platform::test_machine machine{platform::plain_files()};
  // PCB=/BIO: the screen is written through the video BIOS.
  if (state.range(0) != 0) machine.env.variables["PCB"] = "/BIO";
  platform::reset_all_state();
  term::screen_init();
  term::full_window();
  for (auto _ : state) {
    for (std::size_t at = 0; at < text.size(); at += 128) term::ansi_write(std::string_view(text).substr(at, 128));
    machine.console.written.clear();
    benchmark::DoNotOptimize(platform::pc_screen().changes());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.SetLabel(state.range(0) == 0 ? "direct video" : "through the BIOS");
}
BENCHMARK(ansi_write_mixed)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Drawing: a listing of 10,000 lines scrolling in the caller's window above
// two status rows, drawn every n lines (1: a slow line, each line a wait;
// 25: a fast listing, a frame every screenful or so).
void tty_listing(benchmark::State& state) {
  constexpr int lines = 10'000;
  const int lines_per_frame = static_cast<int>(state.range(0));
  int64_t bytes = 0;
  for (auto _ : state) {
    platform::text_screen screen;
    screen.set_attribute(0x70);
    screen.go_to(1, 24);
    screen.write(" (28800E) SOME CALLER - SOMEWHERE                     QUILLET 12:00  12:05 ",
                 platform::video_write::direct);
    screen.set_window(1, 1, 80, 23);
    screen.go_to(1, 1);
    platform::tty_drawing drawing(screen);
    std::string frame;
    drawing.draw(frame);
    frame.clear();
    for (int line = 1; line <= lines; ++line) {
      screen.set_attribute(line % 3 == 0 ? 0x0E : 0x07);
      screen.write("Line " + std::to_string(line) + " of the listing: a caller's message of some length\r\n",
                   platform::video_write::direct);
      if (line % lines_per_frame == 0) {
        drawing.draw(frame);
        bytes += static_cast<int64_t>(frame.size());
        frame.clear();
      }
    }
  }
  state.counters["bytes_per_line"] =
      benchmark::Counter(static_cast<double>(bytes) / (static_cast<double>(state.iterations()) * lines));
  state.counters["lines"] = benchmark::Counter(static_cast<double>(state.iterations()) * lines,
                                               benchmark::Counter::kIsRate);
}
BENCHMARK(tty_listing)->Arg(1)->Arg(25)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
