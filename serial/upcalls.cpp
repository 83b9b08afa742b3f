#include "serial/upcalls.h"

#include "serial/com.h"

namespace serial {

namespace {

void no_newline() {}
void no_caller_log(std::string_view, bool) {}
// Alone, the serial layer knows no limits: a stalled wait keeps its own.
bool no_limits(int32_t) { return false; }

// Until the output channel installs its cancel_output, a Ctrl-K still
// discards what the serial queues hold.
constexpr serial_upcalls defaults{clear_queues, no_newline, no_caller_log, no_limits};

}  // namespace

serial_upcalls up = defaults;

void reset_upcalls() { up = defaults; }

}  // namespace serial
