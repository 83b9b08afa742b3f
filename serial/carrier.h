// Carrier supervision and hang-up: noticing at once that the caller has
// gone, and leaving the modem in a defined state at the end of the call.
#pragma once

#include "support/counted_str.h"

namespace serial {

void check_carrier();
void drop_carrier();
void modem_off_hook();
support::counted_str<255> read_modem_reply();

}  // namespace serial
