/*
 * Starts the table with functions that do nothing, so callers need no null test.
 */
#include "host/upcalls.h"

namespace host {

namespace {

void no_macros(support::counted_ref) {}
void no_display(std::string_view) {}
void no_result_file() {}
void no_status_line(support::status_mode) {}
void no_status_rows() {}

// In member order: a swap of equal signatures would still compile.
constexpr host_upcalls defaults{no_macros,      no_macros,      no_display,    no_result_file,
                                no_status_line, no_status_rows, no_status_rows};

}  // namespace

host_upcalls up = defaults;

void reset_upcalls() { up = defaults; }

}  // namespace host
