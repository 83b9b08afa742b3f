// Calls the serial layer makes into higher layers, installed by them at
// start-up; the defaults let the serial layer run alone in its tests.
#pragma once

#include <cstdint>
#include <string_view>

namespace serial {

struct serial_upcalls {
  // The abort action of the output channel, run from the receive interrupt
  // on a received Ctrl-K.
  void (*cancel_output)();
  void (*out_newline)();
  void (*log_event)(std::string_view text, bool shown);
  // Output has waited for a caller who has neither taken nor sent a byte
  // for this many seconds: the output channel applies the call's limits
  // (time limit, keyboard time-out) as a wait for a key would. True when
  // the call is ending, so that the wait gives up at once.
  bool (*output_stalled)(int32_t quiet_seconds);
};
extern serial_upcalls up;
void reset_upcalls();

}  // namespace serial
