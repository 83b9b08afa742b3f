#include "serial/carrier.h"

#include "platform/services.h"
#include "platform/state_reset.h"
#include "serial/com.h"
#include "serial/hooks.h"
#include "support/dos_file.h"
#include "support/host_data.h"
#include "support/run_state.h"
#include "support/strings.h"

namespace serial {

namespace {

struct carrier_state {
  bool carrier_check_busy = false;
};
carrier_state carrier;

[[maybe_unused]] const bool registered =
    platform::register_reset(platform::layer::serial, [] { carrier = carrier_state{}; });

// Seconds a modem has to answer a line before it counts as silent.
constexpr int32_t reply_timeout_s = 5;

}  // namespace

void check_carrier() {
  if (carrier.carrier_check_busy) return;
  carrier.carrier_check_busy = true;
  support::run_state& run = support::run;
  // An ending asked for from outside (SIGHUP, SIGTERM) is a lost carrier,
  // for a caller at the console too; the drivers then read no carrier, and
  // the second's wait below passes at once.
  const bool ending = platform::ending_requested();
  if (ending || (!run.local_caller && !com_carrier())) {
    if (!run.logoff_requested && run.logoff_state != support::logoff_state::logged_off) {
      // A drop shorter than a second is not reported; the call ends anyway.
      support::delay_ms(1000);
      if (!run.local_caller && !com_carrier() && support::carrier_loss_reported(run.run_mode)) {
        hooks().out_newline();
        log_event("Carrier Lost ...", true);
      }
    }
    support::request_logoff();
  }
  carrier.carrier_check_busy = false;
}

// The caller is gone or going: these messages are for the sysop's screen.
void drop_carrier() {
  support::console_write("Drop Carrier .");
  com_resume();
  com_flush();
  support::console_write(".");
  const support::pcboard_sys_rec& pcb = support::board.pcb;
  // A port locked above the connect speed still has the modem's buffer to
  // empty at the caller's speed.
  bool speeds_differ = pcb.text(support::sys::connect_text) != pcb.text(support::sys::baud_text);
  // (An ending asked for from outside cuts these waits short: delay_ms.)
  support::delay_ms(!support::run.local_caller && speeds_differ ? 5000 : 100);
  support::console_write(".");
  com_lower_dtr();
  support::delay_ms(500);
  support::console_write(".  ");
}

support::counted_str<255> read_modem_reply() {
  com_flush();
  int32_t start = support::secs_since_midnight();
  support::counted_str<255> reply;
  support::counted_str<255> collected;
  while (reply.empty()) {
    int32_t now = support::secs_since_midnight();
    if (now > start + reply_timeout_s || now < start) {
      reply = "?";
    } else if (com_char_ready()) {
      uint8_t b = com_get_char();
      if (b >= 32 && b <= 126) {
        collected.push_back(static_cast<char>(b));
      } else if (b == 10 && collected.size() >= 2) {
        reply = collected;
        collected.clear();
      }
    } else {
      // Nothing yet: wait for it rather than spin through the time-out,
      // which is counted in whole seconds.
      support::give_up_slice_to_next_second();
    }
  }
  support::console_write(reply);
  support::console_write(" ");
  return reply;
}

void modem_off_hook() {
  if (port().port_number == 0 || support::run.local_caller) return;
  // A door stopped from outside has no time for a talk with the modem (up
  // to half a minute with one that does not answer); whoever stopped it
  // looks after the node.
  if (platform::ending_requested()) return;
  support::console_write("Going Off-Hook ... ");
  int tries = 0;
  com_raise_dtr();
  support::counted_str<255> reply;
  for (;;) {
    ++tries;
    if (com_char_ready()) read_modem_reply();
    if (com_carrier()) {
      // A line still connected is dropped first.
      com_lower_dtr();
      support::delay_ms(1000);
      com_raise_dtr();
      support::delay_ms(200);
    }
    com_send("\r");
    do reply = read_modem_reply();
    while (reply[0] != '?');
    // The command and its CR go as they are, however long the command.
    com_send(support::board.dat.off_hook_command.view());
    com_send("\r");
    do reply = read_modem_reply();
    while (reply[0] == 'A');  // the modem's echo of the command
    if (reply == "OK" || reply[0] == '?' || tries > 5) break;
  }
  support::console_write_line("");
}

}  // namespace serial
