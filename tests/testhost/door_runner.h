// Runs the door (or any program) as a child, as a BBS host would: chosen
// command-line words and working directory, a clean environment, the local
// keyboard on a pipe the test types into, standard output and standard
// error collected, extra descriptors (the caller's line) handed over at
// chosen numbers. The child is never left behind.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/testhost/board.h"
#include "tests/testhost/caller_line.h"
#include "tests/testhost/descriptors.h"
#include "tests/testhost/stream_collector.h"

namespace testhost {

struct exit_status {
  bool exited = false;     // it called exit: `code` holds the exit code
  int code = -1;
  int signal = 0;          // the signal that ended it, when it did not exit
  bool timed_out = false;  // it did not end in time and was killed
  std::string describe() const;
};
std::ostream& operator<<(std::ostream& os, const exit_status& s);

// TARVIK_CLOCK values: "YYYY-MM-DDTHH:MM:SS", with "*N" when the clock is to
// run N times faster (speed 0 or 1 leaves the suffix off).
std::string clock_at(int year, int month, int day, int hour, int minute, int second, int speed = 0);
std::string clock_speed(int speed);  // "*N" alone: the real time, N times faster

// The door's words for a call on a board laid out by the test host: the
// configuration file and system directory C:\, which the door maps to the
// directory it was started in.
std::vector<std::string> door_words(bool local = false);

class door_runner {
 public:
  // Runs QUILLET_BINARY in the current directory until told otherwise.
  door_runner();
  // Runs it in the board's directory.
  explicit door_runner(const board& b);
  ~door_runner();
  door_runner(const door_runner&) = delete;
  door_runner& operator=(const door_runner&) = delete;

  // Set up before start().
  door_runner& program(std::string path);
  door_runner& argv0(std::string name);  // the program path unless set
  door_runner& args(std::vector<std::string> words);
  door_runner& working_dir(std::string dir);
  // The child's environment is PATH and HOME (from the test's own), plus
  // TARVIK_CONSOLE=plain, plus what the test gives here, nothing else.
  door_runner& env(std::string name, std::string value);
  door_runner& unset_env(std::string name);  // leaves out even PATH, HOME or TARVIK_CONSOLE
  door_runner& clock(std::string setting);    // TARVIK_CLOCK
  // A descriptor the child gets as number `child_fd`; the runner closes its
  // own copy once the child has started.
  door_runner& pass_fd(int child_fd, unique_fd fd);
  // The caller's line: its door end becomes descriptor `child_fd`, and
  // TARVIK_COM<com_port> is "fd:<child_fd>" unless the test sets it itself.
  door_runner& line(caller_line& l, int com_port = 1, int child_fd = 3);

  // Starts the child. A test failure (and false) when it cannot be started,
  // including when the program cannot be executed.
  bool start(call_site where = {});
  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  std::string command_line() const;  // for messages

  // The local keyboard.
  bool type(std::string_view bytes, call_site where = {});
  bool type_line(std::string_view text, call_site where = {});  // text + Enter
  bool enter(call_site where = {});
  bool press(uint8_t scan_code, call_site where = {});  // NUL + scan code
  void close_keyboard();                                 // end of local input

  // What the door wrote. The waits are those of stream_collector, on
  // standard output; their failure messages add the tail of standard error.
  stream_collector& out() { return out_; }
  stream_collector& err() { return err_; }
  bool wait_for(std::string_view text, call_site where = {}) { return out_.wait_for(text, where); }
  bool wait_for(std::string_view text, std::chrono::milliseconds timeout, call_site where = {}) {
    return out_.wait_for(text, timeout, where);
  }
  std::string output() const { return out_.text(); }
  std::string errors() const { return err_.text(); }

  bool send_signal(int signal_number);
  bool running();
  // Waits for the child to end and reaps it; when it does not end in time it
  // is killed, a test failure is recorded and timed_out is set. After it,
  // output() holds everything the child wrote.
  exit_status wait_exit(call_site where = {});
  exit_status wait_exit(std::chrono::milliseconds timeout, call_site where = {});
  const std::optional<exit_status>& status() const { return status_; }

 private:
  std::map<std::string, std::string> child_environment() const;
  void reap(bool kill_first);
  std::string context() const;

  std::string program_;
  std::optional<std::string> argv0_;
  std::vector<std::string> words_;
  std::string working_dir_;
  std::map<std::string, std::optional<std::string>> env_;
  std::vector<std::pair<int, unique_fd>> passed_;
  std::vector<std::pair<std::string, std::string>> line_defaults_;

  pid_t pid_ = -1;
  unique_fd keyboard_;
  unique_fd out_read_, err_read_;
  stream_collector out_{"the door's standard output"};
  stream_collector err_{"the door's standard error"};
  std::optional<exit_status> status_;
};

}  // namespace testhost
