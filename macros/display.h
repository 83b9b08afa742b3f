// Display files: the screens the sysop writes as text files, shown to the
// caller and on the local screen in the best variant for the caller, with
// @X colour codes, macros per line and the caller's page pauses.
#pragma once

#include <string_view>

namespace macros {

enum class display_mode { plain, simple, help, result };

void display_file(std::string_view name, display_mode mode);
void show_file(std::string_view name);
void show_help(std::string_view name);
void show_result_file();
void disp_request(std::string_view name);

}  // namespace macros
