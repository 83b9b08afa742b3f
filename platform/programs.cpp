// Running programs on a POSIX host.
//
// The door settles signals for itself (Ctrl-C does nothing, SIGTTOU is
// ignored...). An ignored signal would stay ignored in the program, and a
// blocked one blocked, so the program starts with every signal at its
// default and an empty mask: the sysop's shell stops on Ctrl-C as any shell
// does. The door's own files are opened close-on-exec by the file system,
// so a program never holds the door's locks. A program leads a process
// group of its own (the terminal's foreground while it runs, when the door
// had it), so that a door ended from outside (SIGHUP, SIGTERM) can end the
// program and whatever it started before it ends the call.
#include "platform/programs.h"

#include <fcntl.h>
#include <poll.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/pc_hardware.h"
#include "platform/posix.h"
#include "platform/services.h"

extern char** environ;

namespace platform {

namespace {

constexpr const char* default_shell = "/bin/sh";
constexpr int held_output_wait_ms = 2000;
// How long a program that is asked to end (the door itself is being ended)
// has before it is killed.
constexpr int end_grace_ms = 200;
// Without a process descriptor to wait on, how often the wait looks.
constexpr int child_look_ms = 20;

struct handover {
  terminal_hook release;
  terminal_hook retake;
};

struct program_registry {
  std::vector<handover> handovers;
  program_runner* runner = nullptr;
};

// Never destroyed: a program may be run from code that runs while the
// process ends.
program_registry& registry() {
  static program_registry& r = *new program_registry;
  return r;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view skip_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  return text;
}

bool starts_with_switch(std::string_view text, std::string_view lower_switch) {
  if (text.size() < lower_switch.size()) return false;
  for (std::size_t i = 0; i < lower_switch.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_switch[i]) return false;
  }
  return true;
}

// A COMSPEC written as a DOS name (C:\BIN\SH) means the host file behind it.
std::string host_program(std::string_view path) {
  if (path.empty()) return default_shell;
  bool dos_name = path.find('\\') != std::string_view::npos || (path.size() >= 2 && path[1] == ':');
  if (dos_name) {
    if (file_system* files = active().files) {
      std::string host = files->host_path(path);
      if (!host.empty()) return host;
    }
  }
  return std::string(path);
}

struct command {
  std::vector<std::string> argv;
  bool interactive = false;
};

command parse_arguments(std::string_view program, std::string_view arguments) {
  command c;
  c.argv.emplace_back(program);
  std::string_view rest = skip_blanks(arguments);
  if (starts_with_switch(rest, "/e:")) {
    while (!rest.empty() && !is_blank(rest.front())) rest.remove_prefix(1);
    rest = skip_blanks(rest);
  }
  if (rest.empty()) {
    c.interactive = true;
  } else if (starts_with_switch(rest, "/c") && (rest.size() == 2 || is_blank(rest[2]))) {
    c.argv.emplace_back("-c");
    c.argv.emplace_back(skip_blanks(rest.substr(2)));
  } else {
    while (!rest.empty()) {
      std::size_t end = 0;
      while (end < rest.size() && !is_blank(rest[end])) ++end;
      c.argv.emplace_back(rest.substr(0, end));
      rest = skip_blanks(rest.substr(end));
    }
  }
  return c;
}

void flush_console() {
  if (console* out = active().screen_out) out->flush();
  std::fflush(nullptr);
}

void release_terminal() {
  auto& hooks = registry().handovers;
  for (auto it = hooks.rbegin(); it != hooks.rend(); ++it)
    if (it->release) it->release();
  flush_console();
  release_local_terminal();
}

void retake_terminal() {
  retake_local_terminal();
  for (auto& h : registry().handovers)
    if (h.retake) h.retake();
}

// The terminal's foreground back to the door after a program (an
// interactive shell's own jobs may have had it last). SIGTTOU is held off,
// as the door is in the background of its terminal until the call returns.
void take_foreground_back(int tty) {
  if (tcgetpgrp(tty) == getpgrp()) return;
  sigset_t ttou, saved;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &saved);
  tcsetpgrp(tty, getpgrp());
  sigprocmask(SIG_SETMASK, &saved, nullptr);
}

