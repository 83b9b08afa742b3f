// A 16550 UART (or an 8250/16450, which has no FIFO) as the driver sees it
// through its eight I/O ports, with a line backend on the far side.
//
// Time on the line is not simulated byte by byte. Bytes arrive in steps (at
// each slice and each BIOS call), and between steps the line is idle: so a
// FIFO holding fewer bytes than its trigger level shows the character
// time-out at once, as a real one would four character times later. A byte
// written to the transmit holding register leaves for the backend's buffer
// at once while that buffer has room; while it has none the register stays
// full, THRE stays clear, and no further interrupt comes until the backend
// has written its block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/line_backend.h"
#include "platform/pc_serial_ports.h"
#include "platform/pic8259.h"

namespace platform {

enum class uart_chip : uint8_t { ns16550, ns16450 };

class uart16550 {
 public:
  static constexpr uint8_t fifo_size = 16;

  uart16550(uint16_t base, uint8_t irq, uart_chip chip = uart_chip::ns16550);

  uint16_t base() const { return base_; }
  uint8_t irq() const { return irq_; }
  uart_chip chip() const { return chip_; }

  // Port access at base + offset (0-7). Inline: the driver reads IIR, LSR
  // and MSR and writes THR for every byte it sends.
  inline uint8_t read(uint8_t offset);
  inline void write(uint8_t offset, uint8_t value);

  // A string of bytes written to one port, as the CPU's OUTSB repeated
  // does: the same as writing them one by one. The transmit holding
  // register takes them in a block while each would go straight through
  // to the line (its buffer has room); the rest go byte by byte.
  void write_block(uint8_t offset, const uint8_t* bytes, std::size_t n);
  // As many of the bytes as go straight through to the line, written to
  // the holding register one after another; how many did. A BIOS send
  // takes its fast path this way.
  std::size_t write_through(const uint8_t* bytes, std::size_t n);

  // The interrupt output as it reaches the 8259: a pending cause, gated by
  // OUT2 (and cut off in loop-back mode, as on a PC board).
  bool irq_asserted() const { return irq_out_; }
  // Wires the output to the 8259's input of the UART's IRQ, which then
  // follows it at every change; IRQs above 7 reach no input.
  void wire_irq(pic8259* pic) {
    pic_ = irq_ <= 7 ? pic : nullptr;
    if (pic_ && irq_out_) pic_->raise(irq_);
  }

  // The line; null for a port with nothing connected (no carrier, and what
  // is sent goes nowhere). Attaching puts DTR and RTS up, as the host
  // leaves them while a caller is on line.
  void attach(std::unique_ptr<line_backend> line);
  line_backend* line() { return line_.get(); }

  // One step of line time. Each returns true when a byte moved.
  bool step_receive();   // received bytes into the FIFO while it has room
  bool step_transmit();  // a held byte out of the holding register
  // Picks up a change of the line's modem inputs into MSR and its deltas.
  void sync_modem() {
    uint8_t now = (mcr_ & uart_bits::mcr_loop) ? loop_inputs() : line_ ? line_->modem_inputs : 0;
    if ((now ^ msr_inputs_) & uart_bits::msr_inputs)
      modem_inputs_changed(static_cast<uint8_t>(now & uart_bits::msr_inputs));
  }

  // What the registers hold, for tests and the BIOS services; reading
  // these has none of the side effects of a port read.
  uint8_t peek_ier() const { return ier_; }
  uint8_t peek_lcr() const { return lcr_; }
  uint8_t peek_mcr() const { return mcr_; }
  uint8_t peek_lsr() const { return line_status(); }
  uint16_t divisor() const { return static_cast<uint16_t>(dll_ | dlm_ << 8); }
  bool fifo_enabled() const { return fifo_on_; }
  uint8_t trigger_level() const { return trigger_; }
  uint8_t rx_count() const { return rx_count_; }
  // Bytes written but not yet taken by the line (THRE is clear while any).
  uint8_t tx_held() const { return tx_count_; }
  void set_divisor(uint16_t divisor) {
    dll_ = static_cast<uint8_t>(divisor);
    dlm_ = static_cast<uint8_t>(divisor >> 8);
  }

 private:
  inline uint8_t interrupt_id() const;
  inline uint8_t line_status() const;
  void update_irq() {
    // OUT2 gates the output; loop-back cuts it.
    bool out = (mcr_ & (uart_bits::mcr_out2 | uart_bits::mcr_loop)) == uart_bits::mcr_out2 &&
               interrupt_id() != uart_bits::iir_none;
    if (out == irq_out_) return;
    irq_out_ = out;
    if (!pic_) return;
    if (out)
      pic_->raise(irq_);
    else
      pic_->lower(irq_);
  }
  void write_register(uint8_t offset, uint8_t value);
  void modem_inputs_changed(uint8_t now);
  void receive_byte(uint16_t entry);  // value | errors << 8
  uint16_t pop_fifo();
  void transmit(uint8_t value);
  bool line_has_room() const { return !line_ || line_->out_len < line_->out_cap; }
  void to_line(uint8_t value) {
    if (line_) line_->out()[line_->out_len++] = value;
  }
  void apply_fcr(uint8_t value);
  uint8_t loop_inputs() const;

