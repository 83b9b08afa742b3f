// Macro substitution: the vocabulary of all output. Every text sent with
// expansion, every caller-log line, every display-file line and every
// program command line passes through expand_macros.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/counted_str.h"
#include "support/macro_params.h"

namespace macros {

inline constexpr int macro_count = 71;

// The parameter slots live with the runtime support, where every layer can
// fill them.
using support::macro_params;
using support::params;

// The macro names, index 0 to 70, in their processing order.
extern const std::string_view macro_table[macro_count];

void expand_macros(support::counted_ref text);
// Expands a text that callers wrote for other callers to read (a
// last-caller report): only the colour macros, "@X" codes and the first-name
// macros, which the reports' templates use. Every other name is shown as
// written, so that a message cannot show the reader the board's paths,
// files or anyone's data, nor clear, pause or hold the reader's screen.
void expand_caller_text(support::counted_ref text);
// Expands the macros of a command line to be run by a POSIX shell: each
// macro's value is expanded on its own, as expand_macros would, and goes
// into the line as one shell word, never scanned again, so that a value
// holding the caller's text (a name, a city) cannot change the command.
void expand_command_macros(support::counted_ref text);

}  // namespace macros
