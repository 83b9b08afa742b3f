// The standard prompts: a command line, "Press (Enter) to continue:" and the
// More prompt that paces long output by line_count.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/counted_str.h"

namespace term {

void show_prompt(std::string_view prompt, std::string_view hint);
// Each prompt returns the command it read (after translation for ask); the
// command also stays on the command line (input.h) for the word routines.
support::counted_str<255> get_command(int16_t width);
support::counted_str<255> ask(std::string_view prompt, std::string_view hint);
support::counted_str<255> ask_plain(std::string_view prompt, std::string_view hint);
support::counted_str<255> ask_none(std::string_view prompt);
void wait_enter();
void pause_if_shown();
void force_more();
// True means: stop the listing now.
bool more_prompt();

}  // namespace term
