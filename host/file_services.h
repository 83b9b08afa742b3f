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
support::counted_str<65> read_list_field(uint8_t max);
void run_program(std::string_view line);
// Runs a program line of the sysop's ("EXEC-" of the translation table) with
// the words a caller typed after the command word. Only sysop_line has its
// macros expanded. caller_words ("<", ">" and "|" already taken out) is split
// at blanks, and each word reaches the program as one plain argument: it is
// quoted for the POSIX shell (in single quotes, an embedded single quote
// closed, escaped and reopened: ' becomes '\''), so that ";", "&", "|",
// "$(...)", backquotes and quotes typed by a caller never change what the
// command does. Otherwise as run_program(line).
void run_program(std::string_view sysop_line, std::string_view caller_words);

}  // namespace host