// The file to execute for a program name: as given when it holds a slash,
// else the first executable of that name on the PATH.
std::string executable_for(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string_view dirs = path && *path ? path : "/bin:/usr/bin";
  while (true) {
    std::size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) return name;
    dirs.remove_prefix(colon + 1);
  }
}

// A descriptor that turns readable when the process ends, or -1 where the
// system has none.
int process_fd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

// Reaps the program if it has ended: 1 ended (status set), 0 still running,
// -1 failed.
int reap(pid_t pid, int& status) {
  for (;;) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return 1;
    if (r == 0) return 0;
    if (errno != EINTR) return -1;
  }
}

// Sleeps until the program ends, the ending is requested, or the time is up
// (-1: no limit).
void sleep_on_program(int program_fd, int timeout_ms, bool wake_for_ending) {
  pollfd p[2];
  nfds_t n = 0;
  if (program_fd >= 0) p[n++] = {program_fd, POLLIN, 0};
  if (wake_for_ending && ending_fd() >= 0) p[n++] = {ending_fd(), POLLIN, 0};
  if (program_fd < 0 && (timeout_ms < 0 || timeout_ms > child_look_ms)) timeout_ms = child_look_ms;
  poll(p, n, timeout_ms);
}

// The program runs in a process group of its own, so that what it started
// in turn (the shell's command, a door's helpers) ends with it.
void signal_program(pid_t pid, int signal_number) {
  if (::kill(-pid, signal_number) != 0) ::kill(pid, signal_number);
}
bool group_still_there(pid_t pid) { return ::kill(-pid, 0) == 0; }

// Reaps what has ended of the program's group: the program itself (its
// status set, 1 returned) and, as the door is their subreaper, whatever it
// started that has ended since. 0 while the program runs, -1 on failure.
int reap_group(pid_t pid, int& status) {
  int result = 0;
  for (;;) {
    int member_status = 0;
    pid_t r = waitpid(-pid, &member_status, WNOHANG);
    if (r > 0) {
      if (r == pid) {
        status = member_status;
        result = 1;
      }
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && errno != ECHILD) return -1;
    return result;
  }
}

// Orphans of the program come to the door rather than to init, so that the
// door can reap them (an init that reaps nothing would keep them as
// zombies in the program's group).
void become_subreaper() {
#ifdef PR_SET_CHILD_SUBREAPER
  static bool set = false;
  if (!set) set = prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0;
#endif
}

// The door is being ended while the program runs: the program and its group
// get SIGTERM, and SIGKILL whatever is left of them after a short grace.
// Returns reap()'s result for the program.
int end_program(pid_t pid, int program_fd, int& status) {
  signal_program(pid, SIGTERM);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(end_grace_ms);
  int result = 0;
  for (;;) {
    int reaped = reap_group(pid, status);
    if (reaped != 0) result = reaped;
    if (result != 0 && !group_still_there(pid)) return result;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    // Once the program itself is gone, its group is looked at a few times.
    sleep_on_program(result == 0 ? program_fd : -1, static_cast<int>(std::min<int64_t>(left.count(), 5)), false);
  }
  signal_program(pid, SIGKILL);
  if (result == 0) {
    while (waitpid(pid, &status, 0) < 0)
      if (errno != EINTR) return -1;
    result = 1;
  }
  int ignored = 0;
  reap_group(pid, ignored);
  return result;
}

// Waits for the program; when the door is being ended meanwhile, the
// program is ended first. False when the wait failed.
bool wait_for_program(pid_t pid, int& status) {
  int program_fd = process_fd(pid);
  int result = 0;
  while ((result = reap(pid, status)) == 0 && !ending_requested()) sleep_on_program(program_fd, -1, true);
  if (result == 0) result = end_program(pid, program_fd, status);
  if (program_fd >= 0) close(program_fd);
  return result == 1;
}

