// make-sample-board [--remote] DIR [SOURCE]: lays out the sample board in
// DIR, ready for a local call:  cd DIR && quillet QUILLET.CFG 'C:\' LOCAL
// With --remote its PCBOARD.SYS holds a guest caller on COM1 instead, for a
// call over TARVIK_COM1 (a telnet client on listen:, say) without LOCAL.
//
// PCBOARD.SYS says the sysop logged on now (at the start time of
// TARVIK_CLOCK when that is set), so run it again before a call on a later
// day or hour.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "tests/testhost/sample_board.h"

int main(int argc, char** argv) {
  const char* program = argv[0];
  bool remote = argc > 1 && std::string(argv[1]) == "--remote";
  if (remote) {
    --argc;
    ++argv;
  }
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s [--remote] DIR [SOURCE]\n", program);
    return 2;
  }
  int hour = 0, minute = 0;
  const char* clock = std::getenv("TARVIK_CLOCK");
  int y, mo, d, s;
  if (!(clock && std::sscanf(clock, "%4d-%2d-%2dT%2d:%2d:%2d", &y, &mo, &d, &hour, &minute, &s) == 6)) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    hour = local.tm_hour;
    minute = local.tm_min;
  }
  std::string error;
  const std::string source = argc == 3 ? argv[2] : testhost::sample_board_source();
  if (!testhost::lay_out_sample_board(argv[1], source, hour, minute, error, remote)) {
    std::fprintf(stderr, "make-sample-board: %s\n", error.c_str());
    return 1;
  }
  std::printf("Sample board laid out in %s\n", argv[1]);
  return 0;
}
