#include "serial/hooks.h"

#include "platform/state_reset.h"
#include "serial/com.h"

namespace serial {

namespace {

serial_hooks installed;

[[maybe_unused]] const bool registered =
    platform::register_reset(platform::layer::serial, [] { installed = serial_hooks{}; });

}  // namespace

void standalone::clear_queues_on_ctrl_k() { clear_queues(); }
void standalone::no_newline() {}
void standalone::no_caller_log(std::string_view, bool) {}
bool standalone::no_limits(int32_t) { return false; }

void install_hooks(const serial_hooks& table) { installed = table; }
const serial_hooks& hooks() { return installed; }

void log_event(std::string_view text, bool shown) { installed.log_event(text, shown); }

}  // namespace serial
