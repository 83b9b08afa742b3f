// The caller's serial line: the interrupt-driven UART driver and the BIOS
// driver behind one set of com_ entry points. The driver never changes the
// line speed or format: the port keeps what the BBS host left on it.
#pragma once

#include <cstdint>
#include <string_view>

namespace serial {

inline constexpr uint16_t queue_size = 3000;
// uart_put_text waits above the first, uart_throttle down to the second.
inline constexpr uint16_t throttle_above = 2700;
inline constexpr uint16_t throttle_to = 2400;
// How long a queue that does not move at all is waited for (a pause the
// caller never ends, CTS held low) before the wait gives up; a carrier that
// is gone ends the wait at once.
inline constexpr int32_t stall_limit_ms = 60'000;
// The code of "no more input": a carrier lost while waiting for a byte.
inline constexpr uint8_t no_more_input = 227;

// A ring of queue_size bytes; positions count 1 to queue_size.
struct byte_queue {
  uint8_t bytes[queue_size] = {};
  uint16_t write_pos = 1;
  uint16_t read_pos = 1;
  uint16_t count = 0;
};

struct port_state {
  uint16_t port_number = 0;  // 1-8 for COM1-COM8, 0 for none
  uint16_t port_base = 0xFFFF;
  uint16_t port_irq = 0xFFFF;
  uint8_t irq_vector = 0;
  uint8_t irq_mask = 0;
  void (*saved_vector)() = nullptr;
  uint8_t saved_lcr = 0;
  uint8_t saved_ier = 0;
  uint8_t saved_mcr = 0;
  uint8_t saved_pic_mask = 0;
  // MCR as uart_setup found it, before it raised DTR and RTS: what removal
  // puts back, so they return to their state before the door started.
  uint8_t mcr_before_setup = 0;
  byte_queue rx_queue;
  byte_queue tx_queue;
  uint8_t pause_char = 19;
  bool tx_paused = false;
  bool tx_busy = false;
  bool ignore_cts = false;
  bool strip_high_bit = false;
};
extern port_state port;
void reset_port();

// Driver-independent entries; each picks the driver by use_bios_driver.
void com_open();
void com_close();
void com_send(std::string_view text);
bool com_char_ready();
uint8_t com_get_char();
bool com_carrier();
void com_flush();
void com_lower_dtr();
void com_raise_dtr();

// The interrupt-driven driver.
void uart_setup();
void uart_install();
void uart_remove();
void uart_isr();
void uart_tx_service();
void uart_rx_service();
void uart_kick();
void uart_resume();
void uart_put_text(std::string_view text);
void uart_throttle();
void uart_drain();
bool uart_rx_ready();
uint8_t uart_get_char();

// The BIOS driver.
void int14_poll();
bool int14_carrier();
bool int14_rx_ready();
uint8_t int14_get_char();
void int14_send(std::string_view text);

// Empties both queues (the serial half of cancel_output).
void clear_queues();

// Waits until no more than limit bytes are queued for the caller: the wait
// of uart_throttle and uart_drain, with its give-up rules (stall_limit_ms).
void wait_for_queue(uint16_t limit);

}  // namespace serial
