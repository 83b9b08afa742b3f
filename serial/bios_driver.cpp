#include "serial/bios_driver.h"

#include "platform/bios_serial.h"
#include "platform/pc_serial_ports.h"
#include "platform/services.h"
#include "serial/com_driver.h"
#include "support/strings.h"

namespace serial {

namespace {

namespace bits = platform::uart_bits;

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
    caller_moved();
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
  // Gives up the processor between polls: the BIOS has nothing to wait on,
  // and a door waiting for a key must not spin; the line's byte or hang-up
  // ends the wait, a second at the latest.
  while (!int14_rx_ready() && int14_carrier()) support::give_up_slice_to_next_second();
  if (the_port.rx_queue.count == 0) return no_more_input;
  return take(the_port.rx_queue);
}

void int14_send(std::string_view text) {
  if (!has_port()) return;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  std::size_t n = text.size();
  // Output to a caller who stopped reading, once his limits ended the
  // call, is not sent at all while the line still takes nothing.
  if (the_port.output_abandoned) {
    if (!(platform::serial_bios_status(bios_index()).line_status & bits::lsr_thre)) return;
    the_port.output_abandoned = false;
  }
  // Each byte as function 1 sends it; one that timed out is not sent, and
  // the rest follow as they would after it (the status is not examined).
  while (n) {
    platform::serial_send_result r = platform::serial_bios_send_block(bios_index(), bytes, n);
    if (r.sent) caller_moved();
    if (r.sent == n) return;
    // A byte waited about a second for a line that took nothing: the
    // caller's limits apply meanwhile, and may end the call. Once the
    // carrier is gone (a hang-up, an ending asked for from outside) nobody
    // reads the rest.
    if (!int14_carrier() || output_wait_gives_up()) {
      the_port.output_abandoned = true;
      return;
    }
    bytes += r.sent + 1;
    n -= r.sent + 1;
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
