// The sysop's command translation table: a word typed at a prompt becomes
// another text, a display request or a program run.
#pragma once

#include <string_view>

namespace macros {

void translate(std::string_view table_name);

}  // namespace macros
