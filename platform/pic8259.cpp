#include "platform/pic8259.h"

namespace platform {

void pic8259::write(uint16_t port, uint8_t value) {
  if (port == pic_port::mask) {
    imr_ = value;
    return;
  }
  if ((value & 0x18) == 0) {  // OCW2
    uint8_t command = value & 0xE0;
    if (command == pic_end_of_interrupt) {  // non-specific: the highest priority in service
      for (int n = 0; n < 8; ++n)
        if (isr_ & (1 << n)) {
          isr_ &= static_cast<uint8_t>(~(1 << n));
          break;
        }
    } else if (command == 0x60) {  // specific EOI
      isr_ &= static_cast<uint8_t>(~(1 << (value & 7)));
    }
  } else if ((value & 0x18) == 0x08) {  // OCW3
    if (value & 0x02) read_isr_ = value & 0x01;
  } else if (value & 0x10) {  // ICW1: initialisation starts afresh
    isr_ = 0;
    imr_ = 0;
    read_isr_ = false;
  }
}

}  // namespace platform
