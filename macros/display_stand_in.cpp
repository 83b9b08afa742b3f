// Stand-in for the display module until its own routines land: every routine
// answers with the plainest safe result, so that the layers link.
#include "macros/display.h"
#include "platform/services.h"

namespace macros {

void display_file(std::string_view, display_mode) { }
void show_file(std::string_view) { }
void show_help(std::string_view) { }
void show_result_file() { }
void disp_request(std::string_view) { }

}  // namespace macros
