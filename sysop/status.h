// The sysop's status rows at the bottom of the local screen, and the
// dispatch of every sysop key.
#pragma once

#include <cstdint>

#include "support/call_state.h"
#include "support/counted_str.h"

namespace sysop {

using support::status_mode;

// PC scan codes of the sysop keys (the byte after the zero of an extended key).
namespace scan {
inline constexpr uint8_t f2 = 0x3C, f3 = 0x3D, f4 = 0x3E, f5 = 0x3F, f7 = 0x41, f8 = 0x42,
                         f9 = 0x43, f10 = 0x44;
inline constexpr uint8_t home = 0x47, up = 0x48, page_up = 0x49, down = 0x50, page_down = 0x51;
inline constexpr uint8_t alt_b = 0x30, alt_f = 0x21, alt_i = 0x17, alt_m = 0x32, alt_n = 0x31,
                         alt_p = 0x19, alt_x = 0x2D;
inline constexpr uint8_t shift_f1 = 0x54, shift_f10 = 0x5D;
}  // namespace scan

// The view the rows were last drawn in.
status_mode last_status_mode();

void draw_status_line(status_mode mode);
void open_status_line();
void close_status_line();
void sysop_key(uint8_t scan_code);
void pad_column(uint8_t column);

// The memory line of Alt-B, without its line end. This build has no
// overlay loader, so its four figures are 0.
support::counted_str<80> memory_line();

}  // namespace sysop
