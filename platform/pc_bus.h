// The I/O bus of the virtual PC: the CPU's port access, interrupt vectors
// and interrupt flag, the UARTs plugged in and their interrupt outputs wired
// to the 8259, and line time (the lines stepped at each slice).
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
// (or by prepare_pc_hardware), by platform/com_layout.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/com_layout.h"
#include "platform/interrupts.h"
#include "platform/line_backend.h"
#include "platform/pic8259.h"
#include "platform/uart16550.h"

namespace platform {

using interrupt_handler = void (*)();

// ---- the CPU's view ----
uint8_t port_in(uint16_t port);
void port_out(uint16_t port, uint8_t value);
// n bytes written to one port in a row (REP OUTSB): the same as n
// port_outs, taken by the device as a block where it can.
void port_out_block(uint16_t port, const uint8_t* bytes, std::size_t n);
interrupt_handler get_vector(uint8_t number);
void set_vector(uint8_t number, interrupt_handler handler);
// interrupts_off and interrupts_on: platform/interrupts.h.
bool interrupts_enabled();
// Runs the handlers of every interrupt that can be taken now (an
// interrupt point; nothing happens while interrupts are disabled).
void take_interrupts();

// ---- the machine ----
// Back to power-up: no UARTs (the next use lays the machine out again from
// the environment), the 8259 as the BIOS leaves it, the BIOS's own handlers
// at vectors 8-15 (they end an unexpected interrupt and mask its IRQ), and
// interrupts enabled. Lines are closed.
void reset_pc_hardware();
// Lays the machine out from the active environment now, if not yet done (a
// listen: line waits for its caller here), and gives what the lay-out could
// not parse or open; those were also written to standard error as found.
const std::vector<com_line_error>& prepare_pc_hardware();
// The same with the lines the host's files imply (used where TARVIK_COM<n>
// is not set), each fault given to as_found as it is found instead of
// standard error: start-up lays the machine out this way, before its first
// port access, and decides itself what a fault means. Once the machine is
// laid out, neither is used.
const std::vector<com_line_error>& prepare_pc_hardware(const std::vector<implied_line>& implied,
                                                       void (*as_found)(const com_line_error&));
// Puts a line on COM n (1-8), in place of what the environment gave it.
// False when the port has no address.
bool attach_line(int com_number, std::unique_ptr<line_backend> line);
// COM n's UART (1-8), or null.
uart16550* com_uart(int com_number);
// The 8259 as it stands, for looking at.
const pic8259& pc_pic();
// One step of every line, as each slice does it: pending output written,
// arrived input taken in, bytes moved, interrupts taken.
void step_lines();
// Writes out what the UARTs and their lines hold, waiting at most that long
// for a line that cannot take it all at once. Only the door's own waits
// step the lines, so before the door blocks in something else (a program
// it runs) this does what a real UART does on its own meanwhile.
void send_held_output(int timeout_ms);

// ---- for the other parts of the machine (the lay-out, the BIOS) ----
// Plugs a UART into the bus, its interrupt output wired to the 8259; null
// when every slot is taken.
uart16550* plug_uart(uint16_t base, uint8_t irq, uart_chip chip);
// The UART at that base address, or null.
uart16550* uart_at(uint16_t base);
// COM n (1-8) is the UART u.
void wire_com(int com_number, uart16550* u);
// Attaches a line the lay-out opened; such lines are finished (what they
// hold written out, descriptors given back) when the program ends.
void attach_found_line(uart16550& u, std::unique_ptr<line_backend> line);
// Takes what interrupts can be taken now, unless they are disabled.
void interrupt_point();

}  // namespace platform
