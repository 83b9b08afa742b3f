// Macro substitution: the vocabulary of all output. Every text sent with
// expansion, every caller-log line, every display-file line and every
// program command line passes through expand_macros.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/counted_str.h"

namespace macros {

inline constexpr int macro_count = 71;

// The shared parameter slots a routine fills just before it prints a text
// that names them.
struct macro_params {
  support::counted_str<128> p2;
  support::counted_str<128> p3;
  support::counted_str<128> p4;
  uint16_t p5w = 0;
  uint16_t p6w = 0;
  int32_t p7l = 0;
  uint8_t p8s[4] = {};
  // Per-conference membership, read by $IFMEMBER- and the areas view; the
  // door never loads it.
  uint8_t membership_table[1024] = {};
};
extern macro_params params;
void reset_params();

// The macro names, index 0 to 70, in their processing order.
extern const std::string_view macro_table[macro_count];

void expand_macros(support::counted_ref text);

}  // namespace macros
