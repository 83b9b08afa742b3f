// Stand-in for the startup module until its own routines land: every routine
// answers with the plainest safe result, so that the layers link.
#include "host/startup.h"
#include "platform/services.h"

namespace host {

void initialise_modules() { }
void open_door() { }
void install_handlers() { }
void choose_comm_driver() { }
void local_logon() { }
void init_host_defaults() { }
void init_debug_switch() { }
[[noreturn]] void runtime_error_exit(uint16_t, uintptr_t) { platform::exit_program(99); }

}  // namespace host
