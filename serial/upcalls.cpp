#include "serial/upcalls.h"

namespace serial {

namespace {

void no_output_to_cancel() {}
void no_newline() {}
void no_caller_log(std::string_view, bool) {}

constexpr serial_upcalls defaults{no_output_to_cancel, no_newline, no_caller_log};

}  // namespace

serial_upcalls up = defaults;

void reset_upcalls() { up = defaults; }

}  // namespace serial
