// Display files: the screens the sysop writes as text files, shown to the
// caller and on the local screen in the best variant for the caller, with
// @X colour codes, macros per line and the caller's page pauses.
#pragma once

#include <initializer_list>
#include <string_view>

namespace macros {

enum class display_mode { plain, simple, help, result };

void display_file(std::string_view name, display_mode mode);
void show_file(std::string_view name);
void show_help(std::string_view name);
void show_result_file();
// The screen shown when the door logs the caller off for cause (in simple
// mode). The logoff request that stops every other display is why it is
// shown, so it goes on while the caller is on the line; a lost carrier or
// a Ctrl-K still ends it at once.
void show_logoff_screen(std::string_view name);
void disp_request(std::string_view name);
// The files that hold what callers wrote for other callers (the door's
// reports). Whichever way one of them is shown (Display, a welcome that
// names it, a display request), it is shown as caller text: colours and the
// reader's first name only. Replaces the earlier list; empty names are left
// out, and at most four are kept.
void set_caller_written_files(std::initializer_list<std::string_view> names);

}  // namespace macros
