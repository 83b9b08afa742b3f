#include "serial/uart_driver.h"

#include "platform/pc_bus.h"
#include "platform/pc_serial_ports.h"
#include "platform/services.h"
#include "serial/com_driver.h"
#include "serial/hooks.h"
#include "support/strings.h"

namespace serial {

namespace {

using platform::interrupts_off;
using platform::interrupts_on;
using platform::port_in;
using platform::port_out;
namespace reg = platform::uart_reg;
namespace bits = platform::uart_bits;
namespace pic = platform::pic_port;

using support::ctrl_k;

constexpr uint8_t tx_fifo_size = 16;

// The core's port, which this driver serves.
port_state& the_port = driver_port();

}  // namespace

// ---------------------------------------------------------- install, remove

void uart_install() {
  uart_setup(uart_com_driver);
  if (!has_port()) return;
  the_port.saved_vector = platform::get_vector(the_port.irq_vector);
  platform::set_vector(the_port.irq_vector, uart_isr);

  constexpr uint8_t no_dlab = static_cast<uint8_t>(~bits::lcr_dlab);
  interrupts_off();
  the_port.saved_lcr = reg_in(reg::lcr);
  // IER is only visible with the divisor latch off; a host that left it on
  // gets it back at removal with its divisor untouched.
  if (the_port.saved_lcr & bits::lcr_dlab) reg_out(reg::lcr, the_port.saved_lcr & no_dlab);
  the_port.saved_mcr = the_port.mcr_before_setup;
  the_port.saved_ier = reg_in(reg::ier);
  the_port.saved_pic_mask = port_in(pic::mask);
  // FIFOs on, receive trigger at 14 bytes; an 8250 or 16450 ignores it.
  if (!support::env_switch_on("NO16550")) reg_out(reg::fcr, bits::fcr_enable | bits::fcr_trigger_14);
  // IIR shows whether the FIFOs are on (a 16550's, or one the host left
  // on): then a THRE interrupt may fill the transmit FIFO.
  the_port.tx_burst = (reg_in(reg::iir) & bits::iir_fifo_bits) == bits::iir_fifo_bits ? tx_fifo_size : 1;
  reg_out(reg::lcr, the_port.saved_lcr & no_dlab);
  // OUT2 lets the interrupt reach the 8259.
  reg_out(reg::mcr, reg_in(reg::mcr) | bits::mcr_out2);
  reg_out(reg::ier, bits::ier_received | bits::ier_thre);
  port_out(pic::mask, port_in(pic::mask) & static_cast<uint8_t>(~the_port.irq_mask));
  interrupts_on();

  interrupts_off();
  empty(the_port.rx_queue);
  interrupts_on();
}

void uart_remove() {
  if (the_port.port_base == 0xFFFF || the_port.saved_vector == nullptr) return;
  uart_drain();

  interrupts_off();
  platform::set_vector(the_port.irq_vector, the_port.saved_vector);
  // IER before LCR: while the divisor latch is off it is IER that is written.
  reg_out(reg::ier, the_port.saved_ier);
  reg_out(reg::lcr, the_port.saved_lcr);
  reg_out(reg::mcr, the_port.saved_mcr);
  // Only the port's own bit goes back; others may have changed meanwhile.
  uint8_t mask = port_in(pic::mask);
  port_out(pic::mask, static_cast<uint8_t>((mask & ~the_port.irq_mask) | (the_port.saved_pic_mask & the_port.irq_mask)));
  if (!support::env_switch_on("NO16550")) reg_out(reg::fcr, 0x00);
  interrupts_on();

  the_port.port_base = 0xFFFF;
  the_port.port_irq = 0xFFFF;
  the_port.saved_vector = nullptr;
}

// ------------------------------------------------------ interrupt handler

void uart_isr() {
  uint8_t iir = reg_in(reg::iir);
  while (!(iir & bits::iir_none)) {
    switch (iir & bits::iir_cause) {
      case bits::iir_thre:
        uart_tx_service();
        break;
      case bits::iir_received:  // also the FIFO's character time-out
        uart_rx_service();
        break;
      case bits::iir_modem:
        reg_in(reg::msr);
        break;
      case bits::iir_line:
        reg_in(reg::lsr);
        break;
    }
    iir = reg_in(reg::iir);
  }
  port_out(pic::command, platform::pic_end_of_interrupt);
}

void uart_tx_service() {
  if (the_port.tx_busy) return;
  the_port.tx_busy = true;
  if (!(reg_in(reg::lsr) & bits::lsr_thre)) {
    the_port.tx_busy = false;
    return;
  }
  if (the_port.tx_queue.count && !the_port.tx_paused &&
      (the_port.ignore_cts || (reg_in(reg::msr) & bits::msr_cts))) {
    // An empty transmit FIFO takes up to 16 bytes, as FIFO drivers fill
    // it; without FIFO the holding register takes one.
    uint16_t n = the_port.tx_queue.count < the_port.tx_burst ? the_port.tx_queue.count : the_port.tx_burst;
    caller_moved();
    while (n) {
      uint16_t piece = contiguous(the_port.tx_queue, n);
      platform::port_out_block(static_cast<uint16_t>(the_port.port_base + reg::data),
                               read_point(the_port.tx_queue), piece);
      drop(the_port.tx_queue, piece);
      n = static_cast<uint16_t>(n - piece);
    }
  }
  the_port.tx_busy = false;
}

void uart_rx_service() {
  uint8_t lsr = reg_in(reg::lsr);
  if (lsr & bits::lsr_errors) {
    reg_in(reg::data);  // the byte that came with the error is dropped
    return;
  }
  if (!(lsr & bits::lsr_data_ready)) return;
  uint8_t b = reg_in(reg::data);
  caller_moved();
  if (the_port.tx_paused) {
    uart_resume();  // any byte ends a pause, and is itself dropped
    return;
  }
  if (b == the_port.pause_char) {
    the_port.tx_paused = true;
    return;
  }
  if (b == ctrl_k) {
    hooks().cancel_output();
    return;
  }
  if (b == no_more_input) return;  // reserved for a lost carrier
  if (the_port.rx_queue.count < queue_size) put(the_port.rx_queue, b);
}

// ------------------------------------------------------------- main flow

void uart_kick() {
  if (!the_port.tx_queue.count || !has_port()) return;
  interrupts_off();
  uart_rx_service();
  uart_tx_service();
  interrupts_on();
}

void uart_resume() {
  the_port.tx_paused = false;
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
    if (the_port.tx_queue.count > throttle_above) uart_throttle();
    // The whole piece goes in at once, with interrupts off once.
    interrupts_off();
    uint16_t room = static_cast<uint16_t>(queue_size - the_port.tx_queue.count);
    uint16_t n = piece.size() < room ? static_cast<uint16_t>(piece.size()) : room;
    put_bytes(the_port.tx_queue, reinterpret_cast<const uint8_t*>(piece.data()), n);
    interrupts_on();
    uart_kick();
  }
}

