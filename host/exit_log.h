// The door's one normal way out, and the host's caller log.
#pragma once

#include <cstdint>
#include <string_view>

namespace host {

// The host's event ran at this logoff (EVENT.SYS became EVENT.BAT).
bool event_ran();

[[noreturn]] void close_door();
void log_entry(std::string_view text);
void log_event(std::string_view text, bool shown);
void log_caller_off();
void log_off_lines(int16_t minutes);

}  // namespace host
