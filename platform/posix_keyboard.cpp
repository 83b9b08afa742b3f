// The local keyboard on a descriptor (standard input).
//
// A terminal is put into raw mode so that every key reaches the door as a
// byte: no echo, no line editing, no signals from Ctrl-C, Ctrl-Z or
// Ctrl-backslash (the sysop's Ctrl-C is a key, never the end of the door),
// no flow control and no CR-to-LF translation. Its output side is left
// alone; that belongs to whoever draws the console.
//
// The bytes are turned into what a PC keyboard gives through the BIOS: the
// terminal's sequences for function keys, cursor keys and Alt-letters become
// 0 followed by the PC scan code, Enter is 13, and everything else (bytes
// from 80h up too) passes through as it is.
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <string>
#include <vector>

#include "platform/posix.h"

namespace platform {

namespace {

// The terminal this process put into raw mode, so that it can be put back
// from an exit hook (also on the fatal-signal path: tcsetattr may be called
// from a signal handler).
struct raw_terminal_state {
  int fd = -1;
  bool raw = false;           // the terminal is in raw mode now
  bool hook_pending = false;  // our exit hook is registered and has not run
  const void* owner = nullptr;
  termios saved{};   // the modes found
  termios raw_modes{};
};
raw_terminal_state raw_terminal;

void put_terminal_back() {
  if (!raw_terminal.raw) return;
  // TCSANOW: waiting for output to drain could block on a stopped or
  // hung-up terminal, and this also runs on the way out of a fatal signal.
  tcsetattr(raw_terminal.fd, TCSANOW, &raw_terminal.saved);
  raw_terminal.raw = false;
}

void exit_hook_put_terminal_back() {
  raw_terminal.hook_pending = false;
  put_terminal_back();
}

void make_raw(int fd, const void* owner) {
  if (!isatty(fd)) return;
  // A door started in the background of its terminal leaves the terminal to
  // the foreground job; it has no local keyboard then. A terminal that is
  // not our controlling one (a pseudo-terminal handed over) has no
  // foreground group of ours and is taken.
  pid_t foreground = tcgetpgrp(fd);
  if (foreground >= 0 && foreground != getpgrp()) return;
  if (!(raw_terminal.raw && raw_terminal.fd == fd)) {
    termios modes{};
    if (tcgetattr(fd, &modes) != 0) return;
    raw_terminal.saved = modes;
    modes.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                            ICRNL | IXON | IXOFF);
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &modes) != 0) return;
    raw_terminal.raw_modes = modes;
    raw_terminal.fd = fd;
    raw_terminal.raw = true;
  }
  raw_terminal.owner = owner;
  if (!raw_terminal.hook_pending) {
    raw_terminal.hook_pending = true;
    add_exit_hook(exit_hook_put_terminal_back);
  }
}

int64_t monotonic_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// The same to a few milliseconds, at a fraction of the cost: asked at
// every text of a long output.
int64_t coarse_monotonic_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// PC scan codes.
constexpr uint8_t scan_f1 = 0x3B;        // F1..F10: 3Bh..44h
constexpr uint8_t scan_shift_f1 = 0x54;  // 54h..5Dh
constexpr uint8_t scan_ctrl_f1 = 0x5E;   // 5Eh..67h
constexpr uint8_t scan_alt_f1 = 0x68;    // 68h..71h
constexpr uint8_t scan_home = 0x47, scan_up = 0x48, scan_page_up = 0x49, scan_left = 0x4B,
                  scan_right = 0x4D, scan_end = 0x4F, scan_down = 0x50, scan_page_down = 0x51,
                  scan_insert = 0x52, scan_delete = 0x53, scan_shift_tab = 0x0F;

