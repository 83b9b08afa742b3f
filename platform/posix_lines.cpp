#include "platform/posix_lines.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/services.h"
#include "platform/text_screen.h"

namespace platform {

// ---------------------------------------------------------------- settings

namespace {

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "HOST:PORT", "[V6]:PORT", or with host_optional also "PORT".
bool split_host_port(std::string_view text, bool host_optional, std::string& host, std::string& port) {
  std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) {
    if (!host_optional) return false;
    host.clear();
    port = std::string(text);
  } else {
    std::string_view h = text.substr(0, colon);
    if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
    host = std::string(h);
    port = std::string(text.substr(colon + 1));
    if (host.empty() && !host_optional) return false;
  }
  return all_digits(port);
}

// A TCP port: 1 to 65535, or 0 too where the system may pick one (listen:).
// Without this check the system would take the number modulo 65536, and
// listen:99999 would wait on port 34463.
bool port_in_range(const std::string& port, bool zero_allowed, std::string& error) {
  const unsigned long lowest = zero_allowed ? 0 : 1;
  if (port.size() <= 5 && std::stoul(port) >= lowest && std::stoul(port) <= 65535) return true;
  error = "port " + port + " is out of range (" + std::to_string(lowest) + " to 65535)";
  return false;
}

}  // namespace

bool parse_line_setting(std::string_view text, line_setting& s, std::string& error) {
  s = line_setting{};
  std::size_t comma = text.find(',');
  std::string_view form = text.substr(0, comma);
  if (form == "stdio") {
    s.form = line_setting::kind::stdio;
  } else if (form.substr(0, 3) == "fd:") {
    if (!all_digits(form.substr(3)) || form.size() > 12) {
      error = "fd: needs a descriptor number";
      return false;
    }
    s.form = line_setting::kind::fd;
    s.fd = std::stoi(std::string(form.substr(3)));
  } else if (!form.empty() && form.front() == '/') {
    s.form = line_setting::kind::device;
    s.path = std::string(form);
  } else if (form.substr(0, 4) == "tcp:") {
    if (!split_host_port(form.substr(4), false, s.host, s.port)) {
      error = "tcp: needs HOST:PORT";
      return false;
    }
    if (!port_in_range(s.port, false, error)) return false;
    s.form = line_setting::kind::tcp;
  } else if (form.substr(0, 7) == "listen:") {
    if (!split_host_port(form.substr(7), true, s.host, s.port)) {
      error = "listen: needs [HOST:]PORT";
      return false;
    }
    if (!port_in_range(s.port, true, error)) return false;
    s.form = line_setting::kind::listen;
  } else {
    error = "not a line: \"" + std::string(form) + "\" (fd:N, stdio, /device, tcp:HOST:PORT, listen:[HOST:]PORT)";
    return false;
  }
  while (comma != std::string_view::npos) {
    std::size_t next = text.find(',', comma + 1);
    std::string_view option = text.substr(comma + 1, next == std::string_view::npos ? next : next - comma - 1);
    comma = next;
    if (option == "telnet") {
      s.telnet = true;
    } else if (option == "utf8") {
      s.utf8 = true;
    } else if (option.substr(0, 5) == "baud=" && all_digits(option.substr(5)) && option.size() <= 12 &&
               std::stoul(std::string(option.substr(5))) > 0) {
      s.baud = static_cast<uint32_t>(std::stoul(std::string(option.substr(5))));
    } else if (option == "16450" || option == "8250") {
      s.chip = uart_chip::ns16450;
    } else {
      error = "unknown option \"" + std::string(option) + "\" (telnet, utf8, baud=N, 16450)";
      return false;
    }
  }
  return true;
}

bool serial_line_on_stdio(environment& env) {
  for (int n = 1; n <= 8; ++n) {
    line_setting s;
    std::string error;
    std::string text = env.get("TARVIK_COM" + std::to_string(n));
    if (!text.empty() && parse_line_setting(text, s, error) && s.form == line_setting::kind::stdio)
      return true;
  }
  return false;
}

// ------------------------------------------------------------------ telnet

namespace {
constexpr uint8_t t_iac = 255, t_will = 251, t_wont = 252, t_do = 253, t_dont = 254;

void send_option(std::string& reply, uint8_t command, uint8_t option) {
  reply.push_back(static_cast<char>(t_iac));
  reply.push_back(static_cast<char>(command));
  reply.push_back(static_cast<char>(option));
}
}  // namespace

