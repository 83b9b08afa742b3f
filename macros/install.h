// Installs this layer's routines into the upcall tables of the layers below
// it; the program does this once at start-up, in order from the bottom.
#pragma once

namespace macros {

void install_upcalls();

}  // namespace macros
