// Calls the runtime support makes into higher layers. Each is installed by
// the layer that owns the routine at start-up; until then the default
// stands in (and says what it does in its name).
#pragma once

#include <cstdint>

namespace support {

struct support_upcalls {
  // Releases the serial port before the door ends (serial layer's com_close).
  void (*release_port)() = nullptr;
  // The run-time failure path: logs "Runtime error: N PC=..." through the
  // fatal-error sequence and ends the door with code 99.
  // Must not return.
  void (*runtime_failure)(uint16_t failure_number) = nullptr;
};
extern support_upcalls up;

// Calls up.runtime_failure and never returns.
[[noreturn]] void runtime_failure(uint16_t failure_number);

// Defaults used before the owning layers install theirs.
void release_port_stand_in();
[[noreturn]] void runtime_failure_stand_in(uint16_t failure_number);

}  // namespace support
