// A line a test drives by hand: what the caller types, what arrived from
// the door, the modem signals, and a line that stops taking bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/line_backend.h"

namespace platform {

class fake_line : public line_backend {
 public:
  // A small buffer, so back-pressure shows after a few bytes.
  explicit fake_line(uint32_t out_capacity = 64);

  // Bytes typed by the caller; they reach the UART at the next step.
  void type(std::string_view bytes);
  void type_with_error(uint8_t value, uint8_t errors);
  // Everything the door sent, including what is still in the buffer.
  std::string received();
  void clear_received();

  void set_carrier(bool on) { set_input(modem_dcd, on); }
  void set_cts(bool on) { set_input(modem_cts, on); }
  void set_dsr(bool on) { set_input(modem_dsr, on); }
  void set_ring(bool on) { set_input(modem_ri, on); }

  // While set, the line writes nothing: the buffer fills and stays full.
  bool stalled = false;
  bool dtr = false;
  bool rts = false;
  int dtr_drops = 0;
  int flushes = 0;

  void flush() override;
  void set_modem_outputs(bool dtr_on, bool rts_on) override;

 private:
  void set_input(uint8_t bit, bool on) {
    modem_inputs = static_cast<uint8_t>(on ? modem_inputs | bit : modem_inputs & ~bit);
  }
  std::string sent_;
};

}  // namespace platform
