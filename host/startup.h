// Start-up: module initialisation in its fixed order, the command line, the
// choice between a real call and a local sysop call, and open_door.
#pragma once

#include <cstdint>

#include "platform/services.h"

namespace host {


// The framework's modules in their order: local screen, debug switch, retry
// count, host defaults, serial queues.
void initialise_modules();
void open_door();
// Chains the run-time failure path (runtime_error_exit) in front of the
// failure handler in place; the door's one installation of it.
void install_handlers();
// The handler install_handlers found, which the failure path puts back.
platform::failure_handler previous_failure_handler();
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
