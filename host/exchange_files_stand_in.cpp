// Stand-in for the exchange_files module until its own routines land: every routine
// answers with the plainest safe result, so that the layers link.
#include "host/exchange_files.h"
#include "platform/services.h"

namespace host {

door_names names;

void reset_names() { names = door_names{}; }
void load_door_names() { }
void read_door_cmd() { }

}  // namespace host
