// Calls the host layer makes into higher layers (macros, sysop console),
// installed by them at start-up; the defaults let the host run alone.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/counted_str.h"

namespace host {

struct host_upcalls {
  void (*expand_macros)(support::counted_ref text);
  // Shows a display file in the event-screen ("simple") mode.
  void (*display_simple)(std::string_view name);
  void (*show_result_file)();
  void (*draw_status_line)(uint8_t mode);
  void (*open_status_line)();
  void (*close_status_line)();
  // The macro parameter slots belong to the macro layer; the host fills
  // them through these just before it shows or logs a text that names them.
  // Text slots 2, 3, 4 ("$3$"); number slots 5, 6 (unsigned 16-bit, "$5W$")
  // and 7 (signed 32-bit, "$7L$").
  void (*set_text_param)(uint8_t slot, std::string_view text);
  void (*set_number_param)(uint8_t slot, int32_t value);
};
extern host_upcalls up;
void reset_upcalls();

}  // namespace host
