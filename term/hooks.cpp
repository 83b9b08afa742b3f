#include "term/hooks.h"

#include "platform/state_reset.h"

namespace term {

namespace {

term_hooks installed;

[[maybe_unused]] const bool registered =
    platform::register_reset(platform::layer::term, [] { installed = term_hooks{}; });

}  // namespace

void standalone::no_macros(support::counted_ref) {}
void standalone::no_translation(std::string_view) {}
void standalone::no_help(std::string_view) {}
void standalone::no_sysop_keys(uint8_t) {}
void standalone::no_chat_requests() {}
// False sends wait_key on to wait_for_key, with key left untouched.
bool standalone::no_input_file(uint8_t&) { return false; }
void standalone::nothing_while_waiting(wait_moment) {}
void standalone::no_time_limit() {}
void standalone::no_time_status() {}
char standalone::first_time_class() { return '0'; }
void standalone::one_time_class(char) {}
void standalone::no_disconnect_warning() {}
void standalone::no_input_error_count(int16_t) {}

void install_hooks(const term_hooks& table) { installed = table; }
const term_hooks& hooks() { return installed; }

void expand_macros(support::counted_ref text) { installed.expand_macros(text); }

}  // namespace term
