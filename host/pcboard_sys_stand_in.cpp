// Stand-in for the pcboard_sys module until its own routines land: every routine
// answers with the plainest safe result, so that the layers link.
#include "host/pcboard_sys.h"
#include "platform/services.h"

namespace host {

sys_paths paths;

void load_pcboard_sys() { }
void read_pcboard_sys() { }
void write_pcboard_sys() { }
void clear_pcboard_sys() { }
void set_fixed_field(uint8_t*, uint16_t, std::string_view) { }

}  // namespace host
