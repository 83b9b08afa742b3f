#include "platform/bios_serial.h"

#include <algorithm>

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
    // A door being ended from outside waits for no line.
    if (ending_requested()) return true;
    if (clock* c = active().time) {
      uint32_t now = c->tick_count();
      uint32_t elapsed = (now + ticks_per_day - start_) % ticks_per_day;
      if (elapsed >= wait_ticks) return true;
      // Until the tick that ends the wait begins; the clock reads in
      // hundredths, so from a reading the moment is at most 10 ms on.
      date_time t = c->now();
      double now_ms = ((t.hour * 60.0 + t.minute) * 60 + t.second) * 1000 + t.hundredths * 10;
      double end_ms = static_cast<double>(now + wait_ticks - elapsed) * ms_per_tick;
      left_ms_ = std::max(end_ms - now_ms, clock_step_ms);
    }
    return ++slices_ > 200;
  }
  // Gives up the processor until the line can move or the wait is over.
  void give_up() { give_up_slice(left_ms_); }

 private:
  static constexpr uint32_t ticks_per_day = 1573040;
  static constexpr uint32_t wait_ticks = 18;
  static constexpr double ms_per_tick = 86'400'000.0 / ticks_per_day;
  double left_ms_ = clock_step_ms;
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
    wait.give_up();
  }
}

namespace {

// Function 1's wait for the holding register, and the write; the line
// status it returns (bit 7 on the time-out, the byte then not sent).
uint8_t send_waiting(uart16550& u, uint8_t value) {
  bios_wait wait;
  for (;;) {
    if (line_backend* line = u.line()) line->flush();
    u.step_transmit();
    if (u.tx_held() == 0) {
      u.write(uart_reg::data, value);
      return u.peek_lsr();
    }
    if (wait.expired()) return static_cast<uint8_t>(u.peek_lsr() | timed_out);
    wait.give_up();
  }
}

}  // namespace

uint8_t serial_bios_send(uint16_t index, uint8_t value) {
  uart16550* port = bios_port(index);
  if (!port) return timed_out;
  uart16550& u = *port;
  if (u.tx_held()) u.step_transmit();
  if (u.tx_held() == 0) {  // the common case: the line has room
    u.write(uart_reg::data, value);
    return u.peek_lsr();
  }
  return send_waiting(u, value);
}

serial_send_result serial_bios_send_block(uint16_t index, const uint8_t* bytes, std::size_t n) {
  serial_send_result result;
  uart16550* port = bios_port(index);
  if (!port) {
    result.line_status = timed_out;
    return result;
  }
  uart16550& u = *port;
  while (result.sent < n) {
    if (u.tx_held()) u.step_transmit();
    if (u.tx_held() == 0) {
      // While the line has room each byte goes straight through, as one
      // call of function 1 would send it.
      std::size_t through = u.write_through(bytes + result.sent, n - result.sent);
      if (through) {
        result.sent += through;
        result.line_status = u.peek_lsr();
        continue;
      }
      u.write(uart_reg::data, bytes[result.sent++]);
      result.line_status = u.peek_lsr();
      continue;
    }
    result.line_status = send_waiting(u, bytes[result.sent]);
    if (result.line_status & timed_out) break;
    ++result.sent;
  }
  return result;
}

}  // namespace platform
