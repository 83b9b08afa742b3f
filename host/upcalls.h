// Calls the host layer makes into higher layers (macros, sysop console),
// installed by them at start-up; the defaults let the host run alone.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/call_state.h"
#include "support/counted_str.h"

namespace host {

struct host_upcalls {
  void (*expand_macros)(support::counted_ref text);
  // Expands a command line: each macro's value a single shell word.
  void (*expand_command_macros)(support::counted_ref text);
  // Shows a display file in the event-screen ("simple") mode.
  void (*display_simple)(std::string_view name);
  void (*show_result_file)();
  void (*draw_status_line)(support::status_mode mode);
  void (*open_status_line)();
  void (*close_status_line)();
};
extern host_upcalls up;
void reset_upcalls();

}  // namespace host
