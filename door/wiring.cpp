// Who answers each call a layer makes upwards. A slot lives in the table of
// the lowest layer that calls it; a layer above that needs the same call
// goes through that layer's forwarding function (term::expand_macros,
// serial::log_event, host::draw_status_line).
#include "door/wiring.h"

#include "host/errors.h"
#include "host/exit_log.h"
#include "host/hooks.h"
#include "host/startup.h"
#include "host/time_limits.h"
#include "macros/display.h"
#include "macros/macros.h"
#include "macros/translate.h"
#include "serial/com.h"
#include "serial/hooks.h"
#include "support/hooks.h"
#include "sysop/chat.h"
#include "sysop/shell.h"
#include "sysop/status.h"
#include "term/hooks.h"
#include "term/output.h"

namespace door {

namespace {

// The periodic work of the input wait: the time limit at every pass, the
// status rows at their seconds.
void input_wait_work(term::wait_moment moment) {
  switch (moment) {
    case term::wait_moment::each_pass: host::check_time_limit(); break;
    case term::wait_moment::status_refresh: sysop::draw_status_line(support::status_mode::normal); break;
  }
}

}  // namespace

void wire_layers() {
  support::install_hooks({
      .release_port = serial::com_close,
      .runtime_failure = host::runtime_failure,
  });
  serial::install_hooks({
      .cancel_output = term::cancel_output,
      .out_newline = term::out_newline,
      .log_event = host::log_event,
      .output_stalled = term::output_stalled,
  });
  term::install_hooks({
      .expand_macros = macros::expand_macros,
      .translate = macros::translate,
      .show_help = macros::show_help,
      .sysop_key = sysop::sysop_key,
      .check_chat_request = sysop::check_chat_request,
      .redirected_key = sysop::redirected_key,
      .wait_work = input_wait_work,
      .check_time_limit = host::check_time_limit,
      .show_time_status = host::show_time_status,
      .current_time_class = host::current_time_class,
      .select_time_class = host::select_time_class,
      .check_disconnect_warning = host::check_disconnect_warning,
      .count_input_error = host::count_input_error,
  });
  host::install_hooks({
      .expand_command_macros = macros::expand_command_macros,
      .show_logoff_screen = macros::show_logoff_screen,
      .show_result_file = macros::show_result_file,
      .draw_status_line = sysop::draw_status_line,
      .open_status_line = sysop::open_status_line,
      .close_status_line = sysop::close_status_line,
  });
}

}  // namespace door
