// The standard prompts: a command line, "Press (Enter) to continue:" and the
// More prompt that paces long output by line_count.
#pragma once

#include <cstdint>
#include <string_view>

namespace term {

void show_prompt(std::string_view prompt, std::string_view hint);
void get_command(int16_t width);
void ask(std::string_view prompt, std::string_view hint);
void ask_plain(std::string_view prompt, std::string_view hint);
void ask_none(std::string_view prompt);
void wait_enter();
void pause_if_shown();
void force_more();
// True means: stop the listing now.
bool more_prompt();

}  // namespace term
