// Calls the serial layer makes into higher layers, installed by them at
// start-up; the defaults let the serial layer run alone in its tests.
#pragma once

#include <string_view>

namespace serial {

struct serial_upcalls {
  // The abort action of the output channel, run from the receive interrupt
  // on a received Ctrl-K.
  void (*cancel_output)();
  void (*out_newline)();
  void (*log_event)(std::string_view text, bool shown);
};
extern serial_upcalls up;
void reset_upcalls();

}  // namespace serial
