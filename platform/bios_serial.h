// The BIOS serial services (INT 14h functions 1, 2 and 3) on the virtual
// PC's UARTs, polled: port index 0-7 is COM1-COM8.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

struct serial_status {
  uint8_t line_status;   // LSR; bit 7 also stands for a time-out
  uint8_t modem_status;  // MSR
};
// Function 3: the port's status. A port that does not exist reports a
// time-out and no modem signals.
serial_status serial_bios_status(uint16_t index);
// Function 2: waits for a received byte (about a second at most) and
// returns it; 0 after a time-out.
uint8_t serial_bios_receive(uint16_t index);
// Function 1: waits until the holding register is empty (about a second at
// most), writes the byte and returns the line status (bit 7 on time-out).
uint8_t serial_bios_send(uint16_t index, uint8_t value);
// Function 1 for each of n bytes in turn, each sent as function 1 sends
// it, up to the first whose wait timed out (that byte is not sent): how
// many were sent, and the line status function 1 returned last (bit 7 on
// the time-out).
struct serial_send_result {
  std::size_t sent = 0;
  uint8_t line_status = 0;
};
serial_send_result serial_bios_send_block(uint16_t index, const uint8_t* bytes, std::size_t n);

}  // namespace platform
