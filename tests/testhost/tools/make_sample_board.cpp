// make-sample-board [--remote] DIR [SOURCE]: lays out the sample board in
// DIR, ready for a local call:  cd DIR && quillet QUILLET.CFG 'C:\' LOCAL
// Its DOOR32.SYS (one of the text files) holds a guest, for a call over
// TARVIK_COM1 (a telnet client on listen:, say) as often as one likes:
//   cd DIR && TARVIK_COM1=listen:2323,telnet quillet QUILLET.CFG DOOR32.SYS
// With --remote its PCBOARD.SYS holds the guest on COM1 instead, for such a
// call the PCBoard way, once for each lay-out.
//
// PCBOARD.SYS says the sysop logged on now (at the start time of
// TARVIK_CLOCK when that is set), so run it again before a call on a later
// day or hour.
//
// Built twice: as make-sample-board, taking the board's text files from the
// source tree, and as the installed quillet-sample-board, taking them from
// SAMPLE_BOARD_DATA, a directory relative to the program's own.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "tests/testhost/sample_board.h"

namespace {

std::string base_name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string default_source(const char* argv0) {
#ifdef SAMPLE_BOARD_DATA
  // The installed tree moves as a whole (a staging directory, another
  // prefix), so the data is found beside the program, not at a fixed path.
  std::string program;
  char found[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", found, sizeof found - 1);
  if (n > 0)
    program.assign(found, static_cast<std::size_t>(n));
  else
    program = argv0;
  const std::size_t slash = program.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : program.substr(0, slash);
  const std::string data = dir + "/" + SAMPLE_BOARD_DATA;
  char resolved[PATH_MAX];
  return ::realpath(data.c_str(), resolved) ? std::string(resolved) : data;
#else
  (void)argv0;
  return testhost::sample_board_source();
#endif
}

void usage(std::FILE* to, const std::string& program, const std::string& source) {
  std::fprintf(to,
               "usage: %s [--remote] DIR [SOURCE]\n"
               "Lays out the sample board in DIR (made when missing), ready for a local call:\n"
               "  cd DIR && quillet QUILLET.CFG 'C:\\' LOCAL\n"
               "or a call from its DOOR32.SYS's guest over TARVIK_COM1, again and again:\n"
               "  cd DIR && TARVIK_COM1=listen:2323,telnet quillet QUILLET.CFG DOOR32.SYS\n"
               "  --remote  PCBOARD.SYS holds a guest caller on COM1 instead, for a call over\n"
               "            TARVIK_COM1 without LOCAL\n"
               "  SOURCE    the board's text files (default %s)\n"
               "PCBOARD.SYS says the sysop logged on now, or at the start of TARVIK_CLOCK.\n",
               program.c_str(), source.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = base_name(argv[0]);
  std::string source = default_source(argv[0]);
  bool remote = false;
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--help") {
      usage(stdout, program, source);
      return 0;
    }
    if (word == "--remote") {
      remote = true;
    } else if (!word.empty() && word[0] == '-') {
      // Never a directory: a mistyped option must not make a board named after it.
      std::fprintf(stderr, "%s: unknown option \"%s\"\n", program.c_str(), word.c_str());
      usage(stderr, program, source);
      return 2;
    } else {
      words.push_back(word);
    }
  }
  if (words.size() != 1 && words.size() != 2) {
    usage(stderr, program, source);
    return 2;
  }
  if (words.size() == 2) source = words[1];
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
  if (!testhost::lay_out_sample_board(words[0], source, hour, minute, error, remote)) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
    return 1;
  }
  std::printf("Sample board laid out in %s\n", words[0].c_str());
  return 0;
}
