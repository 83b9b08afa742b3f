// Any bytes from the caller on a line with the `telnet` option, `utf8`, or
// both (platform::fd_line on pipes), arriving in pieces cut anywhere. What
// must hold:
// - it ends, and the end of the input is a lost carrier;
// - the data the door gets does not depend on how the bytes arrived, nor
//   on whether the caller reads what the door answers;
// - with telnet alone, the data is the stream without its commands: IAC
//   IAC is one FFh, IAC BRK a break, every other command, option and
//   subnegotiation goes, and a CR directly followed by NUL or LF is the CR
//   alone;
// - what the door sends back is whole negotiations (IAC, WILL/WONT/DO/
//   DONT, option); an option it does not support is refused once at most
//   and never agreed to;
// - a caller who never reads gets no more replies than his pipe had room
//   for and the door's cap on unsent replies.
//
// Bytes: the options (telnet, telnet and utf8, utf8), the seed of the cut
// points; the rest is what the caller sends.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "platform/posix_lines.h"

namespace {

constexpr uint8_t iac = 255, will = 251, wont = 252, dont = 254, sb = 250, se = 240, brk = 243;
constexpr std::size_t reply_cap = 1024;
constexpr std::size_t offer = 15;  // the five negotiations the door starts with

using received = std::vector<uint16_t>;

struct pipe_pair {
  int read_end = -1, write_end = -1;
  pipe_pair() {
    int fds[2];
    FUZZ_CHECK(pipe(fds) == 0);
    read_end = fds[0];
    write_end = fds[1];
  }
  ~pipe_pair() {
    if (read_end >= 0) close(read_end);
    if (write_end >= 0) close(write_end);
  }
};

std::size_t waiting(int fd) {
  int n = 0;
  FUZZ_CHECK(ioctl(fd, FIONREAD, &n) == 0);
  return static_cast<std::size_t>(n);
}

std::string drain(int fd) {
  std::string got;
  char buffer[4096];
  while (std::size_t n = waiting(fd)) {
    ssize_t r = read(fd, buffer, n < sizeof buffer ? n : sizeof buffer);
    FUZZ_CHECK(r > 0);
    got.append(buffer, static_cast<std::size_t>(r));
  }
  return got;
}

struct outcome {
  received data;
  std::string replies;
};

// Room left in the pipe to a caller who does not read: little, so that
// the door's cap is reached soon.
constexpr std::size_t silent_room = 64;

// One caller: the bytes in pieces (or whole when seed is 0), the door
// taking in each piece; a reading caller drains the replies after each,
// one who does not leaves his pipe all but full.
outcome call(std::string_view stream, bool telnet, bool utf8, uint32_t seed, bool caller_reads) {
  pipe_pair to_door, to_caller;
  fcntl(to_caller.write_end, F_SETPIPE_SZ, 4096);
  outcome out;
  std::size_t filler = 0;
  if (!caller_reads) {
    filler = static_cast<std::size_t>(fcntl(to_caller.write_end, F_GETPIPE_SZ)) - silent_room;
    const std::string unread(filler, 'x');
    FUZZ_CHECK(write(to_caller.write_end, unread.data(), filler) == static_cast<ssize_t>(filler));
  }
  {
    platform::fd_line line(to_door.read_end, to_caller.write_end, {.telnet = telnet, .utf8 = utf8});
    auto take_in = [&] {
      int turns = 0;
      while (waiting(to_door.read_end) > 0) {
        FUZZ_CHECK(++turns < 1000);
        line.take_in();
        while (line.input_waiting()) out.data.push_back(line.pop_input());
      }
      if (caller_reads) out.replies += drain(to_caller.read_end);
    };
    line.flush();
    for (std::size_t at = 0; at < stream.size();) {
      // Never more than the pipe to the door holds at once.
      std::size_t piece = std::min<std::size_t>(stream.size() - at, 32768);
      if (seed) {
        seed = seed * 1103515245u + 12345u;
        piece = std::min<std::size_t>(piece, (seed >> 16) % 300 + 1);
      }
      FUZZ_CHECK(write(to_door.write_end, stream.data() + at, piece) == static_cast<ssize_t>(piece));
      at += piece;
      take_in();
    }
    // Whatever the door still holds goes out once the caller reads.
    for (int turn = 0; turn < 1000; ++turn) {
      std::string more = drain(to_caller.read_end);
      line.flush();
      if (more.empty() && waiting(to_caller.read_end) == 0) break;
      out.replies += more;
    }
    close(to_door.write_end);
    to_door.write_end = -1;
    line.take_in();
    FUZZ_CHECK(line.hung_up());
    FUZZ_CHECK((line.modem_inputs & platform::modem_dcd) == 0);
    FUZZ_CHECK(!line.input_waiting());
  }
  FUZZ_CHECK(out.replies.size() >= filler && out.replies.find_first_not_of('x') >= filler);
  out.replies.erase(0, filler);
  return out;
}

// The data of a telnet stream: its commands taken out first, then each CR
// followed directly (no command between) by NUL or LF folded.
received telnet_data(std::string_view stream) {
  struct token {
    uint16_t value;
    bool command;
  };
  std::vector<token> tokens;
  auto byte = [&](std::size_t k) { return static_cast<uint8_t>(stream[k]); };
  for (std::size_t i = 0; i < stream.size();) {
    uint8_t b = byte(i);
    if (b != iac) {
      tokens.push_back({b, false});
      ++i;
      continue;
    }
    if (i + 1 == stream.size()) break;
    uint8_t c = byte(i + 1);
    if (c == iac) {
      tokens.push_back({iac, false});
      i += 2;
    } else if (c >= will) {
      if (i + 2 >= stream.size()) break;
      tokens.push_back({0, true});
      i += 3;
    } else if (c == sb) {
      // To IAC SE; IAC and anything else inside is the subnegotiation's.
      std::size_t j = i + 2;
      while (j + 1 < stream.size() && !(byte(j) == iac && byte(j + 1) == se)) j += byte(j) == iac ? 2 : 1;
      if (j + 1 >= stream.size()) break;
      tokens.push_back({0, true});
      i = j + 2;
    } else {
      tokens.push_back({static_cast<uint16_t>(c == brk ? platform::line_break << 8 : 0), true});
      i += 2;
    }
  }
  received data;
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    const token& t = tokens[k];
    if (t.command) {
      if (t.value) data.push_back(t.value);
      continue;
    }
    bool after_cr = k > 0 && !tokens[k - 1].command && tokens[k - 1].value == 13;
    if (after_cr && (t.value == 0 || t.value == 10)) {
      // Folded, and the CR before this one is spent.
      tokens[k].command = true;
      continue;
    }
    data.push_back(t.value);
  }
  return data;
}

