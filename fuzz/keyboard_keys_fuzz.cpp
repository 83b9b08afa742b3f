// Any bytes on the local keyboard's descriptor (a pipe, as standard input
// from a script) through the POSIX keyboard, arriving in pieces cut
// anywhere, the door reading keys after each piece. What must hold:
// - it ends: once the writer is gone the keyboard says so (no longer
//   attached) and has no key left;
// - every key is a byte, or 0 and a scan code after it; no byte gives more
//   than one key, so there are never more keys than bytes;
// - without NUL bytes (which pass with the byte after them as they stand),
//   every scan code is one of a PC keyboard's: F1-F10 alone and with
//   Shift, Ctrl or Alt, the cursor and editing keys, Shift-Tab and
//   Alt-letters;
// - without NUL or ESC, the keys are the bytes, CR LF and a LF alone
//   Enter (13).
//
// Bytes: the seed of the cut points; the rest is what the keyboard gets.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fuzz_check.h"
#include "platform/posix.h"
#include "platform/system.h"

namespace {

bool pc_scan_code(uint8_t scan) {
  if (scan >= 0x3B && scan <= 0x44) return true;  // F1-F10
  if (scan >= 0x54 && scan <= 0x71) return true;  // with Shift, Ctrl, Alt
  switch (scan) {
    case 0x47: case 0x48: case 0x49: case 0x4B: case 0x4D: case 0x4F: case 0x50: case 0x51: case 0x52:
    case 0x53: case 0x0F:
      return true;
    default: break;
  }
  // Alt and the letter keys' rows: Q-P, A-L, Z-M.
  return (scan >= 0x10 && scan <= 0x19) || (scan >= 0x1E && scan <= 0x26) || (scan >= 0x2C && scan <= 0x32);
}

void take_keys(platform::keyboard& keys, std::string& got) {
  int turns = 0;
  while (keys.key_pressed()) {
    FUZZ_CHECK(++turns < 100000);
    got.push_back(static_cast<char>(keys.read_key()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  uint32_t seed = data[0] * 2654435761u | 1;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  int fds[2];
  FUZZ_CHECK(pipe(fds) == 0);
  std::string got;
  {
    std::unique_ptr<platform::keyboard> keys = platform::make_posix_keyboard(fds[0]);
    for (std::size_t at = 0; at < bytes.size();) {
      seed = seed * 1103515245u + 12345u;
      std::size_t piece = std::min<std::size_t>(bytes.size() - at, (seed >> 16) % 64 + 1);
      FUZZ_CHECK(write(fds[1], bytes.data() + at, piece) == static_cast<ssize_t>(piece));
      at += piece;
      take_keys(*keys, got);
    }
    close(fds[1]);
    // The end of a pipe may reach poll a moment after the close: looked at
    // again for up to a few seconds before it counts as never seen.
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
      take_keys(*keys, got);
      if (!keys->attached()) break;
      if (keys->key_pressed()) continue;
      FUZZ_CHECK(std::chrono::steady_clock::now() < give_up);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FUZZ_CHECK(!keys->key_pressed());
    FUZZ_CHECK(keys->wait_fd() == -1);
  }
  close(fds[0]);

  FUZZ_CHECK(got.size() <= bytes.size());
  const bool has_nul = bytes.find('\0') != std::string_view::npos;
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (got[i] != 0) continue;
    FUZZ_CHECK(i + 1 < got.size());
    if (!has_nul) FUZZ_CHECK(pc_scan_code(static_cast<uint8_t>(got[i + 1])));
    ++i;
  }
  if (!has_nul && bytes.find('\x1b') == std::string_view::npos) {
    std::string expected;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\n' && i > 0 && bytes[i - 1] == '\r') continue;
      expected.push_back(bytes[i] == '\n' ? '\r' : bytes[i]);
    }
    FUZZ_CHECK(got == expected);
  }
  return 0;
}
