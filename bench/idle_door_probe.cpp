// What doors idle at their menus cost the machine: the built door brought
// to its menu and left there, its processor time and wake-ups (context
// switches) counted by the kernel over a while, beside a process that
// wakes once a second, measured over the same while.
//
//   idle_door_probe [SECONDS]           one door of each kind: the sysop's
//                                       local call, a remote caller on a
//                                       socket pair with each driver
//   idle_door_probe many N [SECONDS]    N doors at once, each with its caller
//                                       on its own socket pair (interrupt
//                                       driver; "many N bios" for the other)
//
// SECONDS is 60 by default. The keyboard time-out is 5 minutes, so the
// waits keep their time-out but no bell comes within the minute.
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/door_child.h"

namespace {

using probe::door_call;
using probe::door_child;

struct figure {
  double run_ms = 0;
  long long switches = 0;
  double seconds = 0;
  double percent() const { return seconds > 0 ? run_ms / 10.0 / seconds : 0; }
  double per_second() const { return seconds > 0 ? switches / seconds : 0; }
};

figure between(const probe::process_counts& a, const probe::process_counts& b, double seconds) {
  return {b.run_ms - a.run_ms, b.switches - a.switches, seconds};
}

void print(const char* name, const figure& f) {
  std::printf("  %-44s %8.4f %% of one core  %8.2f wake-ups a second  (%.2f ms, %lld switches)\n", name,
              f.percent(), f.per_second(), f.run_ms, f.switches);
}

// Reads what the doors send meanwhile (nothing, if they are idle), so
// that none of them waits for its caller.
void idle_for(std::vector<std::unique_ptr<door_child>>& doors, double seconds) {
  double end = probe::monotonic_s() + seconds;
  std::vector<pollfd> fds;
  while (probe::monotonic_s() < end) {
    fds.clear();
    for (auto& d : doors) fds.push_back({d->talk_fd(), POLLIN, 0});
    int wait = static_cast<int>(std::max(1.0, (end - probe::monotonic_s()) * 1000));
    if (poll(fds.data(), fds.size(), std::min(wait, 1000)) > 0)
      for (std::size_t i = 0; i < doors.size(); ++i)
        if (fds[i].revents) doors[i]->take_in();
  }
}

int one_of_each(double seconds) {
  struct kind {
    const char* name;
    door_call call;
  };
  door_call sysop;
  sysop.kind = door_call::who::sysop;
  door_call remote_interrupt;
  door_call remote_bios;
  remote_bios.driver = "BIOS";
  for (door_call* c : {&sysop, &remote_interrupt, &remote_bios}) c->keyboard_timeout_minutes = 5;
  const kind kinds[] = {{"the sysop's local call", sysop},
                        {"a remote call, interrupt driver", remote_interrupt},
                        {"a remote call, BIOS driver", remote_bios}};
  int failures = 0;
  std::printf("one door idle at its menu for %.0f s, beside a process that wakes once a second\n", seconds);
  for (const kind& k : kinds) {
    std::vector<std::unique_ptr<door_child>> doors;
    doors.push_back(std::make_unique<door_child>(k.call));
    door_child& door = *doors.back();
    if (!door.lay_out() || !door.start() || !door.to_the_menu()) {
      std::fprintf(stderr, "%s: the door did not reach its menu\n", k.name);
      ++failures;
      continue;
    }
    // The menu's own output settles first.
    idle_for(doors, 1.0);
    pid_t reference = probe::start_once_a_second();
    idle_for(doors, 0.2);
    probe::process_counts d0 = probe::read_counts(door.pid()), r0 = probe::read_counts(reference);
    double t0 = probe::monotonic_s();
    idle_for(doors, seconds);
    probe::process_counts d1 = probe::read_counts(door.pid()), r1 = probe::read_counts(reference);
    double t1 = probe::monotonic_s();
    kill(reference, SIGKILL);
    waitpid(reference, nullptr, 0);
    std::printf("%s\n", k.name);
    print("the door", between(d0, d1, t1 - t0));
    print("the process waking once a second", between(r0, r1, t1 - t0));
    int code = door.quit();
    if (code != 0) {
      std::fprintf(stderr, "%s: the door ended with %d after Q\n", k.name, code);
      ++failures;
    }
    std::fflush(stdout);
  }
  return failures ? 1 : 0;
}

int many(int count, bool bios, double seconds) {
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);

  door_call call;
  call.keyboard_timeout_minutes = 5;
  if (bios) call.driver = "BIOS";
  std::vector<std::unique_ptr<door_child>> doors;
  double started = probe::monotonic_s();
  for (int i = 0; i < count; ++i) {
    doors.push_back(std::make_unique<door_child>(call));
    if (!doors.back()->lay_out() || !doors.back()->start()) {
      std::fprintf(stderr, "door %d could not be started\n", i + 1);
      return 1;
    }
  }
  int at_menu = 0;
  for (auto& d : doors)
    if (d->to_the_menu(60)) ++at_menu;
  std::printf("%d doors (%s driver) started, %d at their menus after %.1f s\n", count, bios ? "BIOS" : "interrupt",
              at_menu, probe::monotonic_s() - started);
  idle_for(doors, 1.0);

  std::vector<pid_t> references;
  for (int i = 0; i < count; ++i) references.push_back(probe::start_once_a_second());
  idle_for(doors, 0.2);
  auto sum = [](const std::vector<pid_t>& pids) {
    probe::process_counts total;
    for (pid_t p : pids) {
      probe::process_counts c = probe::read_counts(p);
      total.run_ms += c.run_ms;
      total.switches += c.switches;
    }
    return total;
  };
  std::vector<pid_t> door_pids;
  for (auto& d : doors) door_pids.push_back(d->pid());
  probe::process_counts d0 = sum(door_pids), r0 = sum(references);
  double t0 = probe::monotonic_s();
  idle_for(doors, seconds);
  probe::process_counts d1 = sum(door_pids), r1 = sum(references);
  double t1 = probe::monotonic_s();
  for (pid_t p : references) kill(p, SIGKILL);
  for (pid_t p : references) waitpid(p, nullptr, 0);

  std::printf("over %.1f s:\n", t1 - t0);
  print("the doors together", between(d0, d1, t1 - t0));
  print("as many processes waking once a second", between(r0, r1, t1 - t0));

  int lost = 0, bad_exits = 0;
  for (auto& d : doors)
    if (d->ended()) ++lost;
  for (auto& d : doors) d->send_quit();
  for (auto& d : doors)
    if (d->end_status() != 0) ++bad_exits;
  std::printf("callers lost while idle: %d; doors that did not end with 0 after Q: %d\n", lost, bad_exits);
  return at_menu == count && lost == 0 && bad_exits == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string what = argc > 1 ? argv[1] : "";
  if (what == "many") {
    int count = argc > 2 ? std::atoi(argv[2]) : 250;
    bool bios = false;
    int next = 3;
    if (argc > next && std::string(argv[next]) == "bios") {
      bios = true;
      ++next;
    }
    double seconds = argc > next ? std::atof(argv[next]) : 60;
    return many(std::max(1, count), bios, seconds > 0 ? seconds : 60);
  }
  double seconds = argc > 1 ? std::atof(argv[1]) : 60;
  return one_of_each(seconds > 0 ? seconds : 60);
}
