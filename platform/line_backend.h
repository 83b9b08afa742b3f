// The line side of a virtual UART: whatever carries the caller's bytes (a
// socket, a pseudo-terminal, a serial device, a test double).
//
// The UART moves bytes in and out of the buffers kept here without a
// virtual call, so the per-byte path of the driver costs a few stores; the
// backend turns the buffers into system calls in blocks.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/pc_serial_ports.h"

namespace platform {

// Modem status inputs as the UART's MSR shows them (bits 4-7).
inline constexpr uint8_t modem_cts = uart_bits::msr_cts;
inline constexpr uint8_t modem_dsr = uart_bits::msr_dsr;
inline constexpr uint8_t modem_ri = uart_bits::msr_ri;
inline constexpr uint8_t modem_dcd = uart_bits::msr_dcd;

// Receive errors as the LSR shows them (bits 1-4).
inline constexpr uint8_t line_overrun = uart_bits::lsr_overrun;
inline constexpr uint8_t line_parity = uart_bits::lsr_parity;
inline constexpr uint8_t line_framing = uart_bits::lsr_framing;
inline constexpr uint8_t line_break = uart_bits::lsr_break;

class line_backend {
 public:
  static constexpr uint32_t in_capacity = 1024;

  explicit line_backend(uint32_t out_capacity = 16384);
  virtual ~line_backend() = default;
  line_backend(const line_backend&) = delete;
  line_backend& operator=(const line_backend&) = delete;

  // ---- used by the UART ----
  // Bytes the UART has transmitted that the line has not written yet. The
  // UART appends while out_len < out_cap; a full buffer is the line's
  // back-pressure (the transmit holding register then stays full).
  uint8_t* out() { return out_.get(); }
  uint32_t out_len = 0;
  uint32_t out_cap;
  // CTS, DSR, RI and DCD as the line presents them.
  uint8_t modem_inputs = 0;

  bool input_waiting() const { return in_count_ != 0; }
  uint32_t input_room() const { return in_capacity - in_count_; }
  // A received byte with its error bits (line_parity, ...) in the high byte.
  uint16_t pop_input();

  // ---- the backend's own work ----
  // Writes what may be written now without waiting; called by the UART
  // when out is full and by the slice hooks before each wait.
  virtual void flush() { }
  // Takes in what has arrived and refreshes modem_inputs, without waiting;
  // called by the slice hooks after each wait.
  virtual void take_in() { }
  // Says which descriptors give_up_slice is to wake for, before each wait.
  virtual void arrange_wait() { }
  // DTR and RTS as the UART's MCR drives them.
  virtual void set_modem_outputs(bool dtr, bool rts) {
    (void)dtr;
    (void)rts;
  }
  // The program is ending: writes out what is left, waiting at most that
  // long, and puts the descriptor back as it was found.
  virtual void finish(int timeout_ms) {
    (void)timeout_ms;
    flush();
  }

 protected:
  // False (and the byte dropped) when the receive buffer is full.
  bool push_input(uint8_t value, uint8_t errors = 0);
  // Removes the first n bytes of out (they have been written).
  void consume_out(uint32_t n);

 private:
  std::unique_ptr<uint8_t[]> out_;
  uint16_t in_[in_capacity] = {};
  uint32_t in_head_ = 0;
  uint32_t in_count_ = 0;
};

}  // namespace platform
