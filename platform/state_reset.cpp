#include "platform/state_reset.h"

#include <algorithm>
#include <vector>

namespace platform {

namespace {

struct registered_reset {
  layer owner;
  reset_routine reset;
};

// Built on first use: modules register from their own static initialisers,
// in an order no one controls.
std::vector<registered_reset>& registry() {
  static std::vector<registered_reset> resets;
  return resets;
}

}  // namespace

bool register_reset(layer owner, reset_routine reset) {
  registry().push_back({owner, reset});
  return true;
}

void reset_all_state() {
  std::vector<registered_reset> order = registry();
  std::stable_sort(order.begin(), order.end(),
                   [](const registered_reset& a, const registered_reset& b) { return a.owner > b.owner; });
  for (const registered_reset& r : order) r.reset();
}

}  // namespace platform