std::string telnet_codec::start() {
  std::string offer;
  us_[echo] = us_[suppress_go_ahead] = us_[binary] = want_yes;
  him_[suppress_go_ahead] = him_[binary] = want_yes;
  send_option(offer, t_will, echo);
  send_option(offer, t_will, suppress_go_ahead);
  send_option(offer, t_do, suppress_go_ahead);
  send_option(offer, t_will, binary);
  send_option(offer, t_do, binary);
  return offer;
}

// Each side of an option moves between no, yes and "asked for"; a request
// is answered only when it changes something, so two ends never loop.
void telnet_codec::negotiate(uint8_t command, uint8_t option, std::string& reply) {
  bool ours = command == t_do || command == t_dont;
  bool on = command == t_do || command == t_will;
  bool supported = ours ? (option == echo || option == suppress_go_ahead || option == binary)
                        : (option == suppress_go_ahead || option == binary);
  uint8_t& st = ours ? us_[option] : him_[option];
  uint8_t agree = ours ? t_will : t_do;
  uint8_t refuse = ours ? t_wont : t_dont;
  if (on) {
    if (st == want_yes) {
      st = yes;
    } else if (st == no) {
      if (supported) {
        st = yes;
        send_option(reply, agree, option);
      } else {
        st = refused;
        send_option(reply, refuse, option);
      }
    }
  } else {
    if (st == yes) send_option(reply, refuse, option);
    if (st != refused) st = no;
  }
}

void telnet_codec::encode(const uint8_t* bytes, std::size_t n, std::string& wire) {
  bool nvt = !binary_out();
  for (std::size_t i = 0; i < n; ++i) {
    uint8_t b = bytes[i];
    if (nvt) {
      if (last_was_cr_ && b != 10) wire.push_back('\0');
      last_was_cr_ = b == 13;
    }
    wire.push_back(static_cast<char>(b));
    if (b == t_iac) wire.push_back(static_cast<char>(t_iac));
  }
}

// ----------------------------------------------------------------- fd_line

struct fd_line::saved_descriptor {
  int fd;
  int flags;
  bool made_non_blocking = false;
  bool is_tty = false;
  termios tty{};
};

namespace {

void ignore_broken_pipes() {
  struct sigaction current {};
  if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
    signal(SIGPIPE, SIG_IGN);
}

}  // namespace

// Raw; speed, data bits, parity and stop bits as found. XON/XOFF and signal
// keys are off: Ctrl-S, Ctrl-Q and Ctrl-C are the caller's keys, for the
// door to see.
std::unique_ptr<fd_line::saved_descriptor> fd_line::take_over(int fd, bool non_blocking) {
  auto saved = std::make_unique<saved_descriptor>();
  saved->fd = fd;
  saved->flags = fcntl(fd, F_GETFL);
  if (saved->flags >= 0 && non_blocking)
    saved->made_non_blocking = fcntl(fd, F_SETFL, saved->flags | O_NONBLOCK) == 0;
  if (isatty(fd) && tcgetattr(fd, &saved->tty) == 0) {
    saved->is_tty = true;
    termios raw = saved->tty;
    raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    raw.c_oflag &= ~OPOST;
    raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag |= CREAD;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &raw);
  }
  return saved;
}

// The descriptor goes back as it was found: a BBS that handed it over
// goes on using it after the door.
void fd_line::give_back(saved_descriptor* saved) {
  if (!saved) return;
  if (saved->is_tty) tcsetattr(saved->fd, TCSADRAIN, &saved->tty);
  if (saved->made_non_blocking) fcntl(saved->fd, F_SETFL, saved->flags);
}

uint64_t fd_line::steady_us() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

namespace {
// A paced line holds no more than about 50 ms of output, so what the
// driver still has queued can be cancelled (Ctrl-K) and a pause takes
// effect at once; an unpaced one gathers blocks of 16 KB.
uint32_t out_capacity(uint32_t baud) {
  if (baud == 0) return 16384;
  return std::max<uint32_t>(16, baud / 10 / 20);
}
}  // namespace

