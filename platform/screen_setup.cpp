// The PC screen's size and mode from the settings, and its dump at exit.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/local_console.h"
#include "platform/services.h"

namespace platform {

namespace {

// The dump's file names, kept where an exit hook on a fatal signal can
// reach them without allocating.
struct dump_setting {
  bool wanted = false;
  // The exit hook list accepts duplicates, so this flag keeps a second configuration from adding
  // the hook again.
  bool hook_added = false;
  char path[4096] = {};
};
dump_setting dump;

// Looks at the setting when it runs, since a hook once added stays in the list even if a later
// configuration wants no dump.
void dump_at_exit() {
  if (dump.wanted) write_screen_dump(pc_screen(), dump.path);
}

// A write may take only part of the bytes, so it goes on from where the last one stopped; an
// interrupted write is tried again, and one that takes nothing counts as a failure.
bool write_all(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Sets rows only on success, so the caller's default survives a bad setting. "43" gives 4, then 4
// * 10 + 3 = 43; the limit of two characters also rules out overflow.
bool parse_rows(const std::string& text, int& rows) {
  if (text.empty() || text.size() > 2) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < min_screen_rows || value > max_screen_rows) return false;
  rows = value;
  return true;
}

}  // namespace

// Writes the characters as raw bytes to path and the attributes to path.attr, a line per row; the
// cell at column c has its two hex digits at 2 * c. Uses only stack buffers, as it may run on a
// fatal signal.
bool write_screen_dump(const text_screen& screen, const char* path) {
  constexpr char hex[] = "0123456789ABCDEF";
  char attr_path[sizeof dump.path + 8];
  // A length equal to the buffer size means no terminator was found within it.
  std::size_t length = strnlen(path, sizeof dump.path);
  if (length == 0 || length >= sizeof dump.path) return false;
  std::memcpy(attr_path, path, length);
  // Six bytes: the suffix and its terminating null.
  std::memcpy(attr_path + length, ".attr", 6);

  int text_fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int attr_fd = open(attr_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  bool ok = text_fd >= 0 && attr_fd >= 0;
  for (int row = 0; ok && row < screen.rows(); ++row) {
    char text[screen_columns + 1];
    char attrs[2 * screen_columns + 1];
    const screen_cell* cells = screen.row_cells(row);
    for (int c = 0; c < screen_columns; ++c) {
      text[c] = static_cast<char>(cells[c].ch);
      // High four bits first: attribute 0x1F is written as "1F".
      attrs[2 * c] = hex[cells[c].attr >> 4];
      attrs[2 * c + 1] = hex[cells[c].attr & 15];
    }
    text[screen_columns] = '\n';
    attrs[2 * screen_columns] = '\n';
    ok = write_all(text_fd, text, sizeof text) && write_all(attr_fd, attrs, sizeof attrs);
  }
  // Each descriptor is closed even after a failure, and a failing close makes the dump fail too.
  if (text_fd >= 0 && close(text_fd) != 0) ok = false;
  if (attr_fd >= 0 && close(attr_fd) != 0) ok = false;
  return ok;
}

void configure_pc_screen(environment& env) {
  int rows = min_screen_rows;
  std::string rows_setting = env.get("TARVIK_SCREEN_ROWS");
  if (!rows_setting.empty() && !parse_rows(rows_setting, rows))
    std::fprintf(stderr, "TARVIK_SCREEN_ROWS=%s is not a number of rows from 25 to 50; the screen has 25\n",
                 rows_setting.c_str());

  bool monochrome = false;
  std::string mode = env.get("TARVIK_SCREEN_MODE");
  if (mode == "mono") {
    monochrome = true;
  } else if (!mode.empty() && mode != "color") {
    std::fprintf(stderr, "TARVIK_SCREEN_MODE=%s is not color or mono; the screen is in colour\n",
                 mode.c_str());
  }
  pc_screen().reset(rows, monochrome);

  std::string dump_path = env.get("TARVIK_SCREEN_DUMP");
  // Cleared first, so that each early return below leaves the dump off.
  dump.wanted = false;
  if (dump_path.empty()) return;
  // The door changes its current directory on the way; the dump goes where
  // the setting meant when the door started.
  if (dump_path.front() != '/') {
    char cwd[sizeof dump.path];
    if (getcwd(cwd, sizeof cwd)) dump_path = std::string(cwd) + "/" + dump_path;
  }
  if (dump_path.size() >= sizeof dump.path) {
    std::fprintf(stderr, "TARVIK_SCREEN_DUMP is longer than a path can be; no screen dump\n");
    return;
  }
  std::memcpy(dump.path, dump_path.c_str(), dump_path.size() + 1);
  // Set only once the path is complete, because the hook reads the path whenever this is true.
  dump.wanted = true;
  if (!dump.hook_added) {
    dump.hook_added = true;
    add_exit_hook(dump_at_exit);
  }
}

}  // namespace platform
