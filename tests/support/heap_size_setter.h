// Gives the saved texts' heap another size, as a program linked with a
// smaller heap has: the door itself never changes it.
#pragma once

#include <cstdint>

#include "support/strings.h"

inline void set_heap_size(uint32_t bytes) {
  const_cast<support::heap_text_state&>(support::heap_texts()).heap_size = bytes;
}
