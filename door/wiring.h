// The composition root: every layer's hook table filled, in one place, with
// the routines of the layers above it.
#pragma once

namespace door {

// Installs the tables bottom first; the program does this once, before the
// framework's modules initialise.
void wire_layers();

}  // namespace door
