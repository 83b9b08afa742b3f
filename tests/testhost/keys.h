// Local keys as the door's keyboard receives them: plain text, Enter as a
// carriage return, and extended keys as a NUL followed by the PC scan code.
#pragma once

#include <cstdint>
#include <string>

namespace testhost::keys {

// PC scan codes of the extended keys.
constexpr uint8_t f1 = 0x3B, f2 = 0x3C, f3 = 0x3D, f4 = 0x3E, f5 = 0x3F;
constexpr uint8_t f6 = 0x40, f7 = 0x41, f8 = 0x42, f9 = 0x43, f10 = 0x44;
constexpr uint8_t shift_f1 = 0x54, shift_f2 = 0x55, shift_f3 = 0x56, shift_f4 = 0x57,
                  shift_f5 = 0x58, shift_f6 = 0x59, shift_f7 = 0x5A, shift_f8 = 0x5B,
                  shift_f9 = 0x5C, shift_f10 = 0x5D;
constexpr uint8_t home = 0x47, up = 0x48, page_up = 0x49, left = 0x4B, right = 0x4D;
constexpr uint8_t end_key = 0x4F, down = 0x50, page_down = 0x51;  // "end" would shadow std::end
constexpr uint8_t alt_q = 0x10, alt_w = 0x11, alt_e = 0x12, alt_r = 0x13, alt_t = 0x14,
                  alt_y = 0x15, alt_u = 0x16, alt_i = 0x17, alt_o = 0x18, alt_p = 0x19;
constexpr uint8_t alt_a = 0x1E, alt_s = 0x1F, alt_d = 0x20, alt_f = 0x21, alt_g = 0x22,
                  alt_h = 0x23, alt_j = 0x24, alt_k = 0x25, alt_l = 0x26;
constexpr uint8_t alt_z = 0x2C, alt_x = 0x2D, alt_c = 0x2E, alt_v = 0x2F, alt_b = 0x30,
                  alt_n = 0x31, alt_m = 0x32;

// F1 .. F10 and Shift-F1 .. Shift-F10 by number (1 to 10).
constexpr uint8_t f(int n) { return static_cast<uint8_t>(f1 + n - 1); }
constexpr uint8_t shift_f(int n) { return static_cast<uint8_t>(shift_f1 + n - 1); }

// The two bytes of an extended key.
inline std::string extended(uint8_t scan) { return std::string(1, '\0') + static_cast<char>(scan); }

constexpr char enter = '\r';
constexpr char escape = '\x1B';
constexpr char backspace = '\b';
inline constexpr char ctrl(char letter) { return static_cast<char>(letter & 0x1F); }

}  // namespace testhost::keys
