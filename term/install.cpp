/*
 * Points three slots of serial::up at term's output routines, so serial can call upward.
 */
#include "term/install.h"

#include "serial/upcalls.h"
#include "term/output.h"

namespace term {

void install_upcalls() {
  serial::up.cancel_output = cancel_output;
  serial::up.out_newline = out_newline;
  serial::up.output_stalled = output_stalled;
}

}  // namespace term
