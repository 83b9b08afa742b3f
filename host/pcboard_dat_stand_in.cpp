// Stand-in for the pcboard_dat module until its own routines land: every routine
// answers with the plainest safe result, so that the layers link.
#include "host/pcboard_dat.h"
#include "platform/services.h"

namespace host {

line_reader_state line_reader;

void reset_line_reader() { line_reader = line_reader_state{}; }
void load_pcboard_dat() { }
void open_line_file(std::string_view) { }
support::counted_str<255> read_line_field(uint8_t) { return {}; }
support::counted_str<255> read_stripped_field(uint8_t) { return {}; }
int16_t read_number() { return 0; }
bool read_flag() { return false; }
void read_saved_text(support::saved_text&) { }
void skip_lines(uint16_t) { }
bool line_file_at_end() { return false; }
void close_line_file() { }

}  // namespace host
