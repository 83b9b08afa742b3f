// A board laid out in a directory: by default a fresh temporary directory
// that is removed when the test ends, and kept (its path printed) when the
// test failed, so what the door left can be looked at.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testhost {

// A DOS text file as lines. Every line of a well-formed file ends with CR LF
// (the caller log, the reports); `well_formed` is false when a line ends
// otherwise or the last one has no line end at all, and that line is still
// given (without whatever line end it had).
struct text_lines {
  std::vector<std::string> lines;
  bool well_formed = true;
};

class board {
 public:
  // A fresh directory under $TMPDIR (or /tmp).
  board();
  // An existing directory, used in place and never removed.
  static board at(std::string dir);
  board(board&&) noexcept;
  board& operator=(board&&) = delete;
  board(const board&) = delete;
  ~board();

  // Host path of the board directory, without a trailing slash.
  const std::string& dir() const { return dir_; }
  // Host path of a name inside the board ("GEN/WELCOME", '/' separated).
  std::string path(std::string_view name) const;

  // Writes the bytes (creating directories on the way); records a test
  // failure and returns false when it cannot.
  bool write(std::string_view name, std::string_view bytes) const;
  bool make_dir(std::string_view name) const;
  bool remove(std::string_view name) const;

  // Readers of what the door leaves.
  std::optional<std::string> read(std::string_view name) const;
  // A DOS text file (the caller log, a report) as lines; see text_lines.
  std::optional<text_lines> read_lines(std::string_view name) const;
  bool exists(std::string_view name) const;
  // Names in the board directory (or a directory inside it), sorted;
  // directories end with '/'.
  std::vector<std::string> list(std::string_view subdir = "") const;

  // Keeps the directory even when the test passes.
  void keep() { keep_ = true; }

 private:
  explicit board(std::string dir, bool owned);
  std::string dir_;
  bool owned_ = false;
  bool keep_ = false;
};

// Any file's bytes; nothing when the file does not exist or cannot be read.
std::optional<std::string> read_file(const std::string& path);
bool write_file(const std::string& path, std::string_view bytes);
// Sorted names in a directory (directories end with '/'); empty when the
// directory cannot be read.
std::vector<std::string> list_dir(const std::string& path);

// Splits the bytes of a DOS text file into lines (see text_lines).
text_lines split_dos_lines(std::string_view bytes);

}  // namespace testhost
