// Calls the macro layer makes into the sysop console, installed by it at
// start-up; the default lets the macros run alone.
#pragma once

#include <cstdint>

#include "support/call_state.h"

namespace macros {

struct macros_upcalls {
  void (*draw_status_line)(support::status_mode mode);
};
extern macros_upcalls up;
void reset_upcalls();

}  // namespace macros