void wait_for_queue(uint16_t limit) {
  if (the_port.tx_queue.count <= limit) return;
  uint16_t last = the_port.tx_queue.count;
  int32_t since = support::ms_since_midnight();
  while (the_port.tx_queue.count > limit) {
    // Nobody will read what is left; a door whose caller has gone must not
    // wait for it (a pause the hang-up never ended, CTS dropped with DCD).
    if (!uart_carrier()) return;
    uart_kick();
    if (the_port.tx_queue.count <= limit) break;
    // A caller who neither reads nor types still meets the call's limits;
    // once they end the call, output to him is not waited for.
    if (output_wait_gives_up()) return;
    // The line's own events (room for more, a byte from the caller) end a
    // wait; CTS is none, so while it holds the output it is looked at every
    // step; otherwise the wait lasts to the next second of the stall.
    bool held_by_cts = !the_port.tx_paused && !the_port.ignore_cts && !(reg_in(reg::msr) & bits::msr_cts);
    if (held_by_cts)
      support::give_up_slice();
    else
      support::give_up_slice_to_next_second();
    int32_t now = support::ms_since_midnight();
    if (the_port.tx_queue.count != last || now < since) {
      last = the_port.tx_queue.count;
      since = now;
      continue;
    }
    if (now - since < stall_limit_ms) continue;
    // A minute without a byte leaving: a pause ends as if the caller had
    // pressed a key; anything else (CTS held low) is given up on, and the
    // bytes stay queued for when the line moves again.
    if (!the_port.tx_paused) return;
    uart_resume();
    since = now;
  }
  caller_moved();
}

void uart_throttle() { wait_for_queue(throttle_to); }

void uart_drain() {
  interrupts_on();
  wait_for_queue(0);
}

bool uart_rx_ready() {
  uart_kick();
  return the_port.rx_queue.count != 0;
}

uint8_t uart_get_char() {
  while (!uart_rx_ready()) {
    // A byte or the line's hang-up ends the wait, a second at the latest.
    support::give_up_slice_to_next_second();
    if (!uart_carrier()) {
      uart_resume();
      return no_more_input;
    }
  }
  interrupts_off();
  uint8_t b = take(the_port.rx_queue);
  interrupts_on();
  return the_port.strip_high_bit ? static_cast<uint8_t>(b & 0x7F) : b;
}

bool uart_carrier() {
  // An ending asked for from outside (SIGHUP, SIGTERM) reads as a lost
  // carrier, so that every wait on the line gives up as after a hang-up.
  return has_port() && the_port.port_base != 0xFFFF && (reg_in(reg::msr) & bits::msr_dcd) &&
         !platform::ending_requested();
}

const com_driver uart_com_driver = {
    .open = uart_install,
    .close = uart_remove,
    .send = uart_put_text,
    .ready = uart_rx_ready,
    .get = uart_get_char,
    .carrier = uart_carrier,
    .flush = uart_drain,
    .throttle = uart_throttle,
    .start_tx = uart_kick,
    .takes_interrupts = true,
};

}  // namespace serial
