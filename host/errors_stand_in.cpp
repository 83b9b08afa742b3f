// Stand-in for the errors module until its own routines land: every routine
// answers with the plainest safe result, so that the layers link.
#include "host/errors.h"
#include "platform/services.h"

namespace host {

error_state errors;

void reset_errors() { errors = error_state{}; }
[[noreturn]] void fatal_error(std::string_view) { platform::exit_program(99); }
[[noreturn]] void error_stop(std::string_view) { platform::exit_program(99); }
[[noreturn]] void cant_open(uint16_t) { platform::exit_program(99); }
int16_t open_or_fail(std::string_view, uint8_t, uint16_t) { return 0; }
void name_of_handle(int16_t) { }
void write_checked(int16_t, const void*, uint16_t) { }
void read_checked(int16_t, void*, uint16_t) { }
void read_record_file(std::string_view, uint16_t, void*, uint16_t) { }
void write_record(int16_t, uint16_t, const void*, uint16_t) { }
void write_record_file(std::string_view, uint16_t, const void*, uint16_t) { }
void check_disconnect_warning() { }
void disconnect_warning(int16_t) { }
void count_input_error(int16_t) { }
void check_command_length(support::counted_ref) { }
void final_key_wait() { }
void open_capture() { }
void close_capture() { }

}  // namespace host
