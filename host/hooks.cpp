/*
 * Keeps one hook table by value; hooks() returns a reference to it, so a later install_hooks shows
 * through references already held.
 */
#include "host/hooks.h"

#include "platform/state_reset.h"

namespace host {

namespace {

host_hooks installed;

[[maybe_unused]] const bool registered =
    platform::register_reset(platform::layer::host, [] { installed = host_hooks{}; });

}  // namespace

void standalone::no_command_macros(support::counted_ref) {}
void standalone::no_display(std::string_view) {}
void standalone::no_result_file() {}
void standalone::no_status_rows(support::status_mode) {}
void standalone::no_status_area() {}

void install_hooks(const host_hooks& table) { installed = table; }
const host_hooks& hooks() { return installed; }

void draw_status_line(support::status_mode mode) { installed.draw_status_line(mode); }

}  // namespace host
