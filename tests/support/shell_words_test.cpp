/*
 * Checks the quoting of words for a shell command line, first against fixed expected texts and
 * then by letting the real shell print the words back.
 */
#include "support/shell_words.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// A single quote cannot be escaped inside single quotes, so O'BRIEN closes them, adds \' and opens
// them again.
TEST(ShellWords, PlainValuesStandAndOthersAreQuoted) {
  struct { const char* value; const char* word; } cases[] = {
      {"20", "20"},
      {"C:/DOORS/X.ZIP", "C:/DOORS/X.ZIP"},
      {"05-26-92", "05-26-92"},
      {"", ""},
      {"JOHN DOE", "'JOHN DOE'"},
      {"C:\\PCB", "'C:\\PCB'"},
      {"X;TOUCH F", "'X;TOUCH F'"},
      {"O'BRIEN", "'O'\\''BRIEN'"},
      {"$(TOUCH F)", "'$(TOUCH F)'"},
  };
  for (const auto& c : cases) EXPECT_EQ(support::shell_word(c.value), c.word) << c.value;
  // shell_word leaves an empty value empty, while shell_quote makes it a word of its own.
  EXPECT_EQ(support::shell_quote(""), "''");
}

// What the shell reads back from a quoted word is the word itself.
TEST(ShellWords, TheShellReadsTheWordBackExactly) {
  for (std::string word : {"a b", "x;y", "it's", "$(id)", "`id`", "\\", "'", "\"", "*?[]~#&|<>"}) {
    // The format has no line end, so the output must equal the word byte for byte.
    std::string command = "printf '%s' " + support::shell_quote(word);
    FILE* shell = ::popen(command.c_str(), "r");
    ASSERT_NE(shell, nullptr);
    char buffer[256] = {};
    std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, shell);
    ::pclose(shell);
    EXPECT_EQ(std::string(buffer, n), word);
  }
}

}  // namespace
