/*
 * Lets the support layer close the port through its release_port upcall.
 */
#include "serial/install.h"

#include "serial/com.h"
#include "support/upcalls.h"

namespace serial {

void install_upcalls() { support::up.release_port = com_close; }

}  // namespace serial
