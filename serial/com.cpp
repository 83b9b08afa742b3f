#include "serial/com.h"

#include <chrono>

#include "platform/pc_serial_ports.h"
#include "platform/services.h"
#include "platform/state_reset.h"
#include "serial/com_driver.h"
#include "serial/hooks.h"
#include "support/run_state.h"
#include "support/strings.h"

namespace serial {

namespace {

port_state the_port;

namespace reg = platform::uart_reg;
namespace bits = platform::uart_bits;

constexpr uint8_t ctrl_s = 19;

// The driver the port was opened with; null until com_open.
const com_driver* opened_with = nullptr;

// The one reading of start-up's choice (choose_comm_driver).
const com_driver& chosen_driver() {
  return support::run.use_bios_driver ? int14_com_driver : uart_com_driver;
}

// Before the port is opened the entries act as the chosen driver does on
// a port not yet set up (the interrupt driver then sends nowhere).
inline const com_driver& driver() { return opened_with ? *opened_with : chosen_driver(); }

// The port as at start: none selected, queues empty, no driver chosen.
void reset_port() {
  the_port = port_state{};
  opened_with = nullptr;
}

[[maybe_unused]] const bool registered = platform::register_reset(platform::layer::serial, reset_port);

}  // namespace

const port_state& port() { return the_port; }
port_state& driver_port() { return the_port; }

void com_select_port(uint16_t port_number) { the_port.port_number = port_number; }
void com_set_ignore_cts(bool ignore) { the_port.ignore_cts = ignore; }
void com_set_strip_high_bit(bool strip) { the_port.strip_high_bit = strip; }

void uart_setup(const com_driver& for_driver) {
  the_port.tx_paused = false;
  if (the_port.port_number >= 1 && the_port.port_number <= 8) {
    const platform::com_port_default& by_default = platform::com_defaults[the_port.port_number - 1];
    the_port.port_base = support::digits_word(platform::environment_value("COMBASE"));
    if (the_port.port_base == 0) the_port.port_base = by_default.base;
    the_port.port_irq = support::digits_word(platform::environment_value("COMIRQ"));
    if (the_port.port_irq == 0) the_port.port_irq = by_default.irq;
    // The handler ends its interrupt at the first 8259 only, and vector and
    // mask exist for IRQ 0-7: a higher IRQ gives the interrupt driver no
    // the_port. The BIOS driver polls and needs no IRQ.
    if (the_port.port_base == 0 || the_port.port_irq == 0 || (the_port.port_irq > 7 && for_driver.takes_interrupts))
      the_port.port_number = 0;
    the_port.irq_vector = static_cast<uint8_t>(platform::pic_first_vector + the_port.port_irq);
    the_port.irq_mask = static_cast<uint8_t>(1 << (the_port.port_irq & 7));
  }
  clear_queues();
  if (has_port()) the_port.mcr_before_setup = reg_in(reg::mcr);
  com_raise_dtr();
}

void clear_queues() {
  empty(the_port.rx_queue);
  empty(the_port.tx_queue);
}

namespace {

int64_t steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Quiet this long on both clocks before the call's limits are applied: a
// clock run fast for a test must not make a reader who is a moment late
// look like one who has stopped.
constexpr int32_t quiet_before_limits_ms = 1000;

}  // namespace

bool output_wait_gives_up() {
  int32_t now = support::ms_since_midnight();
  if (the_port.quiet_since_ms < 0 || now < the_port.quiet_since_ms) {
    the_port.quiet_since_ms = now;
    the_port.quiet_since_real_ms = steady_ms();
    return false;
  }
  int32_t quiet_ms = now - the_port.quiet_since_ms;
  if (quiet_ms < quiet_before_limits_ms || steady_ms() - the_port.quiet_since_real_ms < quiet_before_limits_ms)
    return false;
  return hooks().output_stalled(quiet_ms / 1000);
}

// ------------------------------------------------------- the com_ entries

void com_open() {
  opened_with = &chosen_driver();
  opened_with->open();
}

void com_close() { driver().close(); }

void com_send(std::string_view text) {
  the_port.pause_char = ctrl_s;
  driver().send(text);
}

bool com_char_ready() {
  if (!has_port()) return false;
  return driver().ready();
}

uint8_t com_get_char() { return driver().get(); }

bool com_carrier() { return driver().carrier(); }

void com_flush() { driver().flush(); }

void com_throttle() { driver().throttle(); }

void com_resume() {
  the_port.tx_paused = false;
  driver().start_tx();
}

// Hosts write "no pause character" as 255; a byte of that value that the
// caller types (or a telnet line's doubled 0FFh) is still a key.
void com_ctrl_s_as_key() { the_port.pause_char = no_pause_char; }

// Direct register access with either driver: the BIOS has no service for
// the modem control lines.
void com_lower_dtr() {
  if (has_port()) reg_out(reg::mcr, reg_in(reg::mcr) & static_cast<uint8_t>(~bits::mcr_dtr));
}

void com_raise_dtr() {
  if (has_port()) reg_out(reg::mcr, reg_in(reg::mcr) | bits::mcr_dtr | bits::mcr_rts);
}

}  // namespace serial
