#include "platform/uart16550.h"

#include <cstring>
#include <utility>

namespace platform {

using namespace uart_bits;

namespace {

constexpr uint8_t triggers[4] = {1, 4, 8, 14};

}  // namespace

uart16550::uart16550(uint16_t base, uint8_t irq, uart_chip chip)
    : base_(base), irq_(irq), chip_(chip) {}

void uart16550::attach(std::unique_ptr<line_backend> line) {
  line_ = std::move(line);
  if (line_) {
    mcr_ |= mcr_dtr | mcr_rts;
    line_->set_modem_outputs(true, true);
  }
  sync_modem();
  // The caller was on line before the door started: no change to report.
  msr_delta_ = 0;
  update_irq();
}

std::size_t uart16550::write_through(const uint8_t* bytes, std::size_t n) {
  if ((lcr_ & lcr_dlab) || (mcr_ & mcr_loop) || tx_count_ != 0 || n == 0) return 0;
  if (!line_) {
    // Nothing connected: what is sent goes nowhere, and THR is empty again.
    thre_pending_ = true;
    update_irq();
    return n;
  }
  if (!line_has_room()) line_->flush();
  std::size_t room = line_->out_cap - line_->out_len;
  std::size_t k = n < room ? n : room;
  if (k == 0) return 0;
  std::memcpy(line_->out() + line_->out_len, bytes, k);
  line_->out_len += static_cast<uint32_t>(k);
  thre_pending_ = true;
  update_irq();
  return k;
}

void uart16550::write_block(uint8_t offset, const uint8_t* bytes, std::size_t n) {
  if ((offset & 7) == uart_reg::data) {
    std::size_t through = write_through(bytes, n);
    bytes += through;
    n -= through;
  }
  for (std::size_t i = 0; i < n; ++i) write(offset, bytes[i]);
}

void uart16550::write_register(uint8_t offset, uint8_t value) {
  switch (offset & 7) {
    case uart_reg::data:
      if (lcr_ & lcr_dlab)
        dll_ = value;
      else
        transmit(value);
      break;
    case uart_reg::ier:
      if (lcr_ & lcr_dlab) {
        dlm_ = value;
      } else {
        ier_ = value & 0x0F;
        // Enabling the THRE interrupt while the register is empty raises it.
        if ((value & ier_thre) && tx_count_ == 0) thre_pending_ = true;
      }
      break;
    case uart_reg::iir:
      if (chip_ == uart_chip::ns16550) apply_fcr(value);
      break;
    case uart_reg::lcr:
      lcr_ = value;
      break;
    case uart_reg::mcr: {
      uint8_t old = mcr_;
      mcr_ = value & 0x1F;
      // In loop-back the outputs stay where they were on the line side, so
      // a driver that tests the chip does not hang up the caller.
      if (line_ && !(mcr_ & mcr_loop) &&
          (((old ^ mcr_) & (mcr_dtr | mcr_rts)) || (old & mcr_loop)))
        line_->set_modem_outputs(mcr_ & mcr_dtr, mcr_ & mcr_rts);
      sync_modem();
      break;
    }
    case uart_reg::scr:
      scr_ = value;
      break;
    default:  // LSR and MSR writes are factory tests; nothing here uses them
      break;
  }
  update_irq();
}

void uart16550::apply_fcr(uint8_t value) {
  bool enable = value & fcr_enable;
  if (enable != fifo_on_) {
    // Switching the FIFOs on or off empties both, as on the chip.
    rx_count_ = rx_head_ = rx_with_errors_ = 0;
    tx_count_ = tx_head_ = 0;
    thre_pending_ = true;
    fifo_on_ = enable;
  }
  if (!enable) return;
  if (value & fcr_clear_rx) rx_count_ = rx_head_ = rx_with_errors_ = 0;
  if (value & fcr_clear_tx && tx_count_) {
    tx_count_ = tx_head_ = 0;
    thre_pending_ = true;
  }
  trigger_ = triggers[value >> 6];
}

void uart16550::receive_byte(uint16_t entry) {
  uint8_t errors = static_cast<uint8_t>(entry >> 8) & lsr_errors;
  uint8_t capacity = fifo_on_ ? fifo_size : 1;
  if (rx_count_ >= capacity) {
    error_latch_ |= lsr_overrun;
    // A 16450 loses the byte it held; a full FIFO loses the new one.
    if (!fifo_on_) {
      if (rx_[rx_head_] >> 8) --rx_with_errors_;
      rx_[rx_head_] = static_cast<uint16_t>((entry & 0xFF) | errors << 8);
      if (errors) ++rx_with_errors_;
      error_latch_ |= errors;
    }
    return;
  }
  rx_[(rx_head_ + rx_count_) % fifo_size] = static_cast<uint16_t>((entry & 0xFF) | errors << 8);
  if (errors) ++rx_with_errors_;
  if (rx_count_++ == 0) error_latch_ |= errors;
}

uint16_t uart16550::pop_fifo() {
  if (rx_count_ == 0) return rx_last_;
  uint16_t entry = rx_[rx_head_];
  rx_head_ = static_cast<uint8_t>((rx_head_ + 1) % fifo_size);
  --rx_count_;
  if (entry >> 8) --rx_with_errors_;
  rx_last_ = static_cast<uint8_t>(entry);
  // The error bits of a byte show in LSR when it reaches the top.
  if (rx_count_) error_latch_ |= static_cast<uint8_t>(rx_[rx_head_] >> 8);
  return rx_last_;
}

void uart16550::transmit(uint8_t value) {
  thre_pending_ = false;
  if (mcr_ & mcr_loop) {
    receive_byte(value);
    thre_pending_ = true;
    return;
  }
  if (tx_count_ == 0) {
    if (!line_has_room()) line_->flush();
    if (line_has_room()) {
      to_line(value);
      thre_pending_ = true;
      return;
    }
  }
  uint8_t capacity = fifo_on_ ? fifo_size : 1;
  if (tx_count_ < capacity) {
    tx_[(tx_head_ + tx_count_++) % fifo_size] = value;
  } else if (!fifo_on_) {
    tx_[tx_head_] = value;  // a write over a full holding register replaces it
  }
}

bool uart16550::step_transmit() {
  if (tx_count_ == 0) return false;
  bool moved = false;
  while (tx_count_ && line_has_room()) {
    to_line(tx_[tx_head_]);
    tx_head_ = static_cast<uint8_t>((tx_head_ + 1) % fifo_size);
    --tx_count_;
    moved = true;
  }
  if (moved && tx_count_ == 0) thre_pending_ = true;
  if (moved) update_irq();
  return moved;
}

bool uart16550::step_receive() {
  if (!line_ || (mcr_ & mcr_loop)) return false;
  uint8_t capacity = fifo_on_ ? fifo_size : 1;
  bool moved = false;
  while (rx_count_ < capacity && line_->input_waiting()) {
    receive_byte(line_->pop_input());
    moved = true;
  }
  if (moved) update_irq();
  return moved;
}

uint8_t uart16550::loop_inputs() const {
  uint8_t v = 0;
  if (mcr_ & mcr_rts) v |= msr_cts;
  if (mcr_ & mcr_dtr) v |= msr_dsr;
  if (mcr_ & mcr_out1) v |= msr_ri;
  if (mcr_ & mcr_out2) v |= msr_dcd;
  return v;
}

void uart16550::modem_inputs_changed(uint8_t now) {
  uint8_t changed = now ^ msr_inputs_;
  if (changed & msr_cts) msr_delta_ |= msr_delta_cts;
  if (changed & msr_dsr) msr_delta_ |= msr_delta_dsr;
  if ((msr_inputs_ & msr_ri) && !(now & msr_ri)) msr_delta_ |= msr_ring_ended;  // trailing edge only
  if (changed & msr_dcd) msr_delta_ |= msr_delta_dcd;
  msr_inputs_ = now;
  update_irq();
}

}  // namespace platform
