// The BIOS driver: polls the BIOS serial services (INT 14h); received bytes
// are collected into the receive queue only when the door polls, and what
// is sent goes out at once. No pause character, no Ctrl-K, no 227 filter,
// no bit stripping. Its com_ table: int14_com_driver.
#pragma once

#include <cstdint>
#include <string_view>

namespace serial {

void int14_poll();
bool int14_carrier();
bool int14_rx_ready();
uint8_t int14_get_char();
void int14_send(std::string_view text);

}  // namespace serial
