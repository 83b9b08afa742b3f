// Stand-in for the file_services module until its own routines land: every routine
// answers with the plainest safe result, so that the layers link.
#include "host/file_services.h"
#include "platform/services.h"

namespace host {

bool copy_file(std::string_view, std::string_view) { return false; }
void move_file(std::string_view, std::string_view) { }
bool check_password(std::string_view, int16_t, std::string_view, std::string_view) { return false; }
bool check_file_access(std::string_view, std::string_view) { return false; }
support::counted_str<65> read_list_field(uint8_t) { return {}; }
void run_program(std::string_view) { }
void run_program(std::string_view, std::string_view) { }

}  // namespace host
