#include "tests/testhost/caller_line.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace testhost {

caller_line::caller_line(kind k)
    : kind_(k),
      received_(k == kind::socket_pair ? "the caller's end of the line (socket)"
                                       : "the caller's end of the line (pseudo-terminal)") {
  if (k == kind::socket_pair) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
      ADD_FAILURE() << "no socket pair for the caller's line: " << std::strerror(errno);
      return;
    }
    caller_end_.reset(ends[0]);
    door_end_.reset(ends[1]);
  } else {
    int master = -1, slave = -1;
    char name[256] = {};
    // Raw both ways, as a modem line: no echo, no line editing, no CR/LF
    // translation, eight bits.
    termios raw{};
    cfmakeraw(&raw);
    if (::openpty(&master, &slave, name, &raw, nullptr) != 0) {
      ADD_FAILURE() << "no pseudo-terminal for the caller's line: " << std::strerror(errno);
      return;
    }
    // A runner starting elsewhere at this moment closes every descriptor it
    // does not hand over, so the short window before close-on-exec is set
    // does not leak these into another door.
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    caller_end_.reset(master);
    door_end_.reset(slave);
    terminal_path_ = name;
  }
  received_.start(caller_end_.get());
}

caller_line::~caller_line() { received_.stop(); }

unique_fd caller_line::take_door_end() {
  if (!door_end_) ADD_FAILURE() << "the door's end of the line was already handed over";
  return std::move(door_end_);
}

bool caller_line::type(std::string_view bytes, call_site where) {
  if (!caller_end_) {
    ADD_FAILURE_AT(where.file, where.line) << "typing on a line that was hung up";
    return false;
  }
  if (!write_all(caller_end_.get(), bytes, settings().write_timeout)) {
    ADD_FAILURE_AT(where.file, where.line)
        << "the door did not take \"" << printable(bytes) << "\" from the caller's line";
    return false;
  }
  return true;
}

bool caller_line::type_line(std::string_view text, call_site where) {
  return type(std::string(text) + "\r", where);
}

void caller_line::hang_up() {
  if (!caller_end_) return;
  hung_up_by_us_ = true;
  received_.stop();
  // Both the test's end and (should the runner not have taken it) the door's
  // end go, so the door sees the line drop.
  caller_end_.reset();
  door_end_.reset();
}

}  // namespace testhost
