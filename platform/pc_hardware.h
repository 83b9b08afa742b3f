// The virtual PC the serial driver programs, chip by chip: the I/O bus with
// its vectors and interrupt flag (pc_bus.h), the 8259 (pic8259.h), a 16550
// at each COM port's base address (uart16550.h) laid out from the
// environment (com_layout.h), and the BIOS serial services on the same
// UARTs (bios_serial.h). Register names and the COM defaults:
// pc_serial_ports.h.
#pragma once

#include "platform/bios_serial.h"
#include "platform/com_layout.h"
#include "platform/interrupts.h"
#include "platform/pc_bus.h"
#include "platform/pc_serial_ports.h"
#include "platform/pic8259.h"
#include "platform/uart16550.h"
