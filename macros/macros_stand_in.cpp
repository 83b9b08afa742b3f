// Stand-in for the macros module until its own routines land: every routine
// answers with the plainest safe result, so that the layers link.
#include "macros/macros.h"
#include "platform/services.h"

namespace macros {

const std::string_view macro_table[macro_count] = {};

void reset_params() { params = macro_params{}; }
void expand_macros(support::counted_ref) { }

}  // namespace macros
