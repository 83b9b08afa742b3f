// The macro layer's fuzz targets run it over the real terminal and host
// layers; the caller is played through the terminal's hook table: the keys
// a target gives typed at the prompts, then Enter at every other, as an
// input file would type it, and a caller who keeps being asked leaves after
// a while, as a real one would. Nothing reaches a screen: the local display
// is off and the caller is at the console.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "macros/macros.h"
#include "support/run_state.h"
#include "term/hooks.h"

namespace fuzz_hooks {

inline std::string typed;
inline std::size_t next_key = 0;
// The Enters after the typed keys; the caller leaves after fifty.
inline int prompts = 0;

inline bool caller_types(uint8_t& key) {
  if (next_key < typed.size()) {
    key = static_cast<uint8_t>(typed[next_key++]);
    return true;
  }
  if (++prompts > 50) support::run.logoff_requested = true;
  key = '\r';
  return true;
}

// After the state is reset: a caller who types `keys` first.
inline void install(std::string keys = {}) {
  typed = std::move(keys);
  next_key = 0;
  prompts = 0;
  term::install_hooks({
      .expand_macros = macros::expand_macros,
      .redirected_key = caller_types,
  });
}

}  // namespace fuzz_hooks
