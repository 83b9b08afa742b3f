// The line backends TARVIK_COM<n> chooses, on POSIX descriptors:
//
//   fd:N               an inherited descriptor: a socket, pseudo-terminal or tty
//   stdio              standard input and output (as from inetd)
//   /dev/ttyS0         a host serial device, opened raw, speed and format as found
//   tcp:HOST:PORT      a connection the door makes
//   listen:[HOST:]PORT one connection the door accepts (port 0: any free port,
//                      printed on standard error with the waiting message)
//
// and after commas the options `telnet` (the telnet protocol on the line),
// `utf8` (a caller on a UTF-8 terminal: the PC character set goes out as
// UTF-8, and what the caller types comes in folded back to it), `baud=N`
// (transmit paced as a line of that speed) and `16450` (a UART without
// FIFO, on which the FIFO control register does nothing). With telnet and
// utf8 both, UTF-8 lies inside the telnet protocol: encoded before 0FFh is
// doubled, decoded after the commands are taken out.
//
// Carrier: on a terminal whose modem lines can be read, DCD itself; on
// anything else, the line being open. End of file, a hang-up or a failed
// write is a lost carrier, for good. Lowering DTR hangs up a socket (and
// drops DTR on a real serial device); on a pipe or pseudo-terminal it does
// nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/cp437.h"
#include "platform/line_backend.h"
#include "platform/system.h"
#include "platform/uart16550.h"

namespace platform {

struct line_setting {
  enum class kind : uint8_t { none, fd, stdio, device, tcp, listen };
  kind form = kind::none;
  int fd = -1;
  std::string path;
  std::string host;  // tcp and listen; empty for listen on every address
  std::string port;
  bool telnet = false;
  bool utf8 = false;
  uint32_t baud = 0;  // 0: as fast as the descriptor takes it
  uart_chip chip = uart_chip::ns16550;
};

// False, with the reason, for a text that is not a line setting.
bool parse_line_setting(std::string_view text, line_setting& setting, std::string& error);
// Opens the line for COM n; null, with the reason, when it cannot be opened.
std::unique_ptr<line_backend> open_line(const line_setting& setting, int com_number,
                                        std::string& error);
// True when some TARVIK_COM<n> is stdio: then standard input and output
// belong to the caller, and the local keyboard and console must not use
// them (the console is off unless TARVIK_CONSOLE names a terminal).
bool serial_line_on_stdio(environment& env);

// The telnet protocol on a line: what the door sends has 0FFh doubled
// (and a bare CR followed by NUL until binary mode is agreed); what arrives
// has commands and subnegotiations taken out, CR NUL and CR LF folded to
// CR, and a BREAK turned into a break condition.
class telnet_codec {
 public:
  // What the server offers at the start: it echoes, suppresses go-ahead
  // and wants binary both ways.
  std::string start();
  // Received bytes; data goes to deliver(value, errors), replies the
  // negotiation calls for are appended to reply.
  template <typename Deliver>
  void decode(const uint8_t* bytes, std::size_t n, std::string& reply, Deliver&& deliver);
  void encode(const uint8_t* bytes, std::size_t n, std::string& wire);
  bool binary_out() const { return us_[binary] == yes; }

 private:
  // Each side of each option; `refused` is "no" after we said so once, so
  // a caller who asks again and again is not answered again and again.
  enum : uint8_t { no, yes, want_yes, refused };
  enum : uint8_t { binary = 0, echo = 1, suppress_go_ahead = 3 };
  enum class state : uint8_t { data, cr, iac, option, sub, sub_iac };
  void negotiate(uint8_t command, uint8_t option, std::string& reply);
  state state_ = state::data;
  uint8_t command_ = 0;
  uint8_t us_[256] = {};
  uint8_t him_[256] = {};
  bool last_was_cr_ = false;
};

// A line on descriptors: in_fd and out_fd are the same but for stdio.
class fd_line : public line_backend {
 public:
  struct options {
    bool telnet = false;
    bool utf8 = false;
    uint32_t baud = 0;
    bool owns_descriptors = false;  // closed when the line is finished
  };
  fd_line(int in_fd, int out_fd, options opts);
  ~fd_line() override;

