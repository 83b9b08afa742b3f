// The calls the terminal layer makes into higher layers: one table, filled
// by the program's composition root. The stand-ins let the terminal run
// alone (in its tests): no macros, no translation, no sysop keys, no time
// limit.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/counted_str.h"

namespace term {

// The moments of the input wait at which the layers above do their periodic
// work: every pass of the wait (the time limit), and the seconds of the wait
// at which the status rows are brought up to date (2, 30, 55 and 58 of each
// minute).
enum class wait_moment : uint8_t { each_pass, status_refresh };

// What the terminal does without the layers above.
namespace standalone {
void no_macros(support::counted_ref text);
void no_translation(std::string_view table_name);
void no_help(std::string_view name);
void no_sysop_keys(uint8_t scan_code);
void no_chat_requests();
bool no_input_file(uint8_t& key);
void nothing_while_waiting(wait_moment moment);
void no_time_limit();
void no_time_status();
char first_time_class();
void one_time_class(char time_class);
void no_disconnect_warning();
void no_input_error_count(int16_t limit);
}  // namespace standalone

struct term_hooks {
  // macros: expansion of every text sent with macros, the command
  // translation table, help topics at the More prompt
  void (*expand_macros)(support::counted_ref text) = standalone::no_macros;
  void (*translate)(std::string_view table_name) = standalone::no_translation;
  void (*show_help)(std::string_view name) = standalone::no_help;
  // sysop console
  void (*sysop_key)(uint8_t scan_code) = standalone::no_sysop_keys;
  void (*check_chat_request)() = standalone::no_chat_requests;
  // Input from a file: true and the key when the file gives one; false when
  // no file is feeding the input (or it just ended and was closed).
  bool (*redirected_key)(uint8_t& key) = standalone::no_input_file;
  // The periodic work of the input wait, at its moments.
  void (*wait_work)(wait_moment moment) = standalone::nothing_while_waiting;
  // host: time limits and error counts
  void (*check_time_limit)() = standalone::no_time_limit;
  void (*show_time_status)() = standalone::no_time_status;
  char (*current_time_class)() = standalone::first_time_class;
  void (*select_time_class)(char time_class) = standalone::one_time_class;
  void (*check_disconnect_warning)() = standalone::no_disconnect_warning;
  void (*count_input_error)(int16_t limit) = standalone::no_input_error_count;
};

// Takes the table in place of the one before (term_hooks{} puts the
// stand-ins back).
void install_hooks(const term_hooks& table);
const term_hooks& hooks();

// Macro expansion through the table, for this layer and the host above it,
// which expands through here rather than through a slot of its own.
void expand_macros(support::counted_ref text);

}  // namespace term
