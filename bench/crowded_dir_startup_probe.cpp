// Whole-process start-up of a real call on a board whose directory also
// holds 10,000 other files (a file area, old captures), beside the same board
// without them: from starting the process to its first output line, to the
// welcome line, and to the prompt after the welcome screen, where the door
// first waits for the caller. Every name the door opens is matched to the
// directory ignoring case, and the welcome screen is looked for under several
// name variants that do not exist (between the welcome line and the prompt);
// the crowded board must cost about what the plain one does.
//
// Runs alternate between the two boards, so that a change in the machine's
// load falls on both alike.
//
//   build/bench/crowded_dir_startup_probe [REPETITIONS] [EXTRA_FILES]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/run_times.h"
#include "tests/testhost/testhost.h"

using namespace testhost;
using clock_type = std::chrono::steady_clock;
using probe::median;
using probe::ms_between;
using probe::range;

namespace {

struct figures {
  std::vector<double> first_line, welcome, prompt;
};

// The files a board keeps beside the door's: lower-case names, as a host
// tool or an unpacked archive leaves them, so none matches exactly.
bool crowd(const board& b, int extra_files) {
  for (int n = 0; n < extra_files; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "file%05d.zip", n);
    if (!b.write(name, "x")) return false;
  }
  return true;
}

bool one_run(const board& b, figures& out) {
  door_runner r(b);
  // The clock runs fast only so that the closing dots do not slow the probe.
  r.args(door_words()).clock(clock_at(1992, 5, 26, 10, 5, 0, 100));
  const auto start = clock_type::now();
  if (!r.start()) return false;
  if (!r.wait_for("\r\n")) return false;
  const auto line = clock_type::now();
  if (!r.wait_for("Welcome to Quillet")) return false;
  const auto welcome = clock_type::now();
  if (!r.wait_for("Press (Enter) to continue:")) return false;
  const auto prompt = clock_type::now();
  r.type("\rQ\r");
  const exit_status s = r.wait_exit();
  if (!s.exited || s.code != 0) {
    std::fprintf(stderr, "the door ended with %s\n", s.describe().c_str());
    return false;
  }
  out.first_line.push_back(ms_between(start, line));
  out.welcome.push_back(ms_between(start, welcome));
  out.prompt.push_back(ms_between(start, prompt));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 41;
  const int extra_files = argc > 2 ? std::max(0, std::atoi(argv[2])) : 10000;

  board plain, crowded;
  board_files f;
  f.sys.local_caller();
  if (!f.write_to(plain) || !f.write_to(crowded) || !crowd(crowded, extra_files)) return 1;

  figures plain_figures, crowded_figures;
  // Warm-up: the program and both boards into the page cache.
  if (!one_run(plain, plain_figures) || !one_run(crowded, crowded_figures)) return 1;
  plain_figures = crowded_figures = {};
  for (int i = 0; i < repetitions; ++i) {
    if (!one_run(plain, plain_figures) || !one_run(crowded, crowded_figures)) return 1;
  }

  std::printf("%-12s %-5s  %-24s  %-24s  %-24s\n", "other files", "runs", "first line ms (median,", "welcome ms", "prompt ms");
  std::printf("%-12s %-5s  %-24s  %-24s  %-24s\n", "", "", "min, max)", "", "");
  for (const auto* f : {&plain_figures, &crowded_figures}) {
    std::printf("%-12d %-5d  %-24s  %-24s  %-24s\n", f == &plain_figures ? 0 : extra_files, repetitions,
                range(f->first_line).c_str(), range(f->welcome).c_str(), range(f->prompt).c_str());
  }
  std::printf("crowded / plain, medians: first line %.2f, welcome %.2f, prompt %.2f\n",
              median(crowded_figures.first_line) / median(plain_figures.first_line),
              median(crowded_figures.welcome) / median(plain_figures.welcome),
              median(crowded_figures.prompt) / median(plain_figures.prompt));
  return 0;
}
