// File copy and move, the security-and-password gate in front of protected
// files, and running an external program with the host files handed over.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/counted_str.h"

namespace host {

bool copy_file(std::string_view source, std::string_view destination);
void move_file(std::string_view source, std::string_view destination);
bool check_password(std::string_view name, int16_t level, std::string_view password,
                    std::string_view denial);
bool check_file_access(std::string_view name, std::string_view list);
// Runs a line of the sysop's own (macros expanded) through the command
// processor, with the host files handed over around it.
void run_program(std::string_view line);
// The same for a line the caller completed: macros are expanded in the
// sysop's part only, and each of the caller's words reaches the program as
// plain text (quoted for the shell), whatever characters it holds.
void run_program(std::string_view sysop_line, std::string_view caller_words);

}  // namespace host
