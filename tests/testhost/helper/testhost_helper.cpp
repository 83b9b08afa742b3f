// A stand-in child for the test host's own tests: it does, in order, what
// its words say, so a test can make it behave like a door that echoes,
// talks on its line, lingers, ignores signals or exits with a code.
//
//   args            prints "ARG <i>=<word>" for every word
//   env             prints "ENV <name>=<value>" for every variable
//   cwd             prints "CWD <directory>"
//   fds             prints "FDS <n> <n> ..." (its open descriptors)
//   isatty=N        prints "TTY N=<0|1>"
//   print=TEXT      writes TEXT to standard output (no line end)
//   eprint=TEXT     writes TEXT to standard error
//   echo            copies standard input to standard output until its end,
//                   then prints "<EOF>"
//   fd-write=N:TEXT writes TEXT on descriptor N
//   fd-echo=N       copies what arrives on descriptor N back to it until its
//                   end, then prints "<FD-EOF>"
//   sleep=MS        sleeps
//   ignore=SIG      ignores TERM, INT, HUP or USR1
//   spawn-sleeper   starts a child that sleeps for a minute, prints
//                   "SLEEPER <pid>"
//   exit=N          exits with code N (the default at the end is 0)
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <ctime>
#include <unistd.h>

extern char** environ;

namespace {

void put(int fd, const std::string& text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

void copy(int from, int to) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    put(to, std::string(buffer, static_cast<std::size_t>(n)));
  }
}

int signal_named(const std::string& name) {
  if (name == "TERM") return SIGTERM;
  if (name == "INT") return SIGINT;
  if (name == "HUP") return SIGHUP;
  if (name == "USR1") return SIGUSR1;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    const auto eq = word.find('=');
    const std::string verb = word.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : word.substr(eq + 1);
    if (verb == "args") {
      for (int k = 0; k < argc; ++k) put(1, "ARG " + std::to_string(k) + "=" + argv[k] + "\n");
    } else if (verb == "env") {
      for (char** e = environ; *e; ++e) put(1, std::string("ENV ") + *e + "\n");
    } else if (verb == "cwd") {
      char dir[4096];
      put(1, std::string("CWD ") + (::getcwd(dir, sizeof dir) ? dir : "?") + "\n");
    } else if (verb == "fds") {
      std::string line = "FDS";
      if (DIR* d = ::opendir("/proc/self/fd")) {
        const int own = ::dirfd(d);
        while (const dirent* e = ::readdir(d)) {
          if (e->d_name[0] == '.') continue;
          if (std::atoi(e->d_name) != own) line += std::string(" ") + e->d_name;
        }
        ::closedir(d);
      }
      put(1, line + "\n");
    } else if (verb == "isatty") {
      put(1, "TTY " + value + "=" + (::isatty(std::atoi(value.c_str())) ? "1" : "0") + "\n");
    } else if (verb == "print") {
      put(1, value);
    } else if (verb == "eprint") {
      put(2, value);
    } else if (verb == "echo") {
      copy(0, 1);
      put(1, "<EOF>");
    } else if (verb == "fd-write") {
      const auto colon = value.find(':');
      put(std::atoi(value.substr(0, colon).c_str()), value.substr(colon + 1));
    } else if (verb == "fd-echo") {
      const int fd = std::atoi(value.c_str());
      copy(fd, fd);
      put(1, "<FD-EOF>");
    } else if (verb == "sleep") {
      const long ms = std::atol(value.c_str());
      timespec left{ms / 1000, (ms % 1000) * 1000000L};
      while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
      }
    } else if (verb == "ignore") {
      std::signal(signal_named(value), SIG_IGN);
    } else if (verb == "spawn-sleeper") {
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::sleep(60);
        ::_exit(0);
      }
      put(1, "SLEEPER " + std::to_string(pid) + "\n");
    } else if (verb == "exit") {
      return std::atoi(value.c_str());
    } else {
      put(2, "testhost_helper: unknown word " + word + "\n");
      return 2;
    }
  }
  return 0;
}
