// Small POSIX helpers of the test host: an owning descriptor, writes that
// give up instead of blocking for ever, and bytes shown readably.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace testhost {

class unique_fd {
 public:
  unique_fd() = default;
  explicit unique_fd(int fd) : fd_(fd) {}
  unique_fd(unique_fd&& other) noexcept : fd_(other.release()) {}
  unique_fd& operator=(unique_fd&& other) noexcept;
  unique_fd(const unique_fd&) = delete;
  unique_fd& operator=(const unique_fd&) = delete;
  ~unique_fd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release();
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// A write to a door that has gone must fail, not end the test program with
// SIGPIPE; the runner puts the default back for its children.
void ignore_broken_pipes();

// Writes every byte unless the reader stops taking them for `timeout`
// (a door that no longer reads its keyboard must not hang the test) or
// the other end is gone. Returns whether everything was written.
bool write_all(int fd, std::string_view bytes, std::chrono::milliseconds timeout);

// Bytes as a C-like literal body: printable ASCII as is, \r \n \t \e, and
// \xNN for the rest; a line feed is also followed by a real line break so
// that screen output stays readable in a failure message.
std::string printable(std::string_view bytes);

// The last `count` bytes, printable, marked when something was cut.
std::string printable_tail(std::string_view bytes, std::size_t count = 600);

}  // namespace testhost
