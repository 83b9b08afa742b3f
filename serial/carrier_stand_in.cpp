// Stand-in for the carrier module until its own routines land: every routine
// answers with the plainest safe result, so that the layers link.
#include "serial/carrier.h"
#include "platform/services.h"

namespace serial {

carrier_state carrier;

void reset_carrier() { carrier = carrier_state{}; }
void check_carrier() { }
void drop_carrier() { }
void modem_off_hook() { }
support::counted_str<255> read_modem_reply() { return {}; }

}  // namespace serial