fd_line::fd_line(int in_fd, int out_fd, options opts)
    : line_backend(out_capacity(opts.baud)), in_fd_(in_fd), out_fd_(out_fd), opts_(opts) {
  struct stat st {};
  is_socket_ = fstat(out_fd, &st) == 0 && S_ISSOCK(st.st_mode);
  in_is_socket_ = fstat(in_fd, &st) == 0 && S_ISSOCK(st.st_mode);
  if (!is_socket_) ignore_broken_pipes();
  borrowed_ = !opts.owns_descriptors;
  saved_in_ = take_over(in_fd, !borrowed_);
  if (out_fd != in_fd) saved_out_ = take_over(out_fd, !borrowed_);
  int bits = 0;
  modem_control_ = saved_in_->is_tty && ioctl(in_fd, TIOCMGET, &bits) == 0;
  if (opts.baud) {
    bytes_per_us_ = opts.baud / 10.0 / 1e6;
    granule_ = std::max<uint32_t>(1, opts.baud / 10 / 50);  // about 20 ms of the line
  }
  if (opts.telnet) wire_ = telnet_.start();
  if (opts.utf8) utf8_out_.reset(new char[static_cast<std::size_t>(out_cap) * utf8_line_max_growth]);
  // A first look at the line, as a modem's carrier detect gives it at once:
  // a caller who hung up before the door started has no carrier at the
  // door's first carrier check, whatever he typed before he went.
  pollfd first{in_fd, POLLIN | POLLRDHUP, 0};
  if (poll(&first, 1, 0) == 1 && (first.revents & (POLLHUP | POLLRDHUP)))
    hang_up();
  else
    refresh_modem_inputs();
}

fd_line::~fd_line() { finish(0); }

void fd_line::refresh_modem_inputs() {
  if (dead_) {
    modem_inputs = modem_cts;
    return;
  }
  if (modem_control_) {
    int bits = 0;
    if (ioctl(in_fd_, TIOCMGET, &bits) == 0) {
      modem_inputs = static_cast<uint8_t>(((bits & TIOCM_CTS) ? modem_cts : 0) |
                                          ((bits & TIOCM_DSR) ? modem_dsr : 0) |
                                          ((bits & TIOCM_RI) ? modem_ri : 0) |
                                          ((bits & TIOCM_CD) ? modem_dcd : 0));
      return;
    }
  }
  modem_inputs = modem_cts | modem_dsr | modem_dcd;
}

void fd_line::hang_up() {
  dead_ = true;
  out_len = 0;
  wire_.clear();
  wire_pos_ = 0;
  watch(in_fd_, 0, in_events_);
  if (out_fd_ != in_fd_) watch(out_fd_, 0, out_events_);
  refresh_modem_inputs();
}

namespace {

// A call on a borrowed descriptor that is not a socket: non-blocking for
// this call only, and the flags as they were afterwards.
template <typename Call>
long without_blocking(int fd, int flags_found, Call&& call) {
  if (flags_found >= 0) fcntl(fd, F_SETFL, flags_found | O_NONBLOCK);
  long r = call();
  int saved_errno = errno;
  if (flags_found >= 0) fcntl(fd, F_SETFL, flags_found);
  errno = saved_errno;
  return r;
}

}  // namespace

long fd_line::write_some(const uint8_t* bytes, std::size_t n) {
  long w;
  do {
    if (is_socket_) {
      w = static_cast<long>(send(out_fd_, bytes, n, MSG_NOSIGNAL | MSG_DONTWAIT));
    } else if (borrowed_) {
      int found = (saved_out_ ? saved_out_ : saved_in_)->flags;
      w = without_blocking(out_fd_, found, [&] { return static_cast<long>(write(out_fd_, bytes, n)); });
    } else {
      w = static_cast<long>(write(out_fd_, bytes, n));
    }
  } while (w < 0 && errno == EINTR);
  if (w > 0) ++write_calls;
  // A descriptor that takes nothing now is waited on until it can.
  blocked_ = w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  if (blocked_) blocked_at_wait_ = wait_count();
  return w;
}

long fd_line::read_some(uint8_t* bytes, std::size_t n) {
  long r;
  do {
    if (in_is_socket_) {
      r = static_cast<long>(recv(in_fd_, bytes, n, MSG_DONTWAIT));
    } else if (borrowed_) {
      r = without_blocking(in_fd_, saved_in_->flags, [&] { return static_cast<long>(read(in_fd_, bytes, n)); });
    } else {
      r = static_cast<long>(read(in_fd_, bytes, n));
    }
  } while (r < 0 && errno == EINTR);
  return r;
}

