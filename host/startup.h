// Start-up: module initialisation in its fixed order, the command line, the
// choice between a real call and a local sysop call, and open_door.
#pragma once

#include <cstdint>

namespace host {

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

}  // namespace host
