// Making a sequence atomic with respect to the serial interrupt handler.
// The virtual PC delivers its interrupts synchronously at interrupt points,
// so these are what a DOS program's CLI and STI are: interrupts_on is also
// an interrupt point.
#pragma once

namespace platform {

void interrupts_off();
void interrupts_on();

}  // namespace platform
