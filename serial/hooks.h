// The calls the serial layer makes into higher layers: one table, filled by
// the program's composition root. The stand-ins let the layer run alone (in
// its tests).
#pragma once

#include <cstdint>
#include <string_view>

namespace serial {

// What the serial layer does without the layers above.
namespace standalone {
// A Ctrl-K still discards what the serial queues hold.
void clear_queues_on_ctrl_k();
void no_newline();
void no_caller_log(std::string_view text, bool shown);
// Alone, the serial layer knows no limits: a stalled wait keeps its own.
bool no_limits(int32_t quiet_seconds);
}  // namespace standalone

struct serial_hooks {
  // The abort action of the output channel, run from the receive interrupt
  // on a received Ctrl-K.
  void (*cancel_output)() = standalone::clear_queues_on_ctrl_k;
  void (*out_newline)() = standalone::no_newline;
  // An event for the caller log (indented), shown to the caller too when
  // shown is set.
  void (*log_event)(std::string_view text, bool shown) = standalone::no_caller_log;
  // Output has waited for a caller who has neither taken nor sent a byte
  // for this many seconds: the output channel applies the call's limits
  // (time limit, keyboard time-out) as a wait for a key would. True when
  // the call is ending, so that the wait gives up at once.
  bool (*output_stalled)(int32_t quiet_seconds) = standalone::no_limits;
};

// Takes the table in place of the one before (serial_hooks{} puts the
// stand-ins back).
void install_hooks(const serial_hooks& table);
const serial_hooks& hooks();

// The caller log through the table, for this layer and the terminal above
// it, which logs through here rather than through a slot of its own.
void log_event(std::string_view text, bool shown);

}  // namespace serial
