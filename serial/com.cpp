#include "serial/com.h"

#include <string>

#include "platform/pc_hardware.h"
#include "platform/services.h"
#include "serial/upcalls.h"
#include "support/run_state.h"
#include "support/strings.h"

namespace serial {

port_state port;

void reset_port() { port = port_state{}; }

namespace {

using platform::interrupts_off;
using platform::interrupts_on;
using platform::port_in;
using platform::port_out;

// UART registers, as offsets from port_base.
constexpr uint16_t reg_data = 0;
constexpr uint16_t reg_ier = 1;
constexpr uint16_t reg_iir = 2;  // FCR when written
constexpr uint16_t reg_lcr = 3;
constexpr uint16_t reg_mcr = 4;
constexpr uint16_t reg_lsr = 5;
constexpr uint16_t reg_msr = 6;

constexpr uint16_t pic_command = 0x20;
constexpr uint16_t pic_mask = 0x21;
constexpr uint8_t end_of_interrupt = 0x20;

constexpr uint8_t lsr_data_ready = 0x01;
constexpr uint8_t lsr_receive_errors = 0x1E;  // overrun, parity, framing, break
constexpr uint8_t lsr_thre = 0x20;
constexpr uint8_t msr_cts = 0x10;
constexpr uint8_t msr_dcd = 0x80;

constexpr uint8_t ctrl_k = 11;

// Where COM1-COM8 are when COMBASE and COMIRQ say nothing.
constexpr uint16_t default_base[8] = {0x3F8, 0x2F8, 0x3E8, 0x2E8, 0, 0, 0x2E8, 0x3E8};
constexpr uint16_t default_irq[8] = {4, 3, 4, 3, 0, 0, 5, 5};

uint8_t in(uint16_t reg) { return port_in(static_cast<uint16_t>(port.port_base + reg)); }
void out(uint16_t reg, uint8_t value) { port_out(static_cast<uint16_t>(port.port_base + reg), value); }

bool has_port() { return port.port_number != 0; }

void empty(byte_queue& q) {
  q.count = 0;
  q.read_pos = 1;
  q.write_pos = 1;
}

// Positions count 1 to queue_size; the byte at position p is bytes[p - 1].
void advance(uint16_t& pos) { pos = pos == queue_size ? 1 : static_cast<uint16_t>(pos + 1); }

void put(byte_queue& q, uint8_t b) {
  q.bytes[q.write_pos - 1] = b;
  advance(q.write_pos);
  ++q.count;
}

uint8_t take(byte_queue& q) {
  uint8_t b = q.bytes[q.read_pos - 1];
  advance(q.read_pos);
  --q.count;
  return b;
}

uint16_t bios_index() { return static_cast<uint16_t>(port.port_number - 1); }

// DCD as the interrupt driver reads it; no port, or one already removed,
// has no carrier.
bool uart_carrier() {
  return has_port() && port.port_base != 0xFFFF && (in(reg_msr) & msr_dcd);
}

}  // namespace

// ------------------------------------------------------------ port set-up

void uart_setup() {
  port.tx_paused = false;
  if (port.port_number >= 1 && port.port_number <= 8) {
    int n = port.port_number - 1;
    port.port_base = support::digits_word(platform::environment_value("COMBASE"));
    if (port.port_base == 0) port.port_base = default_base[n];
    port.port_irq = support::digits_word(platform::environment_value("COMIRQ"));
    if (port.port_irq == 0) port.port_irq = default_irq[n];
    // The handler ends its interrupt at the first 8259 only, and vector and
    // mask exist for IRQ 0-7: a higher IRQ gives the interrupt driver no
    // port. The BIOS driver polls and needs no IRQ.
    if (port.port_base == 0 || port.port_irq == 0 || (port.port_irq > 7 && !support::run.use_bios_driver))
      port.port_number = 0;
    port.irq_vector = static_cast<uint8_t>(8 + port.port_irq);
    port.irq_mask = static_cast<uint8_t>(1 << (port.port_irq & 7));
  }
  clear_queues();
  if (has_port()) port.mcr_before_setup = in(reg_mcr);
  com_raise_dtr();
}

void uart_install() {
  uart_setup();
  if (!has_port()) return;
  port.saved_vector = platform::get_vector(port.irq_vector);
  platform::set_vector(port.irq_vector, uart_isr);

  interrupts_off();
  port.saved_lcr = in(reg_lcr);
  // IER is only visible with the divisor latch off; a host that left it on
  // gets it back at removal with its divisor untouched.
  if (port.saved_lcr & 0x80) out(reg_lcr, port.saved_lcr & 0x7F);
  port.saved_mcr = port.mcr_before_setup;
  port.saved_ier = in(reg_ier);
  port.saved_pic_mask = port_in(pic_mask);
  // FIFOs on, receive trigger at 14 bytes; an 8250 or 16450 ignores it.
  if (!support::env_switch_on("NO16550")) out(reg_iir, 0xC1);
  out(reg_lcr, port.saved_lcr & 0x7F);
  out(reg_mcr, in(reg_mcr) | 0x08);  // OUT2 lets the interrupt reach the 8259
  out(reg_ier, 0x03);                // received data and THRE
  port_out(pic_mask, port_in(pic_mask) & static_cast<uint8_t>(~port.irq_mask));
  interrupts_on();

  interrupts_off();
  empty(port.rx_queue);
  interrupts_on();
}

void uart_remove() {
  if (port.port_base == 0xFFFF || port.saved_vector == nullptr) return;
  uart_drain();

  interrupts_off();
  platform::set_vector(port.irq_vector, port.saved_vector);
  // IER before LCR: while the divisor latch is off it is IER that is written.
  out(reg_ier, port.saved_ier);
  out(reg_lcr, port.saved_lcr);
  out(reg_mcr, port.saved_mcr);
  // Only the port's own bit goes back; others may have changed meanwhile.
  uint8_t mask = port_in(pic_mask);
  port_out(pic_mask, static_cast<uint8_t>((mask & ~port.irq_mask) | (port.saved_pic_mask & port.irq_mask)));
  if (!support::env_switch_on("NO16550")) out(reg_iir, 0x00);
  interrupts_on();

  port.port_base = 0xFFFF;
  port.port_irq = 0xFFFF;
  port.saved_vector = nullptr;
}

// ------------------------------------------------------ interrupt handler

void uart_isr() {
  uint8_t iir = in(reg_iir);
  while (!(iir & 0x01)) {
    switch ((iir >> 1) & 0x03) {
      case 1:
        uart_tx_service();
        break;
      case 2:  // also the FIFO's character time-out
        uart_rx_service();
        break;
      case 0:
        in(reg_msr);
        break;
      case 3:
        in(reg_lsr);
        break;
    }
    iir = in(reg_iir);
  }
  port_out(pic_command, end_of_interrupt);
}

void uart_tx_service() {
  if (port.tx_busy) return;
  port.tx_busy = true;
  if (!(in(reg_lsr) & lsr_thre)) {
    port.tx_busy = false;
    return;
  }
  if (port.tx_queue.count && !port.tx_paused && (port.ignore_cts || (in(reg_msr) & msr_cts)))
    out(reg_data, take(port.tx_queue));
  port.tx_busy = false;
}

void uart_rx_service() {
  uint8_t lsr = in(reg_lsr);
  if (lsr & lsr_receive_errors) {
    in(reg_data);  // the byte that came with the error is dropped
    return;
  }
  if (!(lsr & lsr_data_ready)) return;
  uint8_t b = in(reg_data);
  if (port.tx_paused) {
    uart_resume();  // any byte ends a pause, and is itself dropped
    return;
  }
  if (b == port.pause_char) {
    port.tx_paused = true;
    return;
  }
  if (b == ctrl_k) {
    up.cancel_output();
    return;
  }
  if (b == no_more_input) return;  // reserved for a lost carrier
  if (port.rx_queue.count < queue_size) put(port.rx_queue, b);
}

// ------------------------------------------------------------- main flow

void uart_kick() {
  if (!port.tx_queue.count || !has_port()) return;
  interrupts_off();
  uart_rx_service();
  uart_tx_service();
  interrupts_on();
}

void uart_resume() {
  port.tx_paused = false;
  uart_kick();
}

void uart_put_text(std::string_view text) {
  if (!has_port()) return;
  // A text is at most 255 bytes, so the queue never overflows; longer ones
  // are taken in pieces of that size. Only when a wait gave up (stall_limit_ms)
  // can the queue be full, and then what does not fit is dropped.
  while (!text.empty()) {
    std::string_view piece = text.substr(0, 255);
    text.remove_prefix(piece.size());
    if (port.tx_queue.count > throttle_above) uart_throttle();
    for (char c : piece) {
      interrupts_off();
      if (port.tx_queue.count < queue_size) put(port.tx_queue, static_cast<uint8_t>(c));
      interrupts_on();
    }
    uart_kick();
  }
}

void wait_for_queue(uint16_t limit) {
  uint16_t last = port.tx_queue.count;
  int32_t since = support::ms_since_midnight();
  while (port.tx_queue.count > limit) {
    // Nobody will read what is left; a door whose caller has gone must not
    // wait for it (a pause the hang-up never ended, CTS dropped with DCD).
    if (!com_carrier()) return;
    uart_kick();
    support::give_up_slice();
    int32_t now = support::ms_since_midnight();
    if (port.tx_queue.count != last || now < since) {
      last = port.tx_queue.count;
      since = now;
      continue;
    }
    if (now - since < stall_limit_ms) continue;
    // A minute without a byte leaving: a pause ends as if the caller had
    // pressed a key; anything else (CTS held low) is given up on, and the
    // bytes stay queued for when the line moves again.
    if (!port.tx_paused) return;
    uart_resume();
    since = now;
  }
}

void uart_throttle() { wait_for_queue(throttle_to); }

void uart_drain() {
  interrupts_on();
  wait_for_queue(0);
}

bool uart_rx_ready() {
  uart_kick();
  return port.rx_queue.count != 0;
}

uint8_t uart_get_char() {
  while (!uart_rx_ready()) {
    support::give_up_slice();
    if (!uart_carrier()) {
      uart_resume();
      return no_more_input;
    }
  }
  interrupts_off();
  uint8_t b = take(port.rx_queue);
  interrupts_on();
  return port.strip_high_bit ? static_cast<uint8_t>(b & 0x7F) : b;
}

void clear_queues() {
  empty(port.rx_queue);
  empty(port.tx_queue);
}

// ------------------------------------------------------------ BIOS driver

void int14_poll() {
  if (!has_port()) return;
  if (platform::serial_bios_status(bios_index()).line_status & lsr_data_ready) {
    uint8_t b = platform::serial_bios_receive(bios_index());
    if (port.rx_queue.count < queue_size) put(port.rx_queue, b);
  }
}

bool int14_carrier() {
  if (!has_port()) return false;
  int14_poll();
  return platform::serial_bios_status(bios_index()).modem_status & msr_dcd;
}

bool int14_rx_ready() {
  int14_poll();
  return port.rx_queue.count != 0;
}

uint8_t int14_get_char() {
  // Gives up the slice between polls: the BIOS has nothing to wait on, and
  // a door waiting for a key must not spin.
  while (!int14_rx_ready() && int14_carrier()) support::give_up_slice();
  if (port.rx_queue.count == 0) return no_more_input;
  return take(port.rx_queue);
}

void int14_send(std::string_view text) {
  if (!has_port()) return;
  for (char c : text) platform::serial_bios_send(bios_index(), static_cast<uint8_t>(c));
}

// ------------------------------------------------------- the com_ entries

void com_open() {
  if (support::run.use_bios_driver)
    uart_setup();
  else
    uart_install();
}

void com_close() {
  if (!support::run.use_bios_driver) uart_remove();
}

void com_send(std::string_view text) {
  port.pause_char = 19;
  if (support::run.use_bios_driver)
    int14_send(text);
  else
    uart_put_text(text);
}

bool com_char_ready() {
  if (!has_port()) return false;
  return support::run.use_bios_driver ? int14_rx_ready() : uart_rx_ready();
}

uint8_t com_get_char() { return support::run.use_bios_driver ? int14_get_char() : uart_get_char(); }

bool com_carrier() {
  return support::run.use_bios_driver ? int14_carrier() : uart_carrier();
}

void com_flush() {
  if (!support::run.use_bios_driver) uart_drain();
}

void com_lower_dtr() {
  if (has_port()) out(reg_mcr, in(reg_mcr) & 0xFE);
}

void com_raise_dtr() {
  if (has_port()) out(reg_mcr, in(reg_mcr) | 0x03);
}

}  // namespace serial
