// The interrupt-driven driver: programs the UART and the 8259 directly,
// sends from the transmit queue at each THRE interrupt and files received
// bytes into the receive queue, with Ctrl-S pausing and Ctrl-K aborting
// output from inside the interrupt. Its com_ table: uart_com_driver.
#pragma once

#include <cstdint>
#include <string_view>

namespace serial {

void uart_install();
void uart_remove();
void uart_isr();
void uart_tx_service();
void uart_rx_service();
void uart_kick();
void uart_resume();
void uart_put_text(std::string_view text);
void uart_throttle();
void uart_drain();
bool uart_rx_ready();
uint8_t uart_get_char();
// DCD as the driver reads it; no port, or one already removed, has none.
bool uart_carrier();

// Waits until no more than limit bytes are queued for the caller: the wait
// of uart_throttle and uart_drain, with its give-up rules (stall_limit_ms).
void wait_for_queue(uint16_t limit);

}  // namespace serial
