// The printer, as the BIOS printer service offers it: one character at a
// time, answered by a status byte.
//
// TARVIK_PRINTER=FILE appends every printed character to FILE; without it
// (or when FILE cannot be written) the printer times out at once, as a PC
// with no printer attached does. The host has one printer: every printer
// index prints to it.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr uint8_t printer_timed_out = 0x01;  // status bit 0
inline constexpr uint8_t printer_ready = 0x90;      // not busy, selected

uint8_t printer_put(uint8_t printer_index, uint8_t ch);

}  // namespace platform
