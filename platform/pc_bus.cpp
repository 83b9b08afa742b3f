/*
 * Plays the CPU's side of the virtual PC: a port access reaches the 8259 or a UART, and a pending
 * interrupt runs its handler inside the call that noticed it. The machine's state sits in the
 * single bus object, laid out on first use and replaced whole by a reset. Before each wait the
 * slice hooks push transmitted bytes out to the lines; after it they bring received bytes in,
 * taking interrupts between rounds so that the program's handler can refill or empty the UART.
 */
#include "platform/pc_bus.h"

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <cstdio>

#include "platform/services.h"
#include "platform/state_reset.h"

namespace platform {

namespace {

constexpr int max_uarts = 8;

struct bus_state {
  std::unique_ptr<uart16550> uarts[max_uarts];
  int uart_count = 0;
  uart16550* com[8] = {};  // COM1-COM8, null where a port has no address
  pic8259 pic;
  interrupt_handler vectors[256] = {};
  bool interrupts_enabled = true;
  bool laid_out = false;
  std::vector<com_line_error> layout_errors;
  // The UART of the last port access, looked up without touching it.
  int last_hit = -1;
  uint16_t last_base = 0;
};
bus_state bus;

// The BIOS's handlers for hardware interrupts nobody claimed: like the AT
// BIOS, they mask the IRQ so it cannot come again, and end it.
template <int irq>
void unexpected_interrupt() {
  // For IRQ 4 this ORs 10h into the mask as read, leaving the other IRQs as they were.
  port_out(pic_port::mask, static_cast<uint8_t>(port_in(pic_port::mask) | 1 << irq));
  port_out(pic_port::command, pic_end_of_interrupt);
}
constexpr interrupt_handler bios_handlers[8] = {
    unexpected_interrupt<0>, unexpected_interrupt<1>, unexpected_interrupt<2>,
    unexpected_interrupt<3>, unexpected_interrupt<4>, unexpected_interrupt<5>,
    unexpected_interrupt<6>, unexpected_interrupt<7>};

void power_up() {
  for (int i = 0; i < 8; ++i) bus.vectors[pic_first_vector + i] = bios_handlers[i];
}

// The UART whose eight ports hold this one, or -1.
inline int find_uart(uint16_t port) {
  // The 16-bit subtraction wraps, so one comparison tests both ends: with base 3F8h, port 3FDh
  // gives 5 and hits, while 3F7h gives FFFFh and misses. The remembered index stays good because
  // UARTs are only added until a reset replaces bus, last_hit included.
  if (bus.last_hit >= 0 && static_cast<uint16_t>(port - bus.last_base) < 8) return bus.last_hit;
  for (int i = 0; i < bus.uart_count; ++i) {
    if (static_cast<uint16_t>(port - bus.uarts[i]->base()) < 8) {
      bus.last_hit = i;
      bus.last_base = bus.uarts[i]->base();
      return i;
    }
  }
  return -1;
}

inline void take_interrupts_if_requested() {
  if (bus.interrupts_enabled && bus.pic.requesting()) take_interrupts();
}

void finish_lines() {
  // A door ended from outside gives a line nobody reads only a moment.
  const int timeout_ms = ending_requested() ? 200 : 2000;
  for (int i = 0; i < bus.uart_count; ++i)
    if (line_backend* line = bus.uarts[i]->line()) line->finish(timeout_ms);
}

// Cleared when the hook runs, so that a line attached after that registers it again.
bool exit_hook_added = false;
void finish_lines_at_exit() {
  exit_hook_added = false;
  finish_lines();
}

void before_wait() {
  for (int i = 0; i < bus.uart_count; ++i) {
    uart16550* u = bus.uarts[i].get();
    line_backend* line = u->line();
    if (!line) continue;
    // Write what is pending; what the handler sends meanwhile goes in the
    // same wait's block.
    for (int round = 0; round < 4; ++round) {
      line->flush();
      // Flushing first makes room in the line's buffer for bytes the UART still holds; when none
      // move, another round would gain nothing.
      if (!u->step_transmit()) break;
      take_interrupts();
    }
    line->arrange_wait();
  }
}

void after_wait() {
  for (int i = 0; i < bus.uart_count; ++i) {
    uart16550* u = bus.uarts[i].get();
    line_backend* line = u->line();
    if (!line) continue;
    // take_in refreshes modem_inputs, so sync_modem has to come after it to see the new levels.
    line->take_in();
    line->flush();
    u->sync_modem();
  }
  take_interrupts();
  // Received bytes enter the FIFO as the handler empties it; the rounds
  // end when nothing moves (all delivered, or nobody is taking them).
  for (int round = 0; round < 128; ++round) {
    bool moved = false;
    for (int i = 0; i < bus.uart_count; ++i) {
      uart16550* u = bus.uarts[i].get();
      if (!u->line()) continue;
      bool m = u->step_transmit();
      // step_receive stands left of the || so that it runs even when transmitting has already
      // moved something; the other way round it would be skipped.
      m = u->step_receive() || m;
      if (m) {
        moved = true;
      }
    }
    if (!moved) break;
    take_interrupts();
  }
}

void report_to_stderr(const com_line_error& error) {
  std::fprintf(stderr, "%s\n", error.text().c_str());
}

// Kept outside bus, so that laying out again after a reset does not add the hooks twice.
bool hooks_added = false;

void lay_out(const std::vector<implied_line>& implied = {},
             void (*as_found)(const com_line_error&) = report_to_stderr) {
  // Set before anything else, because a port access made during the lay-out would otherwise start
  // it again through ensure_laid_out.
  bus.laid_out = true;
  power_up();
  if (!hooks_added) {
    add_slice_hook(before_wait, after_wait);
    hooks_added = true;
  }
  bus.layout_errors = lay_out_com_ports(as_found, implied);
}

inline void ensure_laid_out() {
  if (!bus.laid_out) lay_out();
}

}  // namespace

uint8_t port_in(uint16_t port) {
  ensure_laid_out();
  uint8_t v = 0xFF;  // nothing on the bus
  if ((port & 0xFFFE) == pic_port::command) {
    v = bus.pic.read(port);
  } else {
    int i = find_uart(port);
    if (i >= 0) {
      v = bus.uarts[i]->read(static_cast<uint8_t>(port - bus.uarts[i]->base()));
    }
  }
  // v is already read, so a handler run here cannot change what the caller gets.
  take_interrupts_if_requested();
  return v;
}

void port_out(uint16_t port, uint8_t value) {
  ensure_laid_out();
  if ((port & 0xFFFE) == pic_port::command) {
    bus.pic.write(port, value);
  } else {
    int i = find_uart(port);
    if (i >= 0) {
      bus.uarts[i]->write(static_cast<uint8_t>(port - bus.uarts[i]->base()), value);
    }
  }
  take_interrupts_if_requested();
}

void port_out_block(uint16_t port, const uint8_t* bytes, std::size_t n) {
  ensure_laid_out();
  // The 8259 and empty addresses go through port_out, with an interrupt point after each byte; a
  // UART gets one here after the whole block.
  int i = (port & 0xFFFE) == pic_port::command ? -1 : find_uart(port);
  if (i < 0) {
    for (std::size_t k = 0; k < n; ++k) port_out(port, bytes[k]);
    return;
  }
  bus.uarts[i]->write_block(static_cast<uint8_t>(port - bus.uarts[i]->base()), bytes, n);
  take_interrupts_if_requested();
}

interrupt_handler get_vector(uint8_t number) {
  ensure_laid_out();
  return bus.vectors[number];
}

void set_vector(uint8_t number, interrupt_handler handler) {
  ensure_laid_out();
  bus.vectors[number] = handler;
}

void interrupts_off() { bus.interrupts_enabled = false; }

void interrupts_on() {
  bus.interrupts_enabled = true;
  take_interrupts_if_requested();
}

bool interrupts_enabled() { return bus.interrupts_enabled; }

void take_interrupts() {
  if (!bus.interrupts_enabled) return;
  // A handler that never clears its cause would be taken again for ever;
  // the next interrupt point goes on with it.
  for (int taken = 0; taken < 64; ++taken) {
    if (!bus.pic.requesting()) return;
    int irq = bus.pic.next_irq();
    if (irq < 0) return;
    interrupt_handler handler = bus.vectors[pic_first_vector + irq];
    // Leaving before the acknowledge keeps the request pending until a handler is installed.
    if (!handler) return;
    bus.pic.acknowledge(irq);
    // With the flag off, port accesses in the handler take no further interrupt, so handlers nest
    // only if one turns interrupts on itself.
    bus.interrupts_enabled = false;
    handler();
    bus.interrupts_enabled = true;  // the return from the interrupt restores the flag
  }
}

void interrupt_point() { take_interrupts_if_requested(); }

void reset_pc_hardware() {
  for (int i = 0; i < bus.uart_count; ++i)
    if (line_backend* line = bus.uarts[i]->line()) line->finish(0);
  // This destroys the UARTs, so their lines are finished first, and pointers got from com_uart or
  // plug_uart are dead afterwards.
  bus = bus_state{};
}

namespace {

[[maybe_unused]] const bool registered = register_reset(layer::platform, reset_pc_hardware);

}  // namespace

const std::vector<com_line_error>& prepare_pc_hardware() {
  ensure_laid_out();
  return bus.layout_errors;
}

const std::vector<com_line_error>& prepare_pc_hardware(const std::vector<implied_line>& implied,
                                                       void (*as_found)(const com_line_error&)) {
  if (!bus.laid_out) lay_out(implied, as_found);
  return bus.layout_errors;
}

bool attach_line(int com_number, std::unique_ptr<line_backend> line) {
  ensure_laid_out();
  if (com_number < 1 || com_number > 8) return false;
  uart16550* u = bus.com[com_number - 1];
  if (!u) return false;
  // The old line is finished while the UART still has it, with no time allowed for output it
  // cannot write at once.
  if (line_backend* old = u->line()) old->finish(0);
  u->attach(std::move(line));
  return true;
}

uart16550* com_uart(int com_number) {
  ensure_laid_out();
  if (com_number < 1 || com_number > 8) return nullptr;
  return bus.com[com_number - 1];
}

const pic8259& pc_pic() { return bus.pic; }

void step_lines() {
  ensure_laid_out();
  before_wait();
  after_wait();
}

void send_held_output(int timeout_ms) {
  if (!bus.laid_out) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    bool held = false;
    for (int i = 0; i < bus.uart_count; ++i) {
      uart16550* u = bus.uarts[i].get();
      line_backend* line = u->line();
      if (!line) continue;
      // The handler refills the FIFO as it empties, as during a slice.
      do {
        line->flush();
        take_interrupts();
      } while (u->step_transmit());
      line->flush();
      if (line->out_len != 0 || u->tx_held() != 0) held = true;
    }
    // The deadline is looked at only after a full pass, so a timeout of 0 still makes one attempt
    // on each line.
    if (!held || std::chrono::steady_clock::now() >= deadline) return;
    poll(nullptr, 0, 1);
  }
}

uart16550* plug_uart(uint16_t base, uint8_t irq, uart_chip chip) {
  if (bus.uart_count == max_uarts) return nullptr;
  bus.uarts[bus.uart_count] = std::make_unique<uart16550>(base, irq, chip);
  bus.uarts[bus.uart_count]->wire_irq(&bus.pic);
  // A UART keeps its slot and its heap address, so this pointer and last_hit stay valid until a
  // reset.
  return bus.uarts[bus.uart_count++].get();
}

uart16550* uart_at(uint16_t base) {
  for (int i = 0; i < bus.uart_count; ++i)
    if (bus.uarts[i]->base() == base) return bus.uarts[i].get();
  return nullptr;
}

// The number must already be 1 to 8, as it indexes com directly. com does not own its UARTs, so
// several numbers may share one.
void wire_com(int com_number, uart16550* u) {
  bus.com[com_number - 1] = u;
}

void attach_found_line(uart16550& u, std::unique_ptr<line_backend> line) {
  u.attach(std::move(line));
  // One hook serves all lines, since finish_lines walks the UARTs present when it runs.
  if (!exit_hook_added) {
    add_exit_hook(finish_lines_at_exit);
    exit_hook_added = true;
  }
}


}  // namespace platform
