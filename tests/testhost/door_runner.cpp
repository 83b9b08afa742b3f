/*
 * Starts a door program as a child process, with pipes on its standard streams, types to it and
 * collects its output and its exit status. The setters only record what start will use, so they
 * have to be called before it. start forks, arranges the child's descriptors and learns through a
 * separate report pipe whether the program was really executed. After that, type feeds the
 * keyboard pipe while two collectors read output and errors. Once status_ is set the process has
 * been reaped, and the methods that wait for it or signal it check status_ before they touch the
 * pid.
 */
#include "tests/testhost/door_runner.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support/false_alarms.h"
#include "tests/testhost/keys.h"

namespace testhost {

std::string exit_status::describe() const {
  std::string out;
  if (exited) {
    out = "exit code " + std::to_string(code);
  } else if (signal != 0) {
    // A door killed at its deadline normally reads "killed by signal 9 (Killed), after it did not
    // end in time".
    out = "killed by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
  } else {
    out = "not ended";
  }
  if (timed_out) out += ", after it did not end in time";
  return out;
}

std::ostream& operator<<(std::ostream& os, const exit_status& s) { return os << s.describe(); }

std::string clock_at(int year, int month, int day, int hour, int minute, int second, int speed) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hour, minute,
                second);
  // A speed of 60 appends "*60"; a speed of 1 or less leaves the bare time.
  return speed > 1 ? text + clock_speed(speed) : std::string(text);
}

std::string clock_speed(int speed) {
  FALSE_ALARM_GCC_STRING_RESTRICT_BEGIN
  return "*" + std::to_string(speed);
  FALSE_ALARM_GCC_STRING_RESTRICT_END
}

std::vector<std::string> door_words(bool local) {
  std::vector<std::string> words = {"QUILLET.CFG", "C:\\"};
  if (local) words.push_back("LOCAL");
  return words;
}

door_runner::door_runner() : program_(QUILLET_BINARY) {
  // The callback holds this object's address, so it is valid only while the runner stays where it
  // was built.
  out_.set_context([this] { return context(); });
}

door_runner::door_runner(const board& b) : door_runner() { working_dir_ = b.dir(); }

// A door still running is killed here, so a test that returns early leaves no process behind. The
// collectors stop last because reap still waits for them to read the remaining output.
door_runner::~door_runner() {
  keyboard_.reset();
  if (started() && !status_) reap(true);
  out_.stop();
  err_.stop();
}

door_runner& door_runner::program(std::string path) {
  program_ = std::move(path);
  return *this;
}

door_runner& door_runner::argv0(std::string name) {
  argv0_ = std::move(name);
  return *this;
}

door_runner& door_runner::args(std::vector<std::string> words) {
  words_ = std::move(words);
  return *this;
}

door_runner& door_runner::working_dir(std::string dir) {
  working_dir_ = std::move(dir);
  return *this;
}

door_runner& door_runner::env(std::string name, std::string value) {
  env_[std::move(name)] = std::move(value);
  return *this;
}

door_runner& door_runner::unset_env(std::string name) {
  // An empty optional is kept as a request to remove the variable; child_environment erases it
  // even when it is one of the defaults.
  env_[std::move(name)] = std::nullopt;
  return *this;
}

door_runner& door_runner::clock(std::string setting) { return env("TARVIK_CLOCK", std::move(setting)); }

door_runner& door_runner::pass_fd(int child_fd, unique_fd fd) {
  if (child_fd < 3) ADD_FAILURE() << "descriptors 0 to 2 are the door's own; not " << child_fd;
  passed_.emplace_back(child_fd, std::move(fd));
  return *this;
}

door_runner& door_runner::line(caller_line& l, int com_port, int child_fd) {
  // The runner now owns the door's end until start closes the parent's copy. With port 1 and
  // descriptor 5, the child gets TARVIK_COM1=fd:5.
  pass_fd(child_fd, l.take_door_end());
  line_defaults_.emplace_back("TARVIK_COM" + std::to_string(com_port), "fd:" + std::to_string(child_fd));
  return *this;
}