bool supported(uint8_t command, uint8_t option) {
  bool ours = command == will || command == wont;  // what we say of our side
  return ours ? (option == 0 || option == 1 || option == 3) : (option == 0 || option == 3);
}

void check_replies(const std::string& replies) {
  FUZZ_CHECK(replies.size() % 3 == 0);
  int refusals[2][256] = {};
  for (std::size_t i = 0; i < replies.size(); i += 3) {
    auto command = static_cast<uint8_t>(replies[i + 1]);
    auto option = static_cast<uint8_t>(replies[i + 2]);
    FUZZ_CHECK(static_cast<uint8_t>(replies[i]) == iac);
    FUZZ_CHECK(command >= will && command <= dont);
    if (supported(command, option)) continue;
    FUZZ_CHECK(command == wont || command == dont);
    FUZZ_CHECK(++refusals[command == wont][option] <= 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  static constexpr bool telnet_of[] = {true, true, false, true};
  static constexpr bool utf8_of[] = {false, true, true, false};
  const bool telnet = telnet_of[data[0] & 3];
  const bool utf8 = utf8_of[data[0] & 3];
  const uint32_t seed = data[1] * 2654435761u | 1;
  std::string_view stream(reinterpret_cast<const char*>(data + 2), size - 2);

  const outcome reading = call(stream, telnet, utf8, seed, true);
  const outcome silent = call(stream, telnet, utf8, 0, false);
  FUZZ_CHECK(reading.data == silent.data);
  if (telnet && !utf8) FUZZ_CHECK(reading.data == telnet_data(stream));
  if (!telnet) FUZZ_CHECK(reading.replies.empty() && silent.replies.empty());
  check_replies(reading.replies);
  check_replies(silent.replies);
  FUZZ_CHECK(silent.replies.size() <= silent_room + reply_cap + offer);
  return 0;
}
