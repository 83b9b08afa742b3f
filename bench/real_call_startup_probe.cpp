// Whole-process start-up of a real call, run as a host runs the door: from
// starting the process to its first output line (the status rows, drawn
// once the caller's record is in) and to the welcome line, with USERS files
// of 10, 65,535 and 100,000 records. The door reads one record by its
// position, so the figures must not grow with the file. The caller is the
// last record a 16-bit user number reaches: record 10 of 10, 65,535 of
// 65,535 and of 100,000.
//
//   build/bench/real_call_startup_probe [REPETITIONS]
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
using probe::ms_between;
using probe::range;

namespace {

struct figures {
  std::vector<double> first_line, welcome;
};

// A board whose USERS file holds `records` records, the caller's (JOHN DOE,
// at the console) being `caller`.
bool lay_out(const board& b, uint32_t records, uint16_t caller) {
  board_files f;
  f.sys.local_caller();
  f.sys.user_number = caller;
  if (!f.write_to(b)) return false;
  user_record other;
  other.city = "ELSEWHERE";
  user_record mine;
  mine.city = "SPRINGFIELD";
  const std::string other_bytes = other.bytes();
  const std::string mine_bytes = mine.bytes();
  std::string users;
  users.reserve(static_cast<std::size_t>(records) * 400);
  for (uint32_t n = 1; n <= records; ++n) users += n == caller ? mine_bytes : other_bytes;
  return b.write("USERS", users);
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
  // The caller's record must be the one the status rows show.
  if (r.output().find("SPRINGFIELD") == std::string::npos) {
    std::fprintf(stderr, "the status rows do not show the caller's record\n");
    return false;
  }
  r.type("\rQ\r");
  const exit_status s = r.wait_exit();
  if (!s.exited || s.code != 0) {
    std::fprintf(stderr, "the door ended with %s\n", s.describe().c_str());
    return false;
  }
  out.first_line.push_back(ms_between(start, line));
  out.welcome.push_back(ms_between(start, welcome));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
  const struct {
    uint32_t records;
    uint16_t caller;
  } sizes[] = {{10, 10}, {65535, 65535}, {100000, 65535}};

  std::printf("%-9s %-7s %-6s  %-30s  %-30s\n", "records", "caller", "runs",
              "first line ms (median min max)", "welcome ms (median min max)");
  for (const auto& size : sizes) {
    board b;
    if (!lay_out(b, size.records, size.caller)) return 1;
    figures f;
    one_run(b, f);  // warm-up: the program and the board into the page cache
    f = {};
    for (int i = 0; i < repetitions; ++i) {
      if (!one_run(b, f)) return 1;
    }
    std::printf("%-9u %-7u %-6d  %-30s  %-30s\n", size.records, size.caller, repetitions,
                range(f.first_line).c_str(), range(f.welcome).c_str());
  }
  return 0;
}
