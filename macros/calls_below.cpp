/*
 * Keeps the real routines in a constant and the table in use as a copy, so a reset undoes every
 * replacement.
 */
#include "macros/calls_below.h"

#include "host/exit_log.h"
#include "host/file_services.h"
#include "term/input.h"
#include "term/output.h"
#include "term/prompts.h"

namespace macros {

namespace {

// Order must match the struct: out_raw and out_line could be swapped without a compile error.
const calls_below real_calls{
    term::out_raw,     term::out_newline, term::out_text_mac,   term::out_line,
    term::out_default_color, term::beep,  term::more_prompt,    term::wait_enter,
    term::ask_none,    term::force_more,  term::next_word,      term::push_back_word,
    term::take_word,   host::log_event,   host::check_file_access,
    host::run_program,
};

}  // namespace

calls_below below = real_calls;

void reset_calls_below() { below = real_calls; }

}  // namespace macros