  void flush() override;
  void take_in() override;
  void arrange_wait() override;
  void set_modem_outputs(bool dtr, bool rts) override;
  void finish(int timeout_ms) override;

  bool hung_up() const { return dead_; }
  // System calls that wrote bytes, to show output goes in blocks.
  uint64_t write_calls = 0;
  // Microseconds of a steady clock, for pacing; a test can run it by hand.
  uint64_t (*clock_us)() = steady_us;
  static uint64_t steady_us();

 private:
  uint32_t pacing_allowance();
  long write_some(const uint8_t* bytes, std::size_t n);
  long read_some(uint8_t* bytes, std::size_t n);
  void hang_up();
  void watch(int fd, short events, short& current);
  void drain(int timeout_ms);
  void refresh_modem_inputs();
  // A byte of data from the caller (telnet commands already taken out).
  void deliver(uint8_t value, uint8_t errors);

  int in_fd_;
  int out_fd_;
  options opts_;
  bool is_socket_ = false;     // out_fd
  bool in_is_socket_ = false;  // in_fd
  // A descriptor handed over by the host is shared with whatever else holds
  // it (the BBS, a program the door runs): it is made non-blocking only for
  // the moment of each call, or not at all on a socket.
  bool borrowed_ = false;
  bool modem_control_ = false;
  bool dead_ = false;
  bool finished_ = false;
  bool blocked_ = false;  // the last write found the descriptor full
  uint64_t blocked_at_wait_ = 0;
  uint64_t looked_at_wait_ = 0;
  static constexpr double modem_look_ms = 1000;
  short in_events_ = 0;
  short out_events_ = 0;
  struct saved_descriptor;
  static std::unique_ptr<saved_descriptor> take_over(int fd, bool non_blocking);
  static void give_back(saved_descriptor* saved);
  std::unique_ptr<saved_descriptor> saved_in_;
  std::unique_ptr<saved_descriptor> saved_out_;

  telnet_codec telnet_;
  std::string wire_;  // encoded bytes not yet written
  std::size_t wire_pos_ = 0;
  // Negotiation replies in wire_ not yet written; beyond the cap, the
  // replies a caller who does not read asks for are not kept.
  std::size_t replies_unsent_ = 0;
  static constexpr std::size_t reply_cap = 1024;
  // With utf8: room for a full out buffer in UTF-8, taken once.
  std::unique_ptr<char[]> utf8_out_;
  utf8_to_pc utf8_in_;

  double bytes_per_us_ = 0;
  uint32_t granule_ = 1;
  double credit_ = 0;
  uint64_t last_us_ = 0;
};

// ---- telnet_codec::decode ----
template <typename Deliver>
void telnet_codec::decode(const uint8_t* bytes, std::size_t n, std::string& reply,
                          Deliver&& deliver) {
  constexpr uint8_t iac = 255, sb = 250, se = 240, brk = 243, will = 251;
  for (std::size_t i = 0; i < n; ++i) {
    uint8_t b = bytes[i];
    switch (state_) {
      case state::cr:
        state_ = state::data;
        if (b == 0 || b == 10) break;  // the end of line is the CR alone
        [[fallthrough]];
      case state::data:
        if (b == iac) {
          state_ = state::iac;
        } else {
          deliver(b, uint8_t{0});
          if (b == 13) state_ = state::cr;
        }
        break;
      case state::iac:
        state_ = state::data;
        if (b == iac) {
          deliver(b, uint8_t{0});
        } else if (b >= will) {
          command_ = b;
          state_ = state::option;
        } else if (b == sb) {
          state_ = state::sub;
        } else if (b == brk) {
          deliver(uint8_t{0}, line_break);
        }
        break;
      case state::option:
        negotiate(command_, b, reply);
        state_ = state::data;
        break;
      case state::sub:
        if (b == iac) state_ = state::sub_iac;
        break;
      case state::sub_iac:
        state_ = b == se ? state::data : state::sub;
        break;
    }
  }
}

}  // namespace platform
