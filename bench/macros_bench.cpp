// Macro expansion on the two kinds of line the door sends most (one without
// any macro, the menu line with its colours and minutes left), and a 1 MB
// ANSI screen shown non-stop to a local console of "none" with no serial
// line, through the real output routines: once with the console output
// going nowhere, once through the local screen's ANSI interpreter into the
// virtual screen, as the door routes it.
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "host/hooks.h"
#include "macros/display.h"
#include "macros/macros.h"
#include "macros/translate.h"
#include "platform/doubles/test_machine.h"
#include "platform/posix.h"
#include "platform/state_reset.h"
#include "platform/text_screen.h"
#include "support/dos_file.h"
#include "support/host_data.h"
#include "support/run_state.h"
#include "term/hooks.h"
#include "term/local_screen.h"
#include "term/output.h"

namespace {

// The real clock and a console of "none", as a door shows a file.
struct bench_board {
  std::unique_ptr<platform::clock> clock = platform::make_posix_clock("");
  std::unique_ptr<platform::console> console = platform::make_posix_console("none", 1);
  platform::test_machine machine{platform::plain_files()};
  platform::temp_dir& dir = machine.drive;

  bench_board() {
    machine.use_clock(*clock);
    machine.use_console(*console);
    platform::reset_all_state();
    // The macro layer's routines where the layers below call them; no time
    // limit, sysop keys or status rows.
    term::install_hooks({
        .expand_macros = macros::expand_macros,
        .translate = macros::translate,
        .show_help = macros::show_help,
    });
    host::install_hooks({
        .expand_command_macros = macros::expand_command_macros,
        .show_logoff_screen = macros::show_logoff_screen,
        .show_result_file = macros::show_result_file,
    });
    support::run.local_caller = true;  // no serial line
    support::board.pcb.set_text(support::sys::display_flag, "-1");
    support::board.pcb.set_word(support::sys::time_allowed, 60);
    support::board.pcb.set_text(support::sys::language_field, "    ");
  }
};

void expand_plain_line(benchmark::State& state) {
  bench_board board;
  const std::string_view line = "The quick brown fox jumps over the lazy dog. Pack my box with five dozen jugs!!!";
  for (auto _ : state) {
    support::counted_str<255> text = line;
    macros::expand_macros(text);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(expand_plain_line);

void expand_menu_line(benchmark::State& state) {
  bench_board board;
  support::run.graphics_on = true;
  const std::string_view line = "$BLUE$<$MAGENTA$@TIMELEFT@ $WHITE$minutes left$BLUE$> $DEFAULT$";
  for (auto _ : state) {
    support::counted_str<255> text = line;
    macros::expand_macros(text);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(expand_menu_line);

// Lines of 79 columns with colour changes, as drawing programs save them.
std::string ansi_screen(std::size_t bytes) {
  static const char* const colours[] = {"\x1b[0;1;33m", "\x1b[0;36m", "\x1b[1;44;37m", "\x1b[0m"};
  std::string text;
  for (int row = 0; text.size() < bytes; ++row) {
    text += colours[row % 4];
    text += std::string(30, static_cast<char>(0xB0 + row % 3));
    text += colours[(row + 1) % 4];
    text += " The board's news for today, line ";
    text += std::to_string(row);
    text += "\r\n";
  }
  text.resize(bytes);
  return text;
}

void display_ansi_file(benchmark::State& state) {
  bench_board board;
  if (state.range(0) == 1) {
    platform::pc_screen().reset(25, false);
    term::screen_init();
  }
  const std::string screen = ansi_screen(1 << 20);
  board.dir.write("NEWS.ANS", screen);
  support::run.graphics_on = true;
  for (auto _ : state) {
    term::line_count().set_non_stop();
    macros::show_file("NEWS.ANS");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(screen.size()));
  state.SetLabel(state.range(0) == 1 ? "onto the local screen" : "console output only");
}
BENCHMARK(display_ansi_file)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
