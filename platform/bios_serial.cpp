#include "platform/bios_serial.h"

#include "platform/pc_bus.h"
#include "platform/services.h"

namespace platform {

namespace {

constexpr uint8_t timed_out = 0x80;

// The UART of port index (COM index + 1), or null; the machine is laid out
// first whatever the index.
uart16550* bios_port(uint16_t index) { return com_uart(index < 8 ? index + 1 : 0); }

// The BIOS waits about a second for the line: by the door's clock, so a
// fast or fake clock shortens it with every other wait.
class bios_wait {
 public:
  bios_wait() {
    if (clock* c = active().time) start_ = c->tick_count();
  }
  bool expired() {
    if (clock* c = active().time) {
      constexpr uint32_t ticks_per_day = 1573040;
      uint32_t now = c->tick_count();
      uint32_t elapsed = (now + ticks_per_day - start_) % ticks_per_day;
      if (elapsed >= 18) return true;
    }
    return ++slices_ > 200;
  }

 private:
  uint32_t start_ = 0;
  int slices_ = 0;
};

}  // namespace

serial_status serial_bios_status(uint16_t index) {
  uart16550* port = bios_port(index);
  if (!port) return {timed_out, 0};
  uart16550& u = *port;
  u.step_transmit();
  u.step_receive();
  serial_status s;
  s.line_status = u.read(uart_reg::lsr);
  s.modem_status = u.read(uart_reg::msr);
  interrupt_point();
  return s;
}

uint8_t serial_bios_receive(uint16_t index) {
  uart16550* port = bios_port(index);
  if (!port) return 0;
  uart16550& u = *port;
  bios_wait wait;
  for (;;) {
    u.step_receive();
    if (u.rx_count()) {
      uint8_t v = u.read(uart_reg::data);
          return v;
    }
    if (wait.expired()) return 0;
    give_up_slice();
  }
}

uint8_t serial_bios_send(uint16_t index, uint8_t value) {
  uart16550* port = bios_port(index);
  if (!port) return timed_out;
  uart16550& u = *port;
  if (u.tx_held()) u.step_transmit();
  if (u.tx_held() == 0) {  // the common case: the line has room
    u.write(uart_reg::data, value);
      return u.peek_lsr();
  }
  bios_wait wait;
  for (;;) {
    if (line_backend* line = u.line()) line->flush();
    u.step_transmit();
    if (u.tx_held() == 0) {
      u.write(uart_reg::data, value);
          return u.peek_lsr();
    }
    if (wait.expired()) return static_cast<uint8_t>(u.peek_lsr() | timed_out);
    give_up_slice();
  }
}

}  // namespace platform
