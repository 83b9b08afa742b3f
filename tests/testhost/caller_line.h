// The caller's line: a socket pair or a pseudo-terminal whose one end is
// handed to the door (as an inherited descriptor, TARVIK_COMn=fd:N) while the
// test sits at the other end as the caller: it reads what the caller
// receives, types as the caller, and hangs up.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "tests/testhost/descriptors.h"
#include "tests/testhost/stream_collector.h"

namespace testhost {

class caller_line {
 public:
  enum class kind {
    socket_pair,      // a stream socket: a modem line that never drops bytes
    pseudo_terminal,  // a raw pseudo-terminal, the door's end being the terminal side
  };

  explicit caller_line(kind k = kind::socket_pair);
  ~caller_line();
  caller_line(const caller_line&) = delete;
  caller_line& operator=(const caller_line&) = delete;

  bool ok() const { return static_cast<bool>(caller_end_); }
  kind line_kind() const { return kind_; }
  // The door's end, handed to a runner once; the runner closes its copy after
  // the door has started, so the door's exit shows on the caller's end.
  unique_fd take_door_end();
  // The terminal device of a pseudo-terminal line (empty for a socket).
  const std::string& terminal_path() const { return terminal_path_; }

  // What the caller received.
  stream_collector& received() { return received_; }
  bool wait_for(std::string_view text, call_site where = {}) { return received_.wait_for(text, where); }
  bool wait_for(std::string_view text, std::chrono::milliseconds timeout, call_site where = {}) {
    return received_.wait_for(text, timeout, where);
  }
  std::string text() const { return received_.text(); }

  // Typing as the caller; a test failure when the door does not take the
  // bytes in time, or the line is hung up.
  bool type(std::string_view bytes, call_site where = {});
  bool type_line(std::string_view text, call_site where = {});  // text + CR

  // The caller hangs up: the caller's end is closed, the door sees end of
  // file (or a hang-up) on its end. What arrived before stays readable.
  void hang_up();
  bool hung_up() const { return !caller_end_; }
  // The door closed or dropped its end (after it exited, or dropped DTR on
  // a socket).
  bool door_closed() const { return received_.ended() && !hung_up_by_us_; }

 private:
  kind kind_;
  unique_fd caller_end_;
  unique_fd door_end_;
  std::string terminal_path_;
  stream_collector received_;
  bool hung_up_by_us_ = false;
};

}  // namespace testhost
