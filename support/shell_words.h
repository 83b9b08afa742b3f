// Words for a POSIX shell's command line. Text that reaches a command line
// from outside the sysop's configuration (what a caller typed, what a
// caller's record holds) must stay plain text to the shell.
#pragma once

#include <string>
#include <string_view>

namespace support {

// The word in single quotes, inside which nothing is special; a single
// quote itself closes the quotes, comes escaped, and opens them again.
std::string shell_quote(std::string_view word);
// The value as it stands when every character is one the shell takes
// literally (letters, digits, and _ . / : , + = @ % -), otherwise quoted;
// an empty value stays empty.
std::string shell_word(std::string_view value);

}  // namespace support
