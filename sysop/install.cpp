/*
 * Points the function pointers of the term, host and macros layers at this layer's routines, so
 * that they can call upwards; draw_status_line is the one given to all three.
 */
#include "sysop/install.h"

#include "host/upcalls.h"
#include "macros/upcalls.h"
#include "sysop/chat.h"
#include "sysop/shell.h"
#include "sysop/status.h"
#include "term/upcalls.h"

namespace sysop {

void install_upcalls() {
  term::up.sysop_key = sysop_key;
  term::up.check_chat_request = check_chat_request;
  term::up.draw_status_line = draw_status_line;
  term::up.redirected_key = redirected_key;
  host::up.draw_status_line = draw_status_line;
  host::up.open_status_line = open_status_line;
  host::up.close_status_line = close_status_line;
  macros::up.draw_status_line = draw_status_line;
}

}  // namespace sysop
