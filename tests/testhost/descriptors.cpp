/*
 * Owns descriptors for the test host and writes to them so that a stuck or vanished reader ends in
 * a return value, not a hang or a dead process. A negative number means that no descriptor is
 * held, which is what release leaves behind. write_all calls ignore_broken_pipes first, so a
 * closed reader shows up as a failed write. The printable functions turn raw bytes into text for
 * failure messages.
 */
#include "tests/testhost/descriptors.h"

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <unistd.h>

#include "support/false_alarms.h"

namespace testhost {

unique_fd& unique_fd::operator=(unique_fd&& other) noexcept {
  // Release empties the other object before this one takes the number, so only one of them will
  // close it.
  if (this != &other) reset(other.release());
  return *this;
}

int unique_fd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void unique_fd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

void ignore_broken_pipes() {
  static std::once_flag once;
  std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

bool write_all(int fd, std::string_view bytes, std::chrono::milliseconds timeout) {
  ignore_broken_pipes();
  // One deadline covers the whole write, but it is checked only when the descriptor takes no more
  // bytes.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Non-blocking for this write only, so a full pipe never blocks past the
  // deadline; the descriptor's own flags come back afterwards.
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  bool ok = true;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      ok = false;
      break;
    }
    // Rounded down, so 0.4 ms left counts as 0 and ends the write. The poll result is not needed,
    // as the next write reports an error itself.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ok = false;
      break;
    }
    pollfd p{fd, POLLOUT, 0};
    ::poll(&p, 1, static_cast<int>(left.count()));
  }
  fcntl(fd, F_SETFL, flags);
  return ok;
}

std::string printable(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    // Where char is signed, byte 0xE9 would be negative and would not come out as \xE9.
    const auto b = static_cast<unsigned char>(c);
    switch (b) {
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n\n"; break;
      case '\t': out += "\\t"; break;
      case 0x1B: out += "\\e"; break;
      case '\\': out += "\\\\"; break;
      default:
        if (b >= 0x20 && b < 0x7F) {
          out += c;
        } else {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02X", b);
          out += hex;
        }
    }
  }
  return out;
}

std::string printable_tail(std::string_view bytes, std::size_t count) {
  // With 700 bytes and a count of 600, the text starts with "[100 bytes before]...".
  if (bytes.size() <= count) return printable(bytes);
  FALSE_ALARM_GCC_STRING_RESTRICT_BEGIN
  return "[" + std::to_string(bytes.size() - count) + " bytes before]..." +
         printable(bytes.substr(bytes.size() - count));
  FALSE_ALARM_GCC_STRING_RESTRICT_END
}

}  // namespace testhost
