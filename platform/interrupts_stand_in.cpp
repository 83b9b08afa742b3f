// Stand-in until the virtual PC's interrupt controller lands: with no
// interrupt source there is nothing to hold off.
#include "platform/interrupts.h"

namespace platform {

void interrupts_off() {}
void interrupts_on() {}

}  // namespace platform