void give_foreground(int tty, pid_t group) {
  sigset_t ttou, saved;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &saved);
  tcsetpgrp(tty, group);
  sigprocmask(SIG_SETMASK, &saved, nullptr);
}

// Forked and executed by hand rather than spawned: a spawn leaves the C
// library's own signals ignored in the program, and ignored is inherited.
// A pipe closed on exec tells whether the program started. The program
// leads a process group of its own; when the door is the foreground of its
// terminal, the program's group is the foreground for as long as it runs, as
// a shell does with a job.
int spawn_and_wait(const std::vector<std::string>& words) {
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (const auto& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  std::string file = executable_for(words[0]);
  const int tty = isatty(STDIN_FILENO) ? STDIN_FILENO : -1;
  const bool foreground = tty >= 0 && tcgetpgrp(tty) == getpgrp();
  become_subreaper();

  int started[2];
  if (pipe2(started, O_CLOEXEC) != 0) return -1;
  pid_t pid = fork();
  if (pid < 0) {
    close(started[0]);
    close(started[1]);
    return -1;
  }
  if (pid == 0) {
    setpgid(0, 0);
    // SIGTTOU is still ignored here, as in the door.
    if (foreground) tcsetpgrp(tty, getpid());
    struct sigaction defaults{};
    defaults.sa_handler = SIG_DFL;
    sigemptyset(&defaults.sa_mask);
    for (int s = 1; s < NSIG; ++s) sigaction(s, &defaults, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(file.c_str(), argv.data(), environ);
    int error = errno;
    ssize_t ignored = write(started[1], &error, sizeof error);
    (void)ignored;
    _exit(127);
  }
  // Also here, so that the group is there whichever of the two runs first.
  setpgid(pid, pid);
  if (foreground) give_foreground(tty, pid);
  close(started[1]);
  int exec_error = 0;
  ssize_t got;
  do got = read(started[0], &exec_error, sizeof exec_error);
  while (got < 0 && errno == EINTR);
  close(started[0]);

  int status = 0;
  bool waited = wait_for_program(pid, status);
  // What the program left running goes on; what of it has ended is reaped.
  int ignored = 0;
  reap_group(pid, ignored);
  if (foreground) take_foreground_back(tty);
  if (!waited || got > 0) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

class posix_runner : public program_runner {
 public:
  int run(std::string_view path, std::string_view arguments) override {
    command c = parse_arguments(host_program(path), arguments);
    if (!c.interactive) {
      flush_console();
      return spawn_and_wait(c.argv);
    }
    release_terminal();
    int status = spawn_and_wait(c.argv);
    retake_terminal();
    return status;
  }
};

}  // namespace

program_runner& posix_program_runner() {
  static program_runner& runner = *new posix_runner;
  return runner;
}

program_runner* install_program_runner(program_runner* runner) {
  program_runner* previous = registry().runner;
  registry().runner = runner;
  return previous ? previous : &posix_program_runner();
}

int exec_program(std::string_view path, std::string_view arguments) {
  // The caller waits on the line meanwhile and is to see what the door sent
  // before (the shell's "exited to DOS" line).
  send_held_output(held_output_wait_ms);
  program_runner* runner = registry().runner;
  return (runner ? *runner : posix_program_runner()).run(path, arguments);
}

void add_terminal_handover(terminal_hook release, terminal_hook retake) {
  registry().handovers.push_back({release, retake});
}

void remove_terminal_handover(terminal_hook release, terminal_hook retake) {
  auto& hooks = registry().handovers;
  for (auto it = hooks.begin(); it != hooks.end(); ++it) {
    if (it->release == release && it->retake == retake) {
      hooks.erase(it);
      return;
    }
  }
}

}  // namespace platform
