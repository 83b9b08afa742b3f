// The PC's serial hardware as a program addresses it: the registers of an
// 8250/16450/16550 UART and their bits, the first 8259's ports and
// commands, and where COM1-COM8 are when the environment does not say.
// The virtual chips and the serial driver both read these names.
#pragma once

#include <cstdint>

namespace platform {

// UART registers, as offsets from the port's base address.
namespace uart_reg {
inline constexpr uint8_t data = 0;  // RBR / THR, DLL with DLAB
inline constexpr uint8_t ier = 1;   // DLM with DLAB
inline constexpr uint8_t iir = 2;   // read
inline constexpr uint8_t fcr = 2;   // written
inline constexpr uint8_t lcr = 3;
inline constexpr uint8_t mcr = 4;
inline constexpr uint8_t lsr = 5;
inline constexpr uint8_t msr = 6;
inline constexpr uint8_t scr = 7;
}  // namespace uart_reg

// UART register bits.
namespace uart_bits {
inline constexpr uint8_t ier_received = 0x01;
inline constexpr uint8_t ier_thre = 0x02;
inline constexpr uint8_t ier_line = 0x04;
inline constexpr uint8_t ier_modem = 0x08;

// IIR: bit 0 clear while an interrupt is pending, bits 1-3 its cause.
inline constexpr uint8_t iir_none = 0x01;
inline constexpr uint8_t iir_cause = 0x06;  // the 8250's causes, without the time-out bit
inline constexpr uint8_t iir_modem = 0x00;
inline constexpr uint8_t iir_thre = 0x02;
inline constexpr uint8_t iir_received = 0x04;
inline constexpr uint8_t iir_line = 0x06;
inline constexpr uint8_t iir_timeout = 0x0C;
inline constexpr uint8_t iir_fifo_bits = 0xC0;

inline constexpr uint8_t fcr_enable = 0x01;
inline constexpr uint8_t fcr_clear_rx = 0x02;
inline constexpr uint8_t fcr_clear_tx = 0x04;
inline constexpr uint8_t fcr_trigger_14 = 0xC0;

inline constexpr uint8_t lcr_dlab = 0x80;

inline constexpr uint8_t mcr_dtr = 0x01;
inline constexpr uint8_t mcr_rts = 0x02;
inline constexpr uint8_t mcr_out1 = 0x04;
inline constexpr uint8_t mcr_out2 = 0x08;  // gates the interrupt output on a PC board
inline constexpr uint8_t mcr_loop = 0x10;

inline constexpr uint8_t lsr_data_ready = 0x01;
inline constexpr uint8_t lsr_overrun = 0x02;
inline constexpr uint8_t lsr_parity = 0x04;
inline constexpr uint8_t lsr_framing = 0x08;
inline constexpr uint8_t lsr_break = 0x10;
inline constexpr uint8_t lsr_errors = 0x1E;  // overrun, parity, framing, break
inline constexpr uint8_t lsr_thre = 0x20;
inline constexpr uint8_t lsr_temt = 0x40;
inline constexpr uint8_t lsr_thre_temt = lsr_thre | lsr_temt;
inline constexpr uint8_t lsr_fifo_error = 0x80;

// MSR: the deltas in bits 0-3, the modem inputs in bits 4-7.
inline constexpr uint8_t msr_delta_cts = 0x01;
inline constexpr uint8_t msr_delta_dsr = 0x02;
inline constexpr uint8_t msr_ring_ended = 0x04;
inline constexpr uint8_t msr_delta_dcd = 0x08;
inline constexpr uint8_t msr_cts = 0x10;
inline constexpr uint8_t msr_dsr = 0x20;
inline constexpr uint8_t msr_ri = 0x40;
inline constexpr uint8_t msr_dcd = 0x80;
inline constexpr uint8_t msr_inputs = 0xF0;
}  // namespace uart_bits

// The first 8259 interrupt controller.
namespace pic_port {
inline constexpr uint16_t command = 0x20;  // OCW2/OCW3/ICW1; IRR or ISR when read
inline constexpr uint16_t mask = 0x21;     // IMR
}  // namespace pic_port
inline constexpr uint8_t pic_end_of_interrupt = 0x20;  // non-specific EOI (OCW2)
// IRQ n of the first 8259 raises vector 8 + n.
inline constexpr uint8_t pic_first_vector = 8;

// Where COM1-COM8 are when COMBASE and COMIRQ say nothing; 0 for none.
struct com_port_default {
  uint16_t base;
  uint8_t irq;
};
inline constexpr com_port_default com_defaults[8] = {
    {0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}, {0, 0}, {0, 0}, {0x2E8, 5}, {0x3E8, 5},
};

}  // namespace platform
