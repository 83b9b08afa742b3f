// Output at the socket's speed: the built door shows a report of about
// 10 MB non-stop (the menu's "D NS") to a caller on a socket pair who reads
// as fast as it comes, with each serial driver; beside it `cat` of the same
// file into the same kind of reader. Figures: MB/s of wall time from the
// command to the prompt after the report, and the door's processor time a
// byte (the kernel's count for the whole process over that time). The
// stream the caller received over the whole call is given as a length and a
// hash, to compare runs of two builds byte for byte.
//
//   door_output_probe [MEGABYTES [CONSOLE [DRIVER]]]
//       10 MB, TARVIK_CONSOLE=none and both drivers by default; DRIVER is
//       the configuration's first line, INTERRUPT or BIOS
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/door_child.h"

namespace {

using probe::door_call;
using probe::door_child;

// Lines of 80 bytes with a colour code now and then, as a real report has.
std::string report_of(std::size_t megabytes) {
  std::string text;
  text.reserve(megabytes << 20);
  char line[128];
  for (int n = 1; text.size() < (megabytes << 20); ++n) {
    std::snprintf(line, sizeof line, "%sLine %07d of the report: a message some caller left for the next one.\r\n",
                  n % 10 == 0 ? "@X0E" : "", n);
    text += line;
  }
  return text;
}

struct result {
  bool ok = false;
  std::size_t bytes = 0;
  double seconds = 0;
  double run_ms = 0;
  std::size_t call_bytes = 0;
  uint64_t call_hash = 0;
};

result through_the_door(const std::string& driver, const std::string& console, const std::string& report) {
  result r;
  door_call call;
  call.driver = driver;
  call.console = console;
  door_child door(call);
  if (!door.lay_out() || !door.board().write("LASTCALL.ANS", report) || !door.start() || !door.to_the_menu())
    return r;
  door.forget_seen();
  std::size_t before = door.received();
  probe::process_counts c0 = probe::read_counts(door.pid());
  double t0 = probe::monotonic_s();
  if (!door.type("D NS\r") || !door.wait_for("Press (Enter) to continue", 600)) return r;
  double t1 = probe::monotonic_s();
  probe::process_counts c1 = probe::read_counts(door.pid());
  r.bytes = door.received() - before;
  r.seconds = t1 - t0;
  r.run_ms = c1.run_ms - c0.run_ms;
  if (!door.type("\r") || !door.wait_for("uit ? ", 20)) return r;
  r.ok = door.quit() == 0;
  door.take_in();
  r.call_bytes = door.received();
  r.call_hash = door.stream_hash();
  return r;
}

result through_cat(const std::string& path) {
  result r;
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return r;
  double t0 = probe::monotonic_s();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pair[1], 1);
    execlp("cat", "cat", path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pair[1]);
  static char chunk[65536];
  for (;;) {
    ssize_t n = read(pair[0], chunk, sizeof chunk);
    if (n <= 0) break;
    r.bytes += static_cast<std::size_t>(n);
  }
  double t1 = probe::monotonic_s();
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  close(pair[0]);
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  r.run_ms = ms(usage.ru_utime) + ms(usage.ru_stime);
  r.seconds = t1 - t0;
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return r;
}

void print(const char* name, const result& r) {
  double mb = static_cast<double>(r.bytes) / (1 << 20);
  std::printf("  %-26s %9zu bytes in %7.3f s: %8.1f MB/s, %7.2f ns of processor time a byte\n", name, r.bytes,
              r.seconds, mb / r.seconds, r.run_ms * 1e6 / static_cast<double>(r.bytes));
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10;
  std::string console = argc > 2 ? argv[2] : "none";
  std::string only = argc > 3 ? argv[3] : "";
  if (megabytes == 0) megabytes = 10;
  const std::string report = report_of(megabytes);
  std::printf("a report of %zu bytes shown non-stop to a caller on a socket pair (console %s)\n", report.size(),
              console.c_str());
  int failures = 0;
  for (const char* driver : {"INTERRUPT", "BIOS"}) {
    if (!only.empty() && only != driver) continue;
    result r = through_the_door(driver, console, report);
    if (!r.ok) {
      std::fprintf(stderr, "%s: the door did not show the report and end normally\n", driver);
      ++failures;
      continue;
    }
    print(driver[0] == 'I' ? "interrupt driver" : "BIOS driver", r);
    std::printf("  %-26s the whole call: %zu bytes, hash %016llx\n", "", r.call_bytes,
                static_cast<unsigned long long>(r.call_hash));
  }
  testhost::board scratch;
  if (scratch.write("REPORT", report)) {
    result r = through_cat(scratch.path("REPORT"));
    if (r.ok)
      print("cat of the file", r);
    else
      ++failures;
  }
  return failures ? 1 : 0;
}
