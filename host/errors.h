// What the door does when something goes wrong or is about to: the fatal
// error sequence with its log "$door.err", the fatal checks around the
// host's files, the warnings during a call, and the capture file.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/counted_str.h"

namespace host {


[[noreturn]] void fatal_error(std::string_view text);
[[noreturn]] void error_stop(std::string_view text);
[[noreturn]] void cant_open(uint16_t number);
int16_t open_or_fail(std::string_view name, uint8_t access, uint16_t number);
void name_of_handle(int16_t handle);
void write_checked(int16_t handle, const void* buffer, uint16_t count);
void read_checked(int16_t handle, void* buffer, uint16_t count);
void read_record_file(std::string_view name, uint16_t record, void* destination, uint16_t size);
void write_record(int16_t handle, uint16_t record, const void* source, uint16_t size);
void write_record_file(std::string_view name, uint16_t record, const void* source, uint16_t size);
void check_disconnect_warning();
void disconnect_warning(int16_t minutes);
void count_input_error(int16_t limit);
void check_command_length(support::counted_ref line);
void final_key_wait();
void open_capture();
void close_capture();

}  // namespace host
