// The macro layer's fuzz targets run it over the real terminal and host
// layers; the caller is played through the terminal's hook table: Enter at
// every prompt, as an input file would type it, and a caller who keeps
// being asked leaves after a while, as a real one would. Nothing reaches a
// screen: the local display is off and the caller is at the console.
#pragma once

#include "macros/macros.h"
#include "support/run_state.h"
#include "term/hooks.h"

namespace fuzz_hooks {

inline int prompts = 0;

inline bool caller_presses_enter(uint8_t& key) {
  if (++prompts > 50) support::run.logoff_requested = true;
  key = '\r';
  return true;
}

inline void install() {
  term::install_hooks({
      .expand_macros = macros::expand_macros,
      .redirected_key = caller_presses_enter,
  });
}

}  // namespace fuzz_hooks
