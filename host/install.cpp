/*
 * Points the upward calls of support, platform, serial and term at host routines, so those layers
 * reach the host through function slots.
 */
#include "host/install.h"

#include "host/errors.h"
#include "host/exit_log.h"
#include "host/startup.h"
#include "host/time_limits.h"
#include "platform/services.h"
#include "serial/upcalls.h"
#include "support/upcalls.h"
#include "term/upcalls.h"

namespace host {

namespace {

// Reads the class at each call, so a later change shows.
char current_time_class() { return times.current_class; }
// The support slot passes only a failure number, so 0 fills the address that runtime_error_exit
// also takes.
void runtime_failure_without_address(uint16_t failure_number) {
  runtime_error_exit(failure_number, 0);
}

}  // namespace

void install_upcalls() {
  support::up.runtime_failure = runtime_failure_without_address;
  platform::set_failure_handler(runtime_error_exit);
  serial::up.log_event = log_event;
  term::up.check_time_limit = check_time_limit;
  term::up.show_time_status = show_time_status;
  term::up.current_time_class = current_time_class;
  term::up.select_time_class = select_time_class;
  term::up.log_event = log_event;
  term::up.check_disconnect_warning = check_disconnect_warning;
  term::up.count_input_error = count_input_error;
}

}  // namespace host