uint32_t fd_line::pacing_allowance() {
  if (!opts_.baud) return out_len;
  uint64_t now = clock_us();
  if (last_us_ == 0 || now < last_us_) last_us_ = now;
  credit_ += static_cast<double>(now - last_us_) * bytes_per_us_;
  last_us_ = now;
  // An idle line saves up no more than what it holds, so output after a
  // pause does not burst.
  credit_ = std::min(credit_, static_cast<double>(out_cap));
  uint32_t whole = static_cast<uint32_t>(credit_);
  if (whole < std::min(out_len, granule_)) return 0;
  uint32_t n = std::min(whole, out_len);
  credit_ -= n;
  return n;
}

void fd_line::flush() {
  if (dead_) {
    out_len = 0;
    return;
  }
  // A descriptor that refused bytes, and that a wait since has not found
  // writable, is not tried again.
  if (blocked_ && wait_count() != blocked_at_wait_) {
    wait_report report = last_wait_report(out_fd_);
    if (report.watched && !(report.events & (POLLOUT | POLLERR | POLLHUP | POLLNVAL))) return;
  }
  for (;;) {
    if (wire_pos_ == wire_.size()) {
      wire_.clear();
      wire_pos_ = 0;
      uint32_t n = std::min(out_len, pacing_allowance());
      if (n == 0) return;
      if (!opts_.telnet && !opts_.utf8) {
        // Straight from the UART's buffer: no copy on the common path.
        long w = write_some(out(), n);
        if (w > 0) {
          consume_out(static_cast<uint32_t>(w));
          if (opts_.baud && static_cast<uint32_t>(w) < n) credit_ += n - static_cast<uint32_t>(w);
          continue;
        }
        if (opts_.baud) credit_ += n;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        hang_up();
        return;
      }
      if (opts_.utf8) {
        std::size_t size = pc_to_utf8_line(out(), n, utf8_out_.get());
        const uint8_t* utf8 = reinterpret_cast<const uint8_t*>(utf8_out_.get());
        if (opts_.telnet)
          telnet_.encode(utf8, size, wire_);
        else
          wire_.append(utf8_out_.get(), size);
      } else {
        telnet_.encode(out(), n, wire_);
      }
      consume_out(n);
    }
    long w = write_some(reinterpret_cast<const uint8_t*>(wire_.data()) + wire_pos_,
                        wire_.size() - wire_pos_);
    if (w > 0) {
      wire_pos_ += static_cast<std::size_t>(w);
      continue;
    }
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    hang_up();
    return;
  }
}

void fd_line::take_in() {
  if (dead_ || finished_) return;
  // Only what the wait reported is read: an idle line costs no system call
  // at a wake-up. Stepped without a wait (or not watched by it), it looks.
  uint64_t waits = wait_count();
  bool look = true;
  if (waits != looked_at_wait_) {
    wait_report report = last_wait_report(in_fd_);
    if (report.watched) look = report.events & (POLLIN | POLLHUP | POLLERR | POLLNVAL);
    looked_at_wait_ = waits;
  }
  uint32_t room = look ? input_room() : 0;
  if (room) {
    uint8_t raw[in_capacity];
    long r = read_some(raw, room);
    if (r > 0) {
      if (opts_.telnet) {
        std::string reply;
        telnet_.decode(raw, static_cast<std::size_t>(r), reply,
                       [this](uint8_t v, uint8_t errors) { deliver(v, errors); });
        if (wire_pos_ == wire_.size()) replies_unsent_ = 0;
        // Whole replies (three bytes each) up to the cap.
        std::size_t keep = std::min(reply.size(), (reply_cap - replies_unsent_) / 3 * 3);
        if (keep) {
          wire_.append(reply, 0, keep);
          replies_unsent_ += keep;
          flush();
        }
      } else {
        for (long i = 0; i < r; ++i) deliver(raw[i], 0);
      }
    } else if (r == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
      hang_up();
      return;
    }
  }
  refresh_modem_inputs();
}