// Built from nothing, so of the test's own environment only PATH and HOME get in by themselves.
// Later layers win: the fixed values, then the lines' defaults, then whatever env and unset_env
// recorded, in whichever order the setters were called.
std::map<std::string, std::string> door_runner::child_environment() const {
  std::map<std::string, std::string> env;
  const char* path = std::getenv("PATH");
  const char* home = std::getenv("HOME");
  env["PATH"] = path ? path : "/usr/local/bin:/usr/bin:/bin";
  env["HOME"] = home ? home : "/";
  env["TARVIK_CONSOLE"] = "plain";
  for (const auto& [name, value] : line_defaults_) env[name] = value;
  for (const auto& [name, value] : env_) {
    if (value) {
      env[name] = *value;
    } else {
      env.erase(name);
    }
  }
  return env;
}

std::string door_runner::command_line() const {
  std::string out = program_;
  for (const auto& w : words_) out += " '" + w + "'";
  if (!working_dir_.empty()) out += "   (in " + working_dir_ + ")";
  return out;
}

// Appended to failure messages; the exit status and standard error appear only once there is
// something to show.
std::string door_runner::context() const {
  std::string out = "\nthe door: " + command_line();
  if (status_) out += "\nit ended: " + status_->describe();
  const std::string errors = err_.text();
  if (!errors.empty()) out += "\nits standard error:\n" + printable_tail(errors) + "\n[end]";
  return out;
}

namespace {

// What the child reports on the error pipe when it cannot run the program.
struct start_failure {
  int stage;  // 1: descriptors, 2: working directory, 3: exec
  int error;
};

// Does the PATH search that execve does not do. A name with a slash is taken as it is, and a name
// found nowhere is returned unchanged, so that the exec fails and the child reports why.
std::string find_program(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t colon = dirs.find(':', start);
    if (colon == std::string::npos) colon = dirs.size();
    const std::string candidate = dirs.substr(start, colon - start) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = colon + 1;
  }
  return name;
}

}  // namespace

