// Stand-in for the output module until its own routines land: every routine
// answers with the plainest safe result, so that the layers link.
#include "term/output.h"
#include "platform/services.h"

namespace term {

output_state out;

void reset_output() { out = output_state{}; }
void out_raw(std::string_view) { }
void out_char(char) { }
void out_newline() { }
void out_text(std::string_view) { }
void out_line(std::string_view) { }
void out_text_mac(std::string_view) { }
void out_line_mac(std::string_view) { }
void out_spaces(int16_t) { }
void beep() { }
void clear_line(int16_t) { }
void print_text(std::string_view) { }
void cancel_output() { }

}  // namespace term
