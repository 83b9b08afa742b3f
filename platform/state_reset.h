// One reset for the state of every module linked into the program.
//
// A module that keeps state for the run registers, as the program starts,
// the routine that puts that state back as it was at start-up;
// reset_all_state runs them all. Tests call it around each test, so that no
// test sees what another left, whichever modules its program links.
#pragma once

#include <cstdint>

namespace platform {

// The layer a module belongs to. Resets run from the highest layer down: a
// module may still need the layers below it to let go of what it holds (a
// file it has open, a memory block).
enum class layer : uint8_t { platform, support, serial, term, host, macros, sysop, door };

using reset_routine = void (*)();

// Returns true, so that a module registers by initialising a constant:
//   [[maybe_unused]] const bool registered = platform::register_reset(...);
bool register_reset(layer owner, reset_routine reset);

void reset_all_state();

}  // namespace platform
