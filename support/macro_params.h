// The macro parameter slots: shared variables that any part of the door
// fills just before it prints or logs a text naming them ("[$5W$] Can't
// open: $3$"). They sit this low so that every layer can fill them; the
// macro layer reads them when it expands a text.
#pragma once

#include <cstdint>

#include "support/counted_str.h"

namespace support {

struct macro_params {
  counted_str<128> p2;
  counted_str<128> p3;
  counted_str<128> p4;
  uint16_t p5w = 0;
  uint16_t p6w = 0;
  int32_t p7l = 0;
  uint8_t p8s[4] = {};
  // Per-conference membership, read by $IFMEMBER- and the areas view; the
  // door never loads it.
  uint8_t membership_table[1024] = {};
};
extern macro_params params;

}  // namespace support
