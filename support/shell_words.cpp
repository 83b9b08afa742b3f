/*
 * Turns a value into one word for a POSIX shell: shell_word keeps it bare while each character is
 * on the literal list, and one character outside it sends the whole value through shell_quote.
 */
#include "support/shell_words.h"

namespace support {

namespace {

bool literal_to_the_shell(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '_': case '.': case '/': case ':': case ',': case '+': case '=': case '@': case '%': case '-':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string shell_quote(std::string_view word) {
  std::string quoted = "'";
  for (char c : word) {
    // For example, it's comes out as 'it'\''s'.
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  quoted += '\'';
  return quoted;
}

std::string shell_word(std::string_view value) {
  for (char c : value)
    if (!literal_to_the_shell(c)) return shell_quote(value);
  return std::string(value);
}

}  // namespace support
