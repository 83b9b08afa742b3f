// Stand-in for the status module until its own routines land: every routine
// answers with the plainest safe result, so that the layers link.
#include "sysop/status.h"
#include "platform/services.h"

namespace sysop {

status_state status;

void reset_status() { status = status_state{}; }
void draw_status_line(uint8_t) { }
void open_status_line() { }
void close_status_line() { }
void sysop_key(uint8_t) { }
void pad_column(uint8_t) { }

}  // namespace sysop
