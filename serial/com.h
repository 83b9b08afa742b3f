// The caller's serial line: the com_ entry points over the driver the port
// was opened with (serial/com_driver.h: the interrupt-driven UART driver or
// the BIOS driver). The driver never changes the line speed or format: the
// port keeps what the BBS host left on it.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/call_state.h"

namespace serial {

inline constexpr uint16_t queue_size = 3000;
// uart_put_text waits above the first, uart_throttle down to the second.
inline constexpr uint16_t throttle_above = 2700;
inline constexpr uint16_t throttle_to = 2400;
// How long a queue that does not move at all is waited for (a pause the
// caller never ends, CTS held low) before the wait gives up; a carrier that
// is gone ends the wait at once.
inline constexpr int32_t stall_limit_ms = 60'000;
// The pause character while the door waits for a key: none at all.
inline constexpr int16_t no_pause_char = -1;
// The code of "no more input": a carrier lost while waiting for a byte.
inline constexpr uint8_t no_more_input = support::no_more_input_code;

// A ring of queue_size bytes; positions count 1 to queue_size.
struct byte_queue {
  uint8_t bytes[queue_size] = {};
  uint16_t write_pos = 1;
  uint16_t read_pos = 1;
  uint16_t count = 0;
};

// The port and its queues, written only by the serial layer (its core and
// the driver the port was opened with); others read.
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
  // The byte that pauses output (Ctrl-S), or no_pause_char: then no byte
  // does, 0FFh included.
  int16_t pause_char = 19;
  bool tx_paused = false;
  bool tx_busy = false;
  bool ignore_cts = false;
  bool strip_high_bit = false;
  // Bytes one THRE interrupt may write: the transmit FIFO's 16 when the
  // interrupt driver found the 16550's FIFOs on, else the one register.
  uint8_t tx_burst = 1;
  // Output waiting for a line that takes nothing: since when (the door's
  // clock, ms since midnight, and the steady clock) the caller has neither
  // taken a byte nor sent one; -1 while the line moves. The drivers clear
  // it at every sign of life.
  int32_t quiet_since_ms = -1;
  int64_t quiet_since_real_ms = 0;
  // The BIOS driver gave up on such a caller: until the line takes a byte
  // again, what is sent is dropped without a wait.
  bool output_abandoned = false;
};
const port_state& port();

// ---- what start-up learns from the host's files ----
// The port of PCBOARD.DAT's port line (1-8, 0 for none).
void com_select_port(uint16_t port_number);
// PCBOARD.DAT's flag: send without waiting for CTS.
void com_set_ignore_cts(bool ignore);
// A seven-bit caller (PCBOARD.SYS): received bytes lose bit 7.
void com_set_strip_high_bit(bool strip);

// ---- the entries ----
// Opens the port with the driver start-up chose (use_bios_driver); that
// driver serves it until it is opened again.
void com_open();
void com_close();
void com_send(std::string_view text);
bool com_char_ready();
uint8_t com_get_char();
bool com_carrier();
void com_flush();
void com_lower_dtr();
void com_raise_dtr();
// Waits while the transmit queue is nearly full (uart_throttle); the BIOS
// driver queues nothing and returns at once.
void com_throttle();
// Ends a pause the caller's Ctrl-S started, so what is queued can go.
void com_resume();
// Until the next com_send, a Ctrl-S from the caller is an ordinary key and
// pauses nothing: nothing is being sent while the door waits for a key.
void com_ctrl_s_as_key();

// Empties both queues (the serial half of cancel_output).
void clear_queues();

}  // namespace serial
