// The calls the runtime support makes into higher layers: one table, filled
// by the program's composition root (door/wiring.cpp). Until then, and in a
// program that wires nothing, each slot holds the stand-in named after what
// it does alone.
#pragma once

#include <cstdint>

namespace support {

// What the runtime support does without the layers above.
namespace standalone {
void no_port_to_release();
// Prints "Runtime error: N" and ends the program with code 99.
[[noreturn]] void runtime_error_to_stderr(uint16_t failure_number);
}  // namespace standalone

struct support_hooks {
  // Releases the serial port before the door ends on a memory failure
  // (the serial layer's com_close).
  void (*release_port)() = standalone::no_port_to_release;
  // The run-time failure path: "Runtime error: N PC=..." through the
  // fatal-error sequence, exit code 99. Must not return.
  void (*runtime_failure)(uint16_t failure_number) = standalone::runtime_error_to_stderr;
};

// Takes the table in place of the one before (support_hooks{} puts the
// stand-ins back).
void install_hooks(const support_hooks& table);
const support_hooks& hooks();

// Through the table.
void release_port();
// Never returns, whatever the installed routine does.
[[noreturn]] void runtime_failure(uint16_t failure_number);

}  // namespace support
