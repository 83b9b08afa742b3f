// Collects what arrives on a descriptor (a door's standard output, the
// caller's end of the line) on a reader thread, and lets a test wait for a
// text to appear, expect-style.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "tests/testhost/descriptors.h"

namespace testhost {

// Where a wait was called from, so a failure points at the test's line.
struct call_site {
  const char* file;
  int line;
  call_site(const char* f = __builtin_FILE(), int l = __builtin_LINE()) : file(f), line(l) {}
};

// Shared settings of the test host.
struct testhost_settings {
  std::chrono::milliseconds wait_timeout{10000};  // default of wait_for
  std::chrono::milliseconds exit_timeout{10000};  // default of wait_exit
  std::chrono::milliseconds write_timeout{5000};  // a typed key not taken by then fails
};
testhost_settings& settings();

class stream_collector {
 public:
  // `what` names the stream in failure messages ("the door's standard
  // output").
  explicit stream_collector(std::string what);
  ~stream_collector();
  stream_collector(const stream_collector&) = delete;
  stream_collector& operator=(const stream_collector&) = delete;

  // Starts reading `fd`; the collector reads it until end of file (or an
  // error, or stop()), but does not own or close it.
  void start(int fd);
  // Takes what is already there, then stops reading and joins the thread.
  void stop();

  // Returns true as soon as `text` has appeared after the last match point,
  // and moves the match point past it. On time-out, or when the stream ends
  // without it, records a test failure naming the text and showing the tail
  // of what arrived, and returns false.
  bool wait_for(std::string_view text, call_site where = {});
  bool wait_for(std::string_view text, std::chrono::milliseconds timeout, call_site where = {});
  // Waits for the end of the stream (the other side closed it); false on
  // time-out, without a test failure.
  bool wait_end(std::chrono::milliseconds timeout);

  std::string text() const;         // everything so far
  std::string unmatched() const;    // everything after the match point
  void skip_to_end();               // match point := end of what arrived
  bool ended() const;
  const std::string& what() const { return what_; }
  // More to show when a wait fails (what the program wrote elsewhere).
  void set_context(std::function<std::string()> context) { context_ = std::move(context); }

 private:
  void run(int fd);

  const std::string what_;
  std::function<std::string()> context_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::string data_;
  std::size_t match_point_ = 0;
  bool ended_ = false;
  unique_fd wake_read_, wake_write_;
  std::thread thread_;
};

}  // namespace testhost
