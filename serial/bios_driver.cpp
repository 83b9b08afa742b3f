#include "serial/bios_driver.h"

#include "platform/bios_serial.h"
#include "platform/pc_serial_ports.h"
#include "platform/services.h"
#include "serial/com_driver.h"
#include "support/strings.h"

namespace serial {

namespace {

namespace bits = platform::uart_bits;

// Bit 7 of what a send returns: the line took nothing for about a second.
constexpr uint8_t send_timed_out = 0x80;

// The core's port, which this driver serves.
port_state& the_port = driver_port();

uint16_t bios_index() { return static_cast<uint16_t>(the_port.port_number - 1); }

// Opening only selects the port and raises DTR and RTS: nothing is
// installed, so nothing is removed.
void select_port() { uart_setup(int14_com_driver); }
void nothing_installed() {}
// What is sent has gone by the time int14_send returns.
void nothing_queued() {}

}  // namespace

void int14_poll() {
  if (!has_port()) return;
  if (platform::serial_bios_status(bios_index()).line_status & bits::lsr_data_ready) {
    uint8_t b = platform::serial_bios_receive(bios_index());
    if (the_port.rx_queue.count < queue_size) put(the_port.rx_queue, b);
  }
}

bool int14_carrier() {
  if (!has_port()) return false;
  int14_poll();
  // An ending asked for from outside reads as a lost carrier, as with the
  // interrupt driver.
  return (platform::serial_bios_status(bios_index()).modem_status & bits::msr_dcd) &&
         !platform::ending_requested();
}

bool int14_rx_ready() {
  int14_poll();
  return the_port.rx_queue.count != 0;
}

uint8_t int14_get_char() {
  // Gives up the slice between polls: the BIOS has nothing to wait on, and
  // a door waiting for a key must not spin.
  while (!int14_rx_ready() && int14_carrier()) support::give_up_slice();
  if (the_port.rx_queue.count == 0) return no_more_input;
  return take(the_port.rx_queue);
}

void int14_send(std::string_view text) {
  if (!has_port()) return;
  for (char c : text) {
    // Each character waits about a second for a line that takes nothing;
    // once the carrier is gone nobody reads the rest.
    uint8_t status = platform::serial_bios_send(bios_index(), static_cast<uint8_t>(c));
    if ((status & send_timed_out) && !int14_carrier()) return;
  }
}

const com_driver int14_com_driver = {
    .open = select_port,
    .close = nothing_installed,
    .send = int14_send,
    .ready = int14_rx_ready,
    .get = int14_get_char,
    .carrier = int14_carrier,
    .flush = nothing_queued,
    .throttle = nothing_queued,
    .start_tx = nothing_queued,
    .takes_interrupts = false,
};

}  // namespace serial
