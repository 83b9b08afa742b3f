/*
 * Keeps the mutable upcall table and its do-nothing defaults.
 */
#include "macros/upcalls.h"

namespace macros {

namespace {

void no_status_line(support::status_mode) {}

constexpr macros_upcalls defaults{no_status_line};

}  // namespace

// Constant-initialized, so callable even during static construction.
macros_upcalls up = defaults;

void reset_upcalls() { up = defaults; }

}  // namespace macros
