// Calls the terminal layer makes into higher layers, installed by them at
// start-up. The defaults let the terminal run alone (in its tests): no
// macros, no translation, no sysop keys, no time limit.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/call_state.h"
#include "support/counted_str.h"

namespace term {

struct term_upcalls {
  // macros
  void (*expand_macros)(support::counted_ref text);
  void (*translate)(std::string_view table_name);
  void (*show_help)(std::string_view name);
  // sysop console
  void (*sysop_key)(uint8_t scan_code);
  void (*check_chat_request)();
  void (*draw_status_line)(support::status_mode mode);
  // Input from a file: true and the key when the file gives one; false when
  // no file is feeding the input (or it just ended and was closed).
  bool (*redirected_key)(uint8_t& key);
  // host: time limits, caller log, error counts
  void (*check_time_limit)();
  void (*show_time_status)();
  char (*current_time_class)();
  void (*select_time_class)(char time_class);
  void (*log_event)(std::string_view text, bool shown);
  void (*check_disconnect_warning)();
  void (*count_input_error)(int16_t limit);
};
extern term_upcalls up;
// Puts the defaults back.
void reset_upcalls();

}  // namespace term
