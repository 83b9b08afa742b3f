// The first 8259 interrupt controller of a PC, as far as a serial driver
// and the BIOS use it: the mask register, requests, the in-service register
// with its priorities (IRQ 0 highest), non-specific and specific
// end-of-interrupt, OCW3's choice of IRR or ISR at port 20h, and ICW1
// starting it afresh. The CPU side (which handler runs) is the bus's.
#pragma once

#include <cstdint>

#include "platform/pc_serial_ports.h"

namespace platform {

class pic8259 {
 public:
  // Port access at 20h and 21h (pic_port::command, pic_port::mask).
  uint8_t read(uint16_t port) const {
    if (port == pic_port::mask) return imr_;
    return read_isr_ ? isr_ : irr_;
  }
  void write(uint16_t port, uint8_t value);

  // A device's interrupt output on line irq (0-7) going up or down. Devices
  // sharing a line (COM1 and COM3 on IRQ 4) OR their outputs: the request
  // stands while any of them asserts it.
  void raise(uint8_t irq) {
    if (asserting_[irq]++ == 0) irr_ |= static_cast<uint8_t>(1 << irq);
  }
  void lower(uint8_t irq) {
    if (asserting_[irq] && --asserting_[irq] == 0) irr_ &= static_cast<uint8_t>(~(1 << irq));
  }

  // Whether some unmasked line is requesting: the cheap test of an
  // interrupt point.
  bool requesting() const { return (irr_ & ~imr_) != 0; }
  // The IRQ the CPU takes now: the highest-priority unmasked request above
  // every IRQ still in service; -1 for none.
  int next_irq() const {
    uint8_t ready = irr_ & static_cast<uint8_t>(~imr_);
    for (int n = 0; n < 8; ++n) {
      uint8_t bit = static_cast<uint8_t>(1 << n);
      if (isr_ & bit) return -1;  // this one or a higher priority is still in service
      if (ready & bit) return n;
    }
    return -1;
  }
  // The CPU takes irq: it stays in service, holding back itself and every
  // lower priority, until its end-of-interrupt.
  void acknowledge(int irq) { isr_ |= static_cast<uint8_t>(1 << irq); }

  uint8_t imr() const { return imr_; }
  uint8_t isr() const { return isr_; }
  uint8_t irr() const { return irr_; }

 private:
  uint8_t imr_ = 0xB8;  // as the BIOS leaves it: timer, keyboard, cascade and disk on
  uint8_t isr_ = 0;     // in service: set when an IRQ is taken, cleared by its EOI
  uint8_t irr_ = 0;     // IRQ lines asserted now
  bool read_isr_ = false;  // OCW3: port 20h reads ISR instead of IRR
  uint8_t asserting_[8] = {};  // how many devices assert each line
};

}  // namespace platform
