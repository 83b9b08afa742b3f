// The calls the host layer makes into higher layers (macros, sysop
// console): one table, filled by the program's composition root. The
// stand-ins let the host run alone.
#pragma once

#include <string_view>

#include "support/call_state.h"
#include "support/counted_str.h"

namespace host {

// What the host does without the layers above.
namespace standalone {
void no_command_macros(support::counted_ref text);
void no_display(std::string_view name);
void no_result_file();
void no_status_rows(support::status_mode mode);
void no_status_area();
}  // namespace standalone

struct host_hooks {
  // macros: a command line expanded with each macro's value a single shell
  // word; the logoff screen, a display file in the event-screen ("simple")
  // mode shown while the call ends; $DOOR.RES
  void (*expand_command_macros)(support::counted_ref text) = standalone::no_command_macros;
  void (*show_logoff_screen)(std::string_view name) = standalone::no_display;
  void (*show_result_file)() = standalone::no_result_file;
  // sysop console: the status rows, drawn in a view; their area opened
  // below the caller's window and closed again
  void (*draw_status_line)(support::status_mode mode) = standalone::no_status_rows;
  void (*open_status_line)() = standalone::no_status_area;
  void (*close_status_line)() = standalone::no_status_area;
};

// Takes the table in place of the one before (host_hooks{} puts the
// stand-ins back).
void install_hooks(const host_hooks& table);
const host_hooks& hooks();

// The status rows through the table, for this layer and the macros above
// it, which draw them through here rather than through a slot of their own.
void draw_status_line(support::status_mode mode);

}  // namespace host
