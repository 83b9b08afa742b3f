// The caller's end of the line, for tests that put the door on a socket
// pair or a pseudo-terminal: what the caller sees, what he types, and his
// hanging up. door_fd() is the descriptor to hand the door
// (TARVIK_COM1=fd:N, or the device path of a pseudo-terminal); it stays
// open across exec so a door started as a program inherits it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace serial_test {

class caller_side {
 public:
  enum class kind { socket_pair, pseudo_terminal };

  explicit caller_side(kind k = kind::socket_pair) {
    if (k == kind::socket_pair) {
      int fd[2];
      if (socketpair(AF_UNIX, SOCK_STREAM, 0, fd) == 0) {
        caller_ = fd[1];
        door_ = fd[0];
        fcntl(caller_, F_SETFD, FD_CLOEXEC);
      }
    } else {
      caller_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (caller_ >= 0 && grantpt(caller_) == 0 && unlockpt(caller_) == 0) {
        device_ = ptsname(caller_);
        door_ = open(device_.c_str(), O_RDWR | O_NOCTTY);
      }
    }
  }
  ~caller_side() {
    hang_up();
    if (door_ >= 0) close(door_);
  }
  caller_side(const caller_side&) = delete;
  caller_side& operator=(const caller_side&) = delete;

  bool ok() const { return caller_ >= 0 && door_ >= 0; }
  int door_fd() const { return door_; }
  int caller_fd() const { return caller_; }
  // The pseudo-terminal's device, for TARVIK_COM1=/dev/pts/N.
  const std::string& device() const { return device_; }
  // The door's end is the door's alone now (a door started as a program
  // has its own copy): a hang-up of the caller is then seen as one.
  void release_door_end() {
    if (door_ >= 0) close(door_);
    door_ = -1;
  }

  void type(std::string_view bytes) {
    while (!bytes.empty() && caller_ >= 0) {
      ssize_t n = write(caller_, bytes.data(), bytes.size());
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  // Everything received so far, reading until `text` has arrived, the line
  // has ended, or nothing came for idle_ms (a bound, not a measurement).
  const std::string& read_until(std::string_view text, int idle_ms = 5000) {
    while (seen_.find(text) == std::string::npos && read_more(idle_ms)) {}
    return seen_;
  }
  // Reads until the door hangs up or nothing came for idle_ms; true when
  // the door hung up.
  bool read_to_end(int idle_ms = 5000) {
    while (read_more(idle_ms)) {}
    return ended_;
  }
  const std::string& seen() const { return seen_; }
  void forget_seen() { seen_.clear(); }

  void hang_up() {
    if (caller_ >= 0) close(caller_);
    caller_ = -1;
  }

 private:
  bool read_more(int idle_ms) {
    if (caller_ < 0 || ended_) return false;
    pollfd p{caller_, POLLIN, 0};
    if (poll(&p, 1, idle_ms) <= 0) return false;
    char buf[4096];
    ssize_t n = read(caller_, buf, sizeof buf);
    if (n <= 0) {
      ended_ = true;  // end of file, or EIO once a pseudo-terminal's slave has closed
      return false;
    }
    seen_.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  int caller_ = -1;
  int door_ = -1;
  std::string device_;
  std::string seen_;
  bool ended_ = false;
};

}  // namespace serial_test
