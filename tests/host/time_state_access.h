// Puts the time limits' state where a test starts from: a time class's
// count and the reference time of the last settling. The door changes them
// only through the time-limit routines.
#pragma once

#include <cstdint>

#include "host/time_limits.h"

inline host::time_state& time_state_for_test() { return const_cast<host::time_state&>(host::times()); }
