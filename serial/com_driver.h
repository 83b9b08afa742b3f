// What a serial driver provides to the com_ entries: one table of
// operations, filled by the interrupt-driven UART driver (uart_driver.cpp)
// and by the BIOS driver (bios_driver.cpp). The port state, the queues and
// their helpers are the core's (com.cpp); the drivers work on them.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/pc_bus.h"
#include "platform/pc_serial_ports.h"
#include "serial/com.h"

namespace serial {

struct com_driver {
  void (*open)();
  void (*close)();
  void (*send)(std::string_view text);
  bool (*ready)();  // a received byte is waiting (the core has checked there is a port)
  uint8_t (*get)();
  bool (*carrier)();
  void (*flush)();     // waits until what is queued has gone
  void (*throttle)();  // waits while the transmit queue is nearly full
  void (*start_tx)();  // sends what is queued, after a pause or a CTS drop
  // Serves the port from its interrupt, which the first 8259 delivers only
  // for IRQs 0-7; a polled driver takes any IRQ.
  bool takes_interrupts;
};
extern const com_driver uart_com_driver;
extern const com_driver int14_com_driver;

// Port selection for a driver: base and IRQ from COMBASE and COMIRQ or the
// defaults, both queues emptied, DTR and RTS raised. Without a base or an
// IRQ the driver can serve, there is no port (port_number 0).
void uart_setup(const com_driver& driver);

// ---- the core's helpers for the drivers ----
// The port as the core and the drivers work on it.
port_state& driver_port();

inline bool has_port() { return port().port_number != 0; }

// For the drivers' waits on output that does not move: marks the caller
// quiet from now on unless already so, and tells whether the wait is to
// give up because the call is ending (the time limit or the keyboard
// time-out applied meanwhile, through the hook output_stalled, once the
// caller has been quiet for a second on the door's clock and in real time).
bool output_wait_gives_up();
// A sign of life from the caller: a byte taken or received.
inline void caller_moved() { driver_port().quiet_since_ms = -1; }

inline uint8_t reg_in(uint8_t reg) {
  return platform::port_in(static_cast<uint16_t>(port().port_base + reg));
}
inline void reg_out(uint8_t reg, uint8_t value) {
  platform::port_out(static_cast<uint16_t>(port().port_base + reg), value);
}

inline void empty(byte_queue& q) {
  q.count = 0;
  q.read_pos = 1;
  q.write_pos = 1;
}

// Positions count 1 to queue_size; the byte at position p is bytes[p - 1].
inline void advance(uint16_t& pos) { pos = pos == queue_size ? 1 : static_cast<uint16_t>(pos + 1); }

inline void put(byte_queue& q, uint8_t b) {
  q.bytes[q.write_pos - 1] = b;
  advance(q.write_pos);
  ++q.count;
}

// n bytes at the write position (the caller has checked they fit).
inline void put_bytes(byte_queue& q, const uint8_t* bytes, uint16_t n) {
  uint16_t first = static_cast<uint16_t>(queue_size - (q.write_pos - 1));
  if (first > n) first = n;
  std::memcpy(q.bytes + (q.write_pos - 1), bytes, first);
  std::memcpy(q.bytes, bytes + first, n - first);
  q.write_pos = static_cast<uint16_t>((q.write_pos - 1 + n) % queue_size + 1);
  q.count = static_cast<uint16_t>(q.count + n);
}

// The bytes from the read position on that lie in one piece of the ring,
// at most n of them; taken off with drop().
inline uint16_t contiguous(const byte_queue& q, uint16_t n) {
  uint16_t first = static_cast<uint16_t>(queue_size - (q.read_pos - 1));
  if (n > q.count) n = q.count;
  return n < first ? n : first;
}
inline const uint8_t* read_point(const byte_queue& q) { return q.bytes + (q.read_pos - 1); }
inline void drop(byte_queue& q, uint16_t n) {
  q.read_pos = static_cast<uint16_t>((q.read_pos - 1 + n) % queue_size + 1);
  q.count = static_cast<uint16_t>(q.count - n);
}

inline uint8_t take(byte_queue& q) {
  uint8_t b = q.bytes[q.read_pos - 1];
  advance(q.read_pos);
  --q.count;
  return b;
}

}  // namespace serial
