// Stand-in for the com module until its own routines land: every routine
// answers with the plainest safe result, so that the layers link.
#include "serial/com.h"
#include "platform/services.h"

namespace serial {

port_state port;

void reset_port() { port = port_state{}; }
void com_open() { }
void com_close() { }
void com_send(std::string_view) { }
bool com_char_ready() { return false; }
uint8_t com_get_char() { return 0; }
bool com_carrier() { return false; }
void com_flush() { }
void com_lower_dtr() { }
void com_raise_dtr() { }
void uart_setup() { }
void uart_install() { }
void uart_remove() { }
void uart_isr() { }
void uart_tx_service() { }
void uart_rx_service() { }
void uart_kick() { }
void uart_resume() { }
void uart_put_text(std::string_view) { }
void uart_throttle() { }
void uart_drain() { }
bool uart_rx_ready() { return false; }
uint8_t uart_get_char() { return 0; }
void int14_poll() { }
bool int14_carrier() { return false; }
bool int14_rx_ready() { return false; }
uint8_t int14_get_char() { return 0; }
void int14_send(std::string_view) { }
void clear_queues() { }

}  // namespace serial