bool door_runner::start(call_site where) {
  if (started()) {
    ADD_FAILURE_AT(where.file, where.line) << "the door was already started";
    return false;
  }
  ignore_broken_pipes();

  // Everything the child needs is prepared here: between fork and exec it
  // may only make async-signal-safe calls (other threads of the test
  // program, other runners' readers among them, keep running).
  const std::string path = find_program(program_);
  std::vector<std::string> argv_text;
  // Only the name the program sees can be replaced through argv0; the file executed is still the
  // path found above.
  argv_text.push_back(argv0_ ? *argv0_ : program_);
  for (const auto& w : words_) argv_text.push_back(w);
  // The pointers are taken only after argv_text is complete, since a further push_back could move
  // the strings and leave them dangling. The same holds for env_text and envp.
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  for (const auto& [name, value] : child_environment()) env_text.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  // Close-on-exec is set as the pipes are created, so a program started at the same moment by
  // another thread does not keep them open. Each pair goes straight into unique_fd, which closes
  // it on the early returns.
  int in_pipe[2], out_pipe[2], err_pipe[2], report_pipe[2];
  if (::pipe2(in_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE_AT(where.file, where.line) << "no pipe for the door's keyboard";
    return false;
  }
  unique_fd in_read(in_pipe[0]), in_write(in_pipe[1]);
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE_AT(where.file, where.line) << "no pipe for the door's output";
    return false;
  }
  unique_fd out_read(out_pipe[0]), out_write(out_pipe[1]);
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE_AT(where.file, where.line) << "no pipe for the door's errors";
    return false;
  }
  unique_fd err_read(err_pipe[0]), err_write(err_pipe[1]);
  if (::pipe2(report_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE_AT(where.file, where.line) << "no pipe for the start report";
    return false;
  }
  unique_fd report_read(report_pipe[0]), report_write(report_pipe[1]);

  // Sources and the numbers they get in the child.
  std::vector<int> sources = {in_read.get(), out_write.get(), err_write.get()};
  std::vector<int> targets = {0, 1, 2};
  for (const auto& [child_fd, fd] : passed_) {
    sources.push_back(fd.get());
    targets.push_back(child_fd);
  }
  int max_target = 2;
  for (const int t : targets) max_target = t > max_target ? t : max_target;
  // Sized before the fork, because the child must not allocate memory.
  std::vector<int> high(sources.size(), -1);
  std::vector<char> is_target(static_cast<std::size_t>(max_target) + 1, 0);
  for (const int t : targets) is_target[static_cast<std::size_t>(t)] = 1;
  const int report_fd = report_write.get();
  const char* dir = working_dir_.empty() ? nullptr : working_dir_.c_str();
  const long open_max = ::sysconf(_SC_OPEN_MAX);

  const pid_t pid = ::fork();
  if (pid < 0) {
    ADD_FAILURE_AT(where.file, where.line) << "fork failed: " << std::strerror(errno);
    return false;
  }
  if (pid == 0) {
    int report_out = report_fd;
    // The errno is saved before the write can change it. _exit skips the exit handlers and stream
    // buffers copied from the test program.
    auto fail = [&](int stage) {
      const start_failure f{stage, errno};
      [[maybe_unused]] const ssize_t n = ::write(report_out, &f, sizeof f);
      ::_exit(127);
    };
    ::setpgid(0, 0);
    // Ignored signals stay ignored across exec, so without this the door would inherit the ignored
    // SIGPIPE. The calls for SIGKILL and SIGSTOP fail, which does no harm.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    // Every source first goes above every target number, so that placing
    // one never overwrites another that is still to be placed.
    const int base = max_target + 1;
    for (std::size_t i = 0; i < sources.size(); ++i) {
      high[i] = ::fcntl(sources[i], F_DUPFD_CLOEXEC, base);
      if (high[i] < 0) fail(1);
    }
    // The report pipe moves up as well, since its old number may be one of the targets about to be
    // overwritten.
    const int report_high = ::fcntl(report_fd, F_DUPFD_CLOEXEC, base);
    if (report_high < 0) fail(1);
    report_out = report_high;
    for (std::size_t i = 0; i < sources.size(); ++i) {
      // Source and target always differ here, so dup2 makes a real copy, and that copy does not
      // carry close-on-exec. It therefore survives the exec.
      if (::dup2(high[i], targets[i]) < 0) fail(1);
    }
    // Nothing else is inherited: not the test's descriptors, not another
    // runner's pipes that a concurrent start left open for a moment.
    for (int n = 0; n <= max_target; ++n) {
      if (!is_target[static_cast<std::size_t>(n)]) ::close(n);
    }
    bool closed = true;
    // Closes everything from base up except the report pipe: with base 6 and report_high 10, that
    // is 6 to 9 and then 11 upwards. The test avoids an empty range, which close_range rejects.
    if (report_high > base) {
      closed = ::close_range(static_cast<unsigned>(base), static_cast<unsigned>(report_high) - 1, 0) == 0;
    }
    if (closed) closed = ::close_range(static_cast<unsigned>(report_high) + 1, ~0U, 0) == 0;
    // Where close_range is not available or fails, the descriptors are closed one by one up to the
    // limit read before the fork.
    if (!closed) {
      for (long n = base; n < open_max; ++n) {
        if (n != report_high) ::close(static_cast<int>(n));
      }
    }
    if (dir && ::chdir(dir) != 0) fail(2);
    ::execve(path.c_str(), argv.data(), envp.data());
    // Reached only when execve fails, as it does not return on success.
    fail(3);
  }

  ::setpgid(pid, pid);  // also here, so the group exists whichever runs first
  pid_ = pid;
  // The parent must drop its copies of the child's ends. While it held the output ends, the
  // collectors would not see end of file, and while it held the report pipe's write end, the read
  // below would not return after a successful exec.
  in_read.reset();
  out_write.reset();
  err_write.reset();
  report_write.reset();
  for (auto& [child_fd, fd] : passed_) fd.reset();

  start_failure failure{};
  ssize_t got;
  // Blocks until the child either reports a failure or executes the program. A successful exec
  // closes the last write end, so the read returns 0.
  do {
    got = ::read(report_read.get(), &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof failure)) {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // The child has just been reaped. Recording a status keeps wait_exit and the destructor from
    // waiting for this pid again.
    status_ = exit_status{true, 127, 0, false};
    static const char* const stages[] = {"", "placing its descriptors", "entering the working directory",
                                         "executing the program"};
    ADD_FAILURE_AT(where.file, where.line)
        << "could not start " << command_line() << ": " << stages[failure.stage < 4 ? failure.stage : 0]
        << " failed: " << std::strerror(failure.error);
    return false;
  }

  // Set only after a successful start, so type refuses to write before that. The read ends move
  // into members first because the collectors are given bare descriptor numbers, which have to
  // stay open while they read.
  keyboard_ = std::move(in_write);
  out_read_ = std::move(out_read);
  err_read_ = std::move(err_read);
  out_.start(out_read_.get());
  err_.start(err_read_.get());
  return true;
}

