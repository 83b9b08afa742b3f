// Stand-in for the exit_log module until its own routines land: every routine
// answers with the plainest safe result, so that the layers link.
#include "host/exit_log.h"
#include "platform/services.h"

namespace host {

exit_state exiting;

void reset_exit() { exiting = exit_state{}; }
[[noreturn]] void close_door() { platform::exit_program(99); }
void log_entry(std::string_view) { }
void log_event(std::string_view, bool) { }
void log_caller_off() { }
void log_off_lines(int16_t) { }

}  // namespace host
