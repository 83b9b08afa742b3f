// Stand-in for the shell module until its own routines land: every routine
// answers with the plainest safe result, so that the layers link.
#include "sysop/shell.h"
#include "platform/services.h"

namespace sysop {

shell_state shell;

void reset_shell() { shell = shell_state{}; }
void sysop_shell() { }
void lock_out() { }
void auto_disconnect() { }
void input_from_file() { }
bool redirected_key(uint8_t&) { return false; }

}  // namespace sysop