void fd_line::deliver(uint8_t value, uint8_t errors) {
  if (!opts_.utf8) {
    push_input(value, errors);
    return;
  }
  if (errors) {
    // A break or a line error is no part of a character.
    utf8_in_.reset();
    push_input(value, errors);
    return;
  }
  int pc = utf8_in_.take(value);
  if (pc != utf8_to_pc::nothing) push_input(static_cast<uint8_t>(pc));
}

void fd_line::watch(int fd, short events, short& current) {
  if (events == current) return;
  current = events;
  if (events)
    watch_fd(fd, events);
  else
    unwatch_fd(fd);
}

void fd_line::arrange_wait() {
  if (dead_ || finished_) return;
  short in = input_room() ? POLLIN : 0;
  // A paced line wakes by the clock when its next bytes are due, not
  // because the descriptor could take more (that would never sleep); only
  // a descriptor that refused bytes is waited on.
  bool pending = out_len || wire_pos_ < wire_.size();
  short out = pending && (!opts_.baud || blocked_) ? POLLOUT : 0;
  if (pending && opts_.baud && !blocked_ && wire_pos_ == wire_.size()) {
    double wanted = static_cast<double>(std::min(out_len, granule_)) - credit_;
    wake_within(wanted > 0 ? wanted / bytes_per_us_ / 1000.0 : 0.0);
  }
  // Modem lines that a terminal reads are no event of the descriptor: they
  // are read again at every wake-up, and a wait lasts a second at most.
  if (modem_control_) wake_within(modem_look_ms);
  if (in_fd_ == out_fd_) {
    watch(in_fd_, static_cast<short>(in | out), in_events_);
  } else {
    watch(in_fd_, in, in_events_);
    watch(out_fd_, out, out_events_);
  }
}

void fd_line::set_modem_outputs(bool dtr, bool rts) {
  if (dead_ || finished_) return;
  if (modem_control_) {
    int bits = TIOCM_DTR;
    ioctl(in_fd_, dtr ? TIOCMBIS : TIOCMBIC, &bits);
    bits = TIOCM_RTS;
    ioctl(in_fd_, rts ? TIOCMBIS : TIOCMBIC, &bits);
    refresh_modem_inputs();
  } else if (is_socket_ && !dtr) {
    // What the driver sent before it dropped DTR has had time to go out on
    // a real line; give the socket a moment to take it, then hang up.
    drain(500);
    shutdown(out_fd_, SHUT_RDWR);
    hang_up();
  }
}

void fd_line::drain(int timeout_ms) {
  uint64_t deadline = steady_us() + static_cast<uint64_t>(timeout_ms) * 1000;
  for (;;) {
    flush();
    if (dead_ || (out_len == 0 && wire_pos_ == wire_.size())) return;
    uint64_t now = steady_us();
    if (now >= deadline) return;
    int wait_ms = static_cast<int>((deadline - now + 999) / 1000);
    if (opts_.baud) {
      poll(nullptr, 0, std::min(wait_ms, 5));
    } else {
      pollfd p{out_fd_, POLLOUT, 0};
      if (poll(&p, 1, wait_ms) == 0) return;
    }
  }
}

void fd_line::finish(int timeout_ms) {
  if (finished_) return;
  if (timeout_ms > 0) drain(timeout_ms);
  watch(in_fd_, 0, in_events_);
  if (out_fd_ != in_fd_) watch(out_fd_, 0, out_events_);
  give_back(saved_in_.get());
  give_back(saved_out_.get());
  if (opts_.owns_descriptors) {
    close(in_fd_);
    if (out_fd_ != in_fd_) close(out_fd_);
  }
  finished_ = true;
  dead_ = true;
  modem_inputs = 0;
}

// ----------------------------------------------------------------- opening

namespace {

std::string describe_address(const sockaddr* address, socklen_t length) {
  char host[NI_MAXHOST] = "?", port[NI_MAXSERV] = "?";
  getnameinfo(address, length, host, sizeof host, port, sizeof port, NI_NUMERICHOST | NI_NUMERICSERV);
  std::string h = host;
  if (h.find(':') != std::string::npos) h = "[" + h + "]";
  return h + ":" + port;
}

void prepare_socket(int fd) {
  int one = 1;
  // Output already goes in blocks; Nagle would only delay the last one.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

int connect_to(const line_setting& s, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int rc = getaddrinfo(s.host.c_str(), s.port.c_str(), &hints, &found);
  if (rc != 0) {
    error = "cannot find " + s.host + ": " + gai_strerror(rc);
    return -1;
  }
  int fd = -1;
  int last_errno = 0;
  for (addrinfo* a = found; a; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      last_errno = errno;
      continue;
    }
    if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) break;
    last_errno = errno;
    close(fd);
    fd = -1;
  }
  freeaddrinfo(found);
  if (fd < 0) error = "cannot connect to " + s.host + ":" + s.port + ": " + std::strerror(last_errno);
  return fd;
}

