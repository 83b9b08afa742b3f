// Stand-in for the translate module until its own routines land: every routine
// answers with the plainest safe result, so that the layers link.
#include "macros/translate.h"
#include "platform/services.h"

namespace macros {

void translate(std::string_view) { }

}  // namespace macros