// Alt-A .. Alt-Z: the scan code of the letter's key on the PC keyboard.
constexpr uint8_t alt_letter_scan[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// Modifier bits as terminals encode them (the parameter minus 1).
constexpr int mod_shift = 1, mod_alt = 2, mod_ctrl = 4, mod_meta = 8;

bool is_letter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

uint8_t alt_scan(uint8_t letter) {
  return alt_letter_scan[(letter >= 'a' ? letter - 'a' : letter - 'A')];
}

// F1..F10 with the modifiers held; the BIOS gives Alt before Ctrl before
// Shift when several are held.
uint8_t function_key_scan(int n, int mods) {
  if (mods & (mod_alt | mod_meta)) return static_cast<uint8_t>(scan_alt_f1 + n - 1);
  if (mods & mod_ctrl) return static_cast<uint8_t>(scan_ctrl_f1 + n - 1);
  if (mods & mod_shift) return static_cast<uint8_t>(scan_shift_f1 + n - 1);
  return static_cast<uint8_t>(scan_f1 + n - 1);
}

// A terminal's modifier parameter ("1;5A": 5) as bits; 0 when absent.
int modifier_bits(const std::vector<int>& params, std::size_t index) {
  if (index >= params.size() || params[index] <= 1) return 0;
  return params[index] - 1;
}

// The scan code of a cursor or editing key by its final letter, shared by
// the CSI and SS3 forms; 0 when it is none of them. Modifiers on these keys
// are dropped: the BIOS reports Shift-Up as Up too.
uint8_t cursor_key_scan(uint8_t final) {
  switch (final) {
    case 'A': case 'a': return scan_up;
    case 'B': case 'b': return scan_down;
    case 'C': case 'c': return scan_right;
    case 'D': case 'd': return scan_left;
    case 'H': return scan_home;
    case 'F': return scan_end;
    default: return 0;
  }
}

// "CSI n ~" key numbers of the VT220, xterm, rxvt and the Linux console.
// 23 to 34 are the VT220's F11 to F20, which the Linux console and rxvt
// send for Shift-F1 to Shift-F10; F11 and F12 have no key of their own on
// the PC keyboard the door reads.
uint8_t tilde_key_scan(int code, int mods) {
  switch (code) {
    case 1: case 7: return scan_home;
    case 2: return scan_insert;
    case 3: return scan_delete;
    case 4: case 8: return scan_end;
    case 5: return scan_page_up;
    case 6: return scan_page_down;
    case 11: case 12: case 13: case 14: case 15: return function_key_scan(code - 10, mods);
    case 17: case 18: case 19: case 20: case 21: return function_key_scan(code - 11, mods);
    case 23: case 24: case 25: case 26: return function_key_scan(code - 22, mods | mod_shift);
    case 28: case 29: return function_key_scan(code - 23, mods | mod_shift);
    case 31: case 32: case 33: case 34: return function_key_scan(code - 24, mods | mod_shift);
    default: return 0;
  }
}

// Splits "1;5" into numbers; false when the parameters hold anything but
// digits and semicolons (private markers of terminal replies).
bool numeric_params(std::string_view text, std::vector<int>& params) {
  params.clear();
  int value = 0;
  bool any = false;
  for (char c : text) {
    if (c == ';') {
      params.push_back(any ? value : 0);
      value = 0;
      any = false;
    } else if (c >= '0' && c <= '9') {
      if (value < 10000) value = value * 10 + (c - '0');
      any = true;
    } else {
      return false;
    }
  }
  if (any || !params.empty()) params.push_back(any ? value : 0);
  return true;
}

// Scan code of "ESC [ params final"; 0 for a sequence that is no key the
// door knows (it is dropped).
uint8_t csi_scan(std::string_view params_text, uint8_t final) {
  std::vector<int> params;
  if (!numeric_params(params_text, params)) return 0;
  if (final == '~' || final == '$' || final == '^' || final == '@') {
    if (params.empty()) return 0;
    int mods = modifier_bits(params, 1);
    // rxvt marks modifiers in the final byte instead.
    if (final == '$') mods |= mod_shift;
    if (final == '^') mods |= mod_ctrl;
    if (final == '@') mods |= mod_ctrl | mod_shift;
    return tilde_key_scan(params[0], mods);
  }
  if (final >= 'P' && final <= 'S') return function_key_scan(final - 'P' + 1, modifier_bits(params, 1));
  if (final == 'Z') return scan_shift_tab;
  return cursor_key_scan(final);
}

// Scan code of "ESC O [params] final". Old xterms put the modifier as the
// only parameter ("ESC O 2 P" is Shift-F1).
uint8_t ss3_scan(std::string_view params_text, uint8_t final) {
  std::vector<int> params;
  if (!numeric_params(params_text, params)) return 0;
  int mods = params.empty() ? 0 : modifier_bits(params, params.size() - 1);
  if (final >= 'P' && final <= 'S') return function_key_scan(final - 'P' + 1, mods);
  return cursor_key_scan(final);
}

constexpr std::size_t longest_sequence = 32;

enum class match { incomplete, not_a_sequence, complete };

struct escape_match {
  match kind = match::not_a_sequence;
  std::size_t length = 0;
  uint8_t scan = 0;  // 0: a complete sequence that is no key
};

// Looks at bytes beginning with ESC.
escape_match match_escape(std::string_view raw) {
  auto byte = [&](std::size_t i) { return static_cast<uint8_t>(raw[i]); };
  if (raw.size() < 2) return {match::incomplete};
  uint8_t introducer = byte(1);
  if (introducer == '[' || introducer == 'O') {
    std::size_t i = 2;
    if (introducer == '[' && raw.size() > 2 && byte(2) == '[') {
      // The Linux console's F1 to F5: ESC [ [ A .. E.
      if (raw.size() < 4) return {match::incomplete};
      uint8_t last = byte(3);
      if (last >= 'A' && last <= 'E') return {match::complete, 4, function_key_scan(last - 'A' + 1, 0)};
      if (last >= 0x40 && last <= 0x7E) return {match::complete, 4, 0};
      return {match::not_a_sequence};
    }
    while (i < raw.size() && byte(i) >= 0x30 && byte(i) <= 0x3F) ++i;
    std::size_t params_end = i;
    // rxvt ends shifted keys with '$', which would otherwise be taken for
    // an intermediate byte.
    bool dollar = introducer == '[' && i < raw.size() && byte(i) == '$';
    if (!dollar)
      while (i < raw.size() && byte(i) >= 0x20 && byte(i) <= 0x2F) ++i;
    if (i >= raw.size()) return {i >= longest_sequence ? match::not_a_sequence : match::incomplete};
    uint8_t final = byte(i);
    if (!dollar && (final < 0x40 || final > 0x7E)) return {match::not_a_sequence};
    std::string_view params = raw.substr(2, params_end - 2);
    uint8_t scan = 0;
    if (i == params_end)  // no intermediate bytes
      scan = introducer == '[' ? csi_scan(params, final) : ss3_scan(params, final);
    return {match::complete, i + 1, scan};
  }
  if (is_letter(introducer)) return {match::complete, 2, alt_scan(introducer)};
  return {match::not_a_sequence};
}

// Keys waiting to be read beyond this stop the reading of the descriptor
// (and its watching, so a door that is not reading keys does not spin on a
// ready descriptor); they are taken in again as the door reads them.
constexpr std::size_t most_pending = 4096;

class posix_keyboard : public keyboard {
 public:
  explicit posix_keyboard(int fd) : fd_(fd) {
    if (fd_ < 0) ended_ = true;
    else make_raw(fd_, this);
  }

  ~posix_keyboard() override {
    if (raw_terminal.owner == this) {
      put_terminal_back();
      raw_terminal.owner = nullptr;
    }
  }

  // Takes in only what there is to take: what the last wait reported for
  // the descriptor, or, when no wait has watched it since the last look (a
  // long output), a look every few milliseconds; never a system call per
  // question. A keyboard no wait has watched yet is looked at whenever
  // asked.
  bool key_pressed() override {
    if (!ended_) {
      uint64_t waits = wait_count();
      int64_t now = coarse_monotonic_ns();
      bool look = !waited_on_ || now - looked_at_ns_ >= look_every_ns;
      if (waits != looked_at_wait_) {
        wait_report report = last_wait_report(fd_);
        if (report.watched) {
          // The wait's report is a look of its own.
          waited_on_ = true;
          look = report.events != 0;
          looked_at_ns_ = now;
        }
      }
      looked_at_wait_ = waits;
      if (look) {
        looked_at_ns_ = now;
        take_in();
      }
    }
    decode();
    return !keys_.empty();
  }

  uint8_t read_key() override {
    if (keys_.empty() && !key_pressed()) return 0;
    uint8_t k = keys_.front();
    keys_.pop_front();
    return k;
  }

  int wait_fd() override {
    if (ended_ || pending() >= most_pending) return -1;
    return fd_;
  }

  bool attached() override {
    take_in();
    return !ended_ || pending() > 0;
  }

 private:
  std::size_t pending() const { return raw_.size() + keys_.size(); }

  // Reads what has arrived, without blocking: poll first, then one read of
  // what is there. The descriptor's own mode is left as found (it is
  // shared with the programs that started the door).
  void take_in() {
    while (!ended_ && pending() < most_pending) {
      pollfd p{fd_, POLLIN, 0};
      int ready = poll(&p, 1, 0);
      if (ready < 0) {
        if (errno == EINTR) continue;
        ended_ = true;
        return;
      }
      if (ready == 0) return;
      if (p.revents & POLLNVAL) {
        ended_ = true;
        return;
      }
      char buffer[512];
      std::size_t room = most_pending - pending();
      ssize_t n = read(fd_, buffer, room < sizeof buffer ? room : sizeof buffer);
      if (n > 0) {
        raw_.append(buffer, static_cast<std::size_t>(n));
        last_byte_ns_ = monotonic_ns();
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      // End of file, a hang-up (EIO) or a background read refused: no more
      // local keys, for good.
      ended_ = true;
    }
  }

  void push_extended(uint8_t scan) {
    keys_.push_back(0);
    keys_.push_back(scan);
  }

  void decode() {
    if (raw_.empty()) return;
    bool more_may_come = !ended_;
    bool waited_enough = monotonic_ns() - last_byte_ns_ >= int64_t{escape_wait_ms} * 1'000'000;
    std::size_t pos = 0;
    while (pos < raw_.size()) {
      std::string_view rest(raw_.data() + pos, raw_.size() - pos);
      uint8_t b = static_cast<uint8_t>(rest[0]);
      bool was_cr = last_was_cr_;
      last_was_cr_ = false;
      if (b == 0) {
        // A NUL and the byte after it are an extended key as they stand.
        if (rest.size() < 2) {
          if (more_may_come) {
            last_was_cr_ = was_cr;
            break;
          }
          pos += 1;  // a NUL at the very end has no scan code
          continue;
        }
        push_extended(static_cast<uint8_t>(rest[1]));
        pos += 2;
      } else if (b == 27) {
        escape_match m = match_escape(rest);
        if (m.kind == match::incomplete) {
          if (more_may_come && !waited_enough) {
            last_was_cr_ = was_cr;
            // The rest of the sequence, or the Esc key alone when it
            // does not come: the door's waits end then to decide.
            wake_within(static_cast<double>(int64_t{escape_wait_ms} * 1'000'000 -
                                            (monotonic_ns() - last_byte_ns_)) / 1e6);
            break;
          }
          // Nothing more came: ESC alone is the Esc key; ESC O alone is
          // Alt-O.
          if (rest.size() == 2 && is_letter(static_cast<uint8_t>(rest[1]))) {
            push_extended(alt_scan(static_cast<uint8_t>(rest[1])));
            pos += 2;
          } else {
            keys_.push_back(27);
            pos += 1;
          }
        } else if (m.kind == match::not_a_sequence) {
          keys_.push_back(27);
          pos += 1;
        } else {
          if (m.scan) push_extended(m.scan);
          pos += m.length;
        }
      } else if (b == '\r') {
        keys_.push_back(13);
        last_was_cr_ = true;
        pos += 1;
      } else if (b == '\n') {
        // Enter from a pipe: a LF alone, or the LF of CR LF (already given).
        if (!was_cr) keys_.push_back(13);
        pos += 1;
      } else {
        keys_.push_back(b);
        pos += 1;
      }
    }
    raw_.erase(0, pos);
  }

  // During output the keyboard is looked at this often: the sysop's keys
  // are never stuck behind a listing, and a listing pays no system call
  // per line.
  static constexpr int64_t look_every_ns = 4'000'000;

  int fd_;
  bool ended_ = false;
  uint64_t looked_at_wait_ = 0;
  int64_t looked_at_ns_ = 0;
  bool waited_on_ = false;
  std::string raw_;  // bytes taken in, not yet decoded
  std::deque<uint8_t> keys_;
  bool last_was_cr_ = false;
  int64_t last_byte_ns_ = 0;
};

}  // namespace

std::unique_ptr<keyboard> make_posix_keyboard(int fd) { return std::make_unique<posix_keyboard>(fd); }

void release_local_terminal() { put_terminal_back(); }

void retake_local_terminal() {
  if (raw_terminal.raw || raw_terminal.owner == nullptr) return;
  if (tcsetattr(raw_terminal.fd, TCSANOW, &raw_terminal.raw_modes) != 0) return;
  raw_terminal.raw = true;
  if (!raw_terminal.hook_pending) {
    raw_terminal.hook_pending = true;
    add_exit_hook(exit_hook_put_terminal_back);
  }
}

}  // namespace platform
