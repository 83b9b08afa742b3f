// Start-up: module initialisation in its fixed order, the command line, the
// choice between a real call and a local sysop call, and open_door.
#pragma once

#include <cstdint>

#include "platform/services.h"

namespace host {

struct startup_state {
  // The failure handler that was in place when install_handlers put the
  // door's own in front of it; the run-time failure path puts it back first.
  platform::failure_handler previous_failure_handler = nullptr;
};
extern startup_state startup;
void reset_startup();

// The framework's modules in their order: local screen, debug switch, retry
// count, host defaults, serial queues.
void initialise_modules();
void open_door();
void install_handlers();
void choose_comm_driver();
void local_logon();
void init_host_defaults();
void init_debug_switch();
// The run-time failure path: "Runtime error: N PC=XXXX:XXXX" through the
// fatal-error sequence.
[[noreturn]] void runtime_error_exit(uint16_t failure_number, uintptr_t code_address);
// The same for a failure the door itself detects (a write that failed, the
// heap exhausted): it has no code address.
[[noreturn]] void runtime_failure(uint16_t failure_number);

}  // namespace host