// What the sysop sees while the door waits for its caller: the line on the
// local console (its screen, drawn at once, and a plain console's bytes) and
// on standard error, as every other word of the line layer.
void show_waiting(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  if (console* c = active().screen_out) {
    pc_screen().write(text + "\r\n", video_write::bios);
    c->write(text + "\r\n");
    c->flush();
  }
}

// The connection of the caller, or -1 with the error; also when the door is
// ended from outside meanwhile (SIGHUP, SIGTERM), which the wait wakes for.
int wait_for_caller(int listener, std::string& error) {
  fcntl(listener, F_SETFL, fcntl(listener, F_GETFL) | O_NONBLOCK);
  for (;;) {
    if (ending_requested()) {
      error = "stopped while waiting for a caller";
      return -1;
    }
    pollfd p[2] = {{listener, POLLIN, 0}, {ending_fd(), POLLIN, 0}};
    if (poll(p, ending_fd() >= 0 ? 2 : 1, -1) < 0 && errno != EINTR) {
      error = std::string("waiting for a caller failed: ") + std::strerror(errno);
      return -1;
    }
    if (!(p[0].revents & POLLIN)) continue;
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) return fd;
    // A caller who went again before being taken; someone else may come.
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED) continue;
    error = std::string("accept failed: ") + std::strerror(errno);
    return -1;
  }
}

int accept_one(const line_setting& s, int com_number, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  int rc = getaddrinfo(s.host.empty() ? nullptr : s.host.c_str(), s.port.c_str(), &hints, &found);
  if (rc != 0) {
    error = "cannot listen on " + s.host + ": " + gai_strerror(rc);
    return -1;
  }
  int listener = -1;
  int last_errno = 0;
  for (addrinfo* a = found; a; a = a->ai_next) {
    listener = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (listener < 0) {
      last_errno = errno;
      continue;
    }
    int one = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(listener, a->ai_addr, a->ai_addrlen) == 0 && listen(listener, 1) == 0) break;
    last_errno = errno;
    close(listener);
    listener = -1;
  }
  freeaddrinfo(found);
  if (listener < 0) {
    error = "cannot listen on port " + s.port + ": " + std::strerror(last_errno);
    return -1;
  }
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &length);
  show_waiting("TARVIK_COM" + std::to_string(com_number) + ": waiting for a caller on " +
               describe_address(reinterpret_cast<sockaddr*>(&bound), length));
  int fd = wait_for_caller(listener, error);
  close(listener);
  return fd;
}

}  // namespace

std::unique_ptr<line_backend> open_line(const line_setting& s, int com_number, std::string& error) {
  fd_line::options opts;
  opts.telnet = s.telnet;
  opts.utf8 = s.utf8;
  opts.baud = s.baud;
  int fd = -1;
  switch (s.form) {
    case line_setting::kind::none:
      error = "no line";
      return nullptr;
    case line_setting::kind::stdio:
      return std::make_unique<fd_line>(0, 1, opts);
    case line_setting::kind::fd:
      if (fcntl(s.fd, F_GETFD) < 0) {
        error = "descriptor " + std::to_string(s.fd) + " is not open";
        return nullptr;
      }
      return std::make_unique<fd_line>(s.fd, s.fd, opts);
    case line_setting::kind::device:
      fd = open(s.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) {
        error = "cannot open " + s.path + ": " + std::strerror(errno);
        return nullptr;
      }
      break;
    case line_setting::kind::tcp:
      fd = connect_to(s, error);
      if (fd < 0) return nullptr;
      prepare_socket(fd);
      break;
    case line_setting::kind::listen:
      fd = accept_one(s, com_number, error);
      if (fd < 0) return nullptr;
      prepare_socket(fd);
      break;
  }
  opts.owns_descriptors = true;
  return std::make_unique<fd_line>(fd, fd, opts);
}

}  // namespace platform
