// The PC serial hardware the serial driver programs: I/O ports, interrupt
// vectors and the interrupt flag of a virtual PC holding a 16550 at each COM
// port's base address and the first 8259 interrupt controller, plus the
// BIOS serial services on the same UARTs.
//
// Interrupts are taken synchronously, as one CPU would take them: at every
// interrupt point (each interrupts_on, each port access while interrupts
// are enabled, each give_up_slice) when a UART has a pending cause, its OUT2
// is set, the 8259 mask lets its IRQ through, no end-of-interrupt is
// outstanding for it (or a higher priority) and a handler is installed at
// vector 8 + IRQ. The handler runs with interrupts disabled; they are
// enabled again when it returns.
//
// The machine is laid out from the environment the first time it is used
// (or by prepare_pc_hardware): COM n's UART sits where the driver will look
// for it (COMBASE, else 3F8, 2F8, 3E8, 2E8, none, none, 2E8, 3E8) on the IRQ
// it will expect (COMIRQ, else 4, 3, 4, 3, none, none, 5, 5), and its line
// is the backend TARVIK_COM<n> names (platform/posix_lines.h). Ports that
// share an address share the UART. A port with no backend has no carrier.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/interrupts.h"
#include "platform/line_backend.h"
#include "platform/uart16550.h"

namespace platform {

using interrupt_handler = void (*)();

// ---- the CPU's view ----
uint8_t port_in(uint16_t port);
void port_out(uint16_t port, uint8_t value);
interrupt_handler get_vector(uint8_t number);
void set_vector(uint8_t number, interrupt_handler handler);
// interrupts_off and interrupts_on: platform/interrupts.h.

// ---- BIOS serial services (INT 14h) on port index 0-7 (COM1-COM8) ----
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

// ---- the machine ----
struct pic8259 {
  uint8_t imr = 0xB8;  // as the BIOS leaves it: timer, keyboard, cascade and disk on
  uint8_t isr = 0;     // in service: set when an IRQ is taken, cleared by its EOI
  uint8_t irr = 0;     // IRQ lines asserted now
  bool read_isr = false;  // OCW3: port 20h reads ISR instead of IRR
};

struct pc_hardware_state {
  static constexpr int max_uarts = 8;
  std::unique_ptr<uart16550> uarts[max_uarts];
  int uart_count = 0;
  uart16550* com[8] = {};  // COM1-COM8, null where a port has no address
  int8_t com_slot[8] = {-1, -1, -1, -1, -1, -1, -1, -1};  // their index in uarts
  pic8259 pic;
  interrupt_handler vectors[256] = {};
  bool interrupts_enabled = true;
  bool laid_out = false;
  // The UART of the last port access, looked up without touching it.
  int last_hit = -1;
  uint16_t last_base = 0;
  // UARTs sharing an IRQ line (COM1 and COM3 on IRQ 4) OR their outputs:
  // each UART's output as last given to the 8259, and how many assert each line.
  bool irq_reported[max_uarts] = {};
  uint8_t irq_asserting[8] = {};
};
extern pc_hardware_state pc;

// Back to power-up: no UARTs (the next use lays the machine out again from
// the environment), the 8259 as the BIOS leaves it, the BIOS's own handlers
// at vectors 8-15 (they end an unexpected interrupt and mask its IRQ), and
// interrupts enabled. Lines are closed.
void reset_pc_hardware();
// Lays the machine out from the active environment now, if not yet done;
// a listen: line waits for its caller here.
void prepare_pc_hardware();
// Puts a line on COM n (1-8), in place of what the environment gave it.
// False when the port has no address.
bool attach_line(int com_number, std::unique_ptr<line_backend> line);
// COM n's UART (1-8), or null.
uart16550* com_uart(int com_number);
// Runs the handlers of every interrupt that can be taken now (an
// interrupt point; nothing happens while interrupts are disabled).
void take_interrupts();
// One step of every line, as each slice does it: pending output written,
// arrived input taken in, bytes moved, interrupts taken.
void step_lines();
// Writes out what the UARTs and their lines hold, waiting at most that long
// for a line that cannot take it all at once. Only the door's own waits
// step the lines, so before the door blocks in something else (a program
// it runs) this does what a real UART does on its own meanwhile.
void send_held_output(int timeout_ms);

}  // namespace platform
