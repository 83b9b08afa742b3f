/*
 * Stands in for a real line in memory: typed bytes go in through push_input, and flush moves the
 * output buffer into sent_ unless stalled.
 */
#include "platform/doubles/fake_line.h"

namespace platform {

fake_line::fake_line(uint32_t out_capacity) : line_backend(out_capacity) {
  modem_inputs = modem_cts | modem_dsr | modem_dcd;
}

void fake_line::type(std::string_view bytes) {
  for (char c : bytes) push_input(static_cast<uint8_t>(c));
}

void fake_line::type_with_error(uint8_t value, uint8_t errors) { push_input(value, errors); }

std::string fake_line::received() {
  // Flushed bytes come first, which keeps the order of sending.
  return sent_ + std::string(reinterpret_cast<const char*>(out()), out_len);
}

void fake_line::clear_received() {
  sent_.clear();
  out_len = 0;
}

void fake_line::flush() {
  ++flushes;
  if (stalled) return;
  sent_.append(reinterpret_cast<const char*>(out()), out_len);
  consume_out(out_len);
}

void fake_line::set_modem_outputs(bool dtr_on, bool rts_on) {
  // Counts only a change from on to off.
  if (dtr && !dtr_on) ++dtr_drops;
  dtr = dtr_on;
  rts = rts_on;
}

}  // namespace platform
