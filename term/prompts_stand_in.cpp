// Stand-in for the prompts module until its own routines land: every routine
// answers with the plainest safe result, so that the layers link.
#include "term/prompts.h"
#include "platform/services.h"

namespace term {

void show_prompt(std::string_view, std::string_view) { }
void get_command(int16_t) { }
void ask(std::string_view, std::string_view) { }
void ask_plain(std::string_view, std::string_view) { }
void ask_none(std::string_view) { }
void wait_enter() { }
void pause_if_shown() { }
void force_more() { }
bool more_prompt() { return false; }

}  // namespace term
