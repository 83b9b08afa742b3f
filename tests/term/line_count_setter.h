// Puts the output line counter at any value a test starts from. The door
// itself changes the counter only through its named operations.
#pragma once

#include <cstdint>

#include "term/output.h"

namespace term {

struct line_counter_test_access {
  static void set(line_counter& counter, int16_t value) { counter.count_ = value; }
};

}  // namespace term

inline void set_line_count(int16_t value) {
  term::line_counter_test_access::set(term::line_count(), value);
}