  uint16_t base_;
  uint8_t irq_;
  uart_chip chip_;
  std::unique_ptr<line_backend> line_;

  uint8_t ier_ = 0;
  uint8_t lcr_ = 0x03;  // 8 data bits, no parity, 1 stop bit
  uint8_t mcr_ = 0;
  uint8_t scr_ = 0;
  uint8_t dll_ = 1;
  uint8_t dlm_ = 0;
  bool fifo_on_ = false;
  uint8_t trigger_ = 1;

  uint16_t rx_[fifo_size] = {};
  uint8_t rx_head_ = 0;
  uint8_t rx_count_ = 0;
  uint8_t rx_last_ = 0;       // what RBR reads when the FIFO is empty
  uint8_t error_latch_ = 0;   // LSR bits 1-4 until LSR is read
  uint8_t rx_with_errors_ = 0;  // FIFO entries carrying an error (LSR bit 7)

  // The transmit holding register, or the transmit FIFO when it is on.
  uint8_t tx_[fifo_size] = {};
  uint8_t tx_head_ = 0;
  uint8_t tx_count_ = 0;
  bool thre_pending_ = false;  // the THRE interrupt, until IIR shows it or THR is written

  uint8_t msr_inputs_ = 0;
  uint8_t msr_delta_ = 0;

  bool irq_out_ = false;
  pic8259* pic_ = nullptr;
};

inline uint8_t uart16550::interrupt_id() const {
  if ((ier_ & uart_bits::ier_line) && error_latch_) return uart_bits::iir_line;
  if ((ier_ & uart_bits::ier_received) && rx_count_)
    return !fifo_on_ || rx_count_ >= trigger_ ? uart_bits::iir_received : uart_bits::iir_timeout;
  if ((ier_ & uart_bits::ier_thre) && thre_pending_) return uart_bits::iir_thre;
  if ((ier_ & uart_bits::ier_modem) && msr_delta_) return uart_bits::iir_modem;
  return uart_bits::iir_none;
}

inline uint8_t uart16550::line_status() const {
  uint8_t v = error_latch_;
  if (rx_count_) v |= uart_bits::lsr_data_ready;
  if (tx_count_ == 0) v |= uart_bits::lsr_thre_temt;
  if (fifo_on_ && rx_with_errors_) v |= uart_bits::lsr_fifo_error;
  return v;
}

// Only what changes state recomputes the interrupt output.
inline uint8_t uart16550::read(uint8_t offset) {
  uint8_t v;
  // The registers a driver reads for every block it sends come first, as
  // tests: a jump table costs more than they do.
  offset &= 7;
  if (offset == uart_reg::lsr) {
    v = line_status();
    if (!error_latch_) return v;
    error_latch_ = 0;
    update_irq();
    return v;
  }
  if (offset == uart_reg::msr) {
    sync_modem();
    v = static_cast<uint8_t>(msr_inputs_ | msr_delta_);
    if (!msr_delta_) return v;
    msr_delta_ = 0;
    update_irq();
    return v;
  }
  switch (offset) {
    case uart_reg::data:
      if (lcr_ & uart_bits::lcr_dlab) return dll_;
      if (rx_count_ == 0) return rx_last_;
      v = static_cast<uint8_t>(pop_fifo());
      break;
    case uart_reg::ier:
      return lcr_ & uart_bits::lcr_dlab ? dlm_ : ier_;
    case uart_reg::iir:
      v = interrupt_id();
      if (fifo_on_) v |= uart_bits::iir_fifo_bits;
      // Reading IIR is what acknowledges a THRE interrupt.
      if ((v & 0x0F) != uart_bits::iir_thre) return v;
      thre_pending_ = false;
      break;
    case uart_reg::lcr:
      return lcr_;
    case uart_reg::mcr:
      return mcr_;
    default:
      return scr_;
  }
  update_irq();
  return v;
}

inline void uart16550::write(uint8_t offset, uint8_t value) {
  // The byte the driver sends, to a line with room: straight through.
  if (offset == uart_reg::data && !(lcr_ & uart_bits::lcr_dlab) && !(mcr_ & uart_bits::mcr_loop) &&
      tx_count_ == 0 && line_has_room()) {
    to_line(value);
    thre_pending_ = true;
    update_irq();
    return;
  }
  write_register(offset, value);
}

}  // namespace platform