bool door_runner::type(std::string_view bytes, call_site where) {
  if (!keyboard_) {
    ADD_FAILURE_AT(where.file, where.line)
        << "typing \"" << printable(bytes) << "\" on a keyboard that is closed or was never opened";
    return false;
  }
  if (!write_all(keyboard_.get(), bytes, settings().write_timeout)) {
    ADD_FAILURE_AT(where.file, where.line)
        << "the door did not take \"" << printable(bytes) << "\" from its keyboard" << context();
    return false;
  }
  return true;
}

bool door_runner::type_line(std::string_view text, call_site where) {
  return type(std::string(text) + keys::enter, where);
}

bool door_runner::enter(call_site where) { return type(std::string(1, keys::enter), where); }

bool door_runner::press(uint8_t scan_code, call_site where) { return type(keys::extended(scan_code), where); }

// This is the last write end of the pipe, so the door reads end of file once it has taken the
// bytes already typed.
void door_runner::close_keyboard() { keyboard_.reset(); }

bool door_runner::send_signal(int signal_number) {
  // Until it is reaped, an ended door keeps its pid, so the signal cannot reach an unrelated
  // process. Only the door itself is signalled, not its group.
  if (!started() || status_) return false;
  return ::kill(pid_, signal_number) == 0;
}

bool door_runner::running() {
  if (!started() || status_) return false;
  siginfo_t info{};
  // WNOWAIT looks without reaping, which leaves the exit status for reap to collect. When the
  // child has not ended, WNOHANG returns 0 with si_pid still 0, so the pid has to be compared too.
  return !(::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid_);
}

exit_status door_runner::wait_exit(call_site where) { return wait_exit(settings().exit_timeout, where); }

exit_status door_runner::wait_exit(std::chrono::milliseconds timeout, call_site where) {
  // A second call returns the stored status, as the process can be reaped only once.
  if (status_) return *status_;
  if (!started()) {
    ADD_FAILURE_AT(where.file, where.line) << "waiting for a door that was never started";
    return {};
  }
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The pause grows 1, 2, 4, 8, 16 ms and stays at 16, so short runs are noticed quickly and long
  // ones cost little.
  auto pause = std::chrono::milliseconds(1);
  while (running()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      reap(true);
      // Set after reap, which replaces status_ as a whole, and before context() puts the status
      // into the message.
      status_->timed_out = true;
      ADD_FAILURE_AT(where.file, where.line)
          << "the door did not end within " << timeout.count() << " ms and was killed"
          << "\nits standard output:\n" << printable_tail(out_.text()) << "\n[end]" << context();
      return *status_;
    }
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::milliseconds(10)) pause *= 2;
  }
  reap(false);
  return *status_;
}

// Collects the exit status, so it may run only once, on a started door whose status_ is still
// empty. The group is killed even after a normal exit, because a leftover process would hold the
// output pipes open and delay their end.
void door_runner::reap(bool kill_first) {
  // The child is not yet reaped here, so its process group id cannot have
  // been taken by anyone else: the group kill reaches only what this runner
  // started (the door and anything it left running).
  if (kill_first) ::kill(pid_, SIGKILL);
  ::kill(-pid_, SIGKILL);
  int status = 0;
  // Retried when a signal interrupts the wait; otherwise the status would be read before the child
  // had been reaped.
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  exit_status s;
  if (WIFEXITED(status)) {
    s.exited = true;
    s.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    s.signal = WTERMSIG(status);
  }
  status_ = s;
  // Whatever the child wrote before it ended is read before anyone looks;
  // a descendant that escaped the group kill cannot keep this waiting.
  out_.wait_end(std::chrono::seconds(2));
  err_.wait_end(std::chrono::seconds(2));
}

}  // namespace testhost
