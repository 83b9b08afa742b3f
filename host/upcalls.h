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
  // The macro parameter slots a message names: "$2$" to "$4$" (slot 2 to 4,
  // texts of up to 128 characters), "$5W$" and "$6W$" (slot 5 and 6), "$7L$".
  // The host fills them just before it shows or logs the message.
  void (*set_text_param)(uint8_t slot, std::string_view text);
  void (*set_word_param)(uint8_t slot, uint16_t value);
  void (*set_long_param)(int32_t value);
};
extern host_upcalls up;
void reset_upcalls();

}  // namespace host
