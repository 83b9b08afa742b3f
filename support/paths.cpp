// DOS paths and file-name patterns.
//
// A path splits into its directory (up to and including the last "\" or
// ":"), its name (up to the first "." after that) and its extension. On this
// host "/" separates directories as well: DOS itself takes either, and the
// door's own path (argv[0]) arrives with slashes.
#include <string>

#include "support/strings.h"

namespace support {

namespace {

std::string upper(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Length of the directory part, its last separator included.
std::size_t directory_length(std::string_view path) {
  std::size_t at = path.find_last_of("\\:/");
  return at == std::string_view::npos ? 0 : at + 1;
}

bool at_end_mark(std::string_view name, std::size_t j) { return j >= name.size() || name[j] == ' '; }

bool match_from(std::string_view pattern, std::size_t i, std::string_view name, std::size_t j) {
  while (true) {
    if (i == pattern.size()) return at_end_mark(name, j);
    if (j < name.size() && pattern[i] == name[j]) {
      ++i;
      ++j;
      continue;
    }
    if (at_end_mark(name, j)) return false;
    if (pattern[i] == '?') {
      ++i;
      ++j;
      continue;
    }
    if (pattern[i] != '*') return false;
    // A final "*" takes what remains, at least one character (the name is
    // not at its end here).
    if (i + 1 == pattern.size()) return true;
    for (std::size_t k = j; !at_end_mark(name, k); ++k)
      if (match_from(pattern, i + 1, name, k)) return true;
    return false;
  }
}

}  // namespace

std::string join_path(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (path.empty() || path.back() != '\\') path += '\\';
  path.append(name);
  return upper(path);
}

std::string concat3_upper(std::string_view a, std::string_view b, std::string_view c) {
  std::string joined(a);
  joined.append(b);
  joined.append(c);
  return upper(joined);
}

std::string path_dir(std::string_view path) {
  std::string_view directory = path.substr(0, directory_length(path));
  if (!directory.empty() && (directory.back() == '\\' || directory.back() == '/'))
    directory.remove_suffix(1);
  return std::string(directory);
}

std::string path_stem(std::string_view path) {
  std::string_view rest = path.substr(directory_length(path));
  return std::string(rest.substr(0, rest.find('.')).substr(0, 8));
}

std::string path_base_name(std::string_view path) {
  std::string backslashed(path);
  for (char& c : backslashed)
    if (c == '/') c = '\\';
  uint8_t first = backslashed.empty() ? 0 : static_cast<uint8_t>(backslashed[0]);
  bool looks_like_a_path = backslashed.size() < 3 || backslashed[1] == ':' || first == '\\';
  if (looks_like_a_path && first >= 0x41) return backslashed.substr(directory_length(backslashed));
  return std::string(path);
}

bool wild_match(std::string_view pattern, std::string_view name) {
  if (!pattern.empty() && pattern[0] == '*') {
    if (pattern == "*.*") return true;
    if (pattern == "*.") {
      std::size_t dot = name.find('.');
      return dot == std::string_view::npos || dot + 1 >= 10;
    }
  }
  pattern = pattern.substr(0, 13);
  std::string marked = upper(name.substr(0, 12));
  if (marked.empty() || marked.back() != ' ') marked += ' ';
  return match_from(pattern, 0, marked, 0);
}

}  // namespace support
