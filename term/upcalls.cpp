/*
 * Keeps the table of calls into higher layers usable from the start: each entry begins as a
 * default that does nothing or gives a neutral answer, and reset_upcalls copies the constant
 * defaults back over whatever was installed.
 */
#include "term/upcalls.h"

namespace term {

namespace {

void no_macros(support::counted_ref) {}
void no_translation(std::string_view) {}
void no_help(std::string_view) {}
void no_sysop_key(uint8_t) {}
void no_chat_request() {}
void no_status_line(support::status_mode) {}
bool no_redirection(uint8_t&) { return false; }
void no_time_limit() {}
void no_time_status() {}
char first_time_class() { return '0'; }
void no_time_class(char) {}
void no_caller_log(std::string_view, bool) {}
void no_disconnect_warning() {}
void no_input_error_count(int16_t) {}

// Filled by position, so the order must follow the members of term_upcalls; no_translation and
// no_help share a signature and would swap unnoticed.
constexpr term_upcalls defaults{no_macros,       no_translation,  no_help,
                                no_sysop_key,    no_chat_request, no_status_line,
                                no_redirection,  no_time_limit,   no_time_status,
                                first_time_class, no_time_class,  no_caller_log,
                                no_disconnect_warning, no_input_error_count};

}  // namespace

term_upcalls up = defaults;

void reset_upcalls() { up = defaults; }

}  // namespace term
