/*
 * Backs a test's board with a real host directory and gives plain file access to it. The default
 * constructor makes and owns a temporary directory, while board::at borrows one by path; only an
 * owned directory is ever removed, by the destructor. The member functions turn a name into a host
 * path through path() and hand the work to the free functions below. Failures to create or write
 * are recorded as test failures, whereas the readers report a missing file through an empty
 * result.
 */
#include "tests/testhost/board.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testhost {

namespace {

// Creates each missing directory along the path, outermost first. For "/tmp/a/b" it tries "/tmp",
// "/tmp/a" and "/tmp/a/b"; the empty part before the leading slash is skipped, and EEXIST counts
// as success so that existing parents do no harm.
bool make_dirs(const std::string& path) {
  std::string part;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      if (!part.empty() && ::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    if (i < path.size()) part += path[i];
  }
  return true;
}

// Returning 0 keeps nftw walking, so one entry that cannot be removed does not stop the rest from
// going.
int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
  ::remove(path);
  return 0;
}

}  // namespace

board::board() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quillet-board-XXXXXX";
  // mkdtemp fills in the X characters in place, so afterwards pattern holds the real directory
  // name. On failure dir_ stays empty and owned_ false, which leaves the destructor nothing to
  // remove.
  if (::mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a board directory from " << pattern << ": " << std::strerror(errno);
    return;
  }
  dir_ = pattern;
  owned_ = true;
}

board::board(std::string dir, bool owned) : dir_(std::move(dir)), owned_(owned) {
  while (dir_.size() > 1 && dir_.back() == '/') dir_.pop_back();
}

board board::at(std::string dir) {
  if (!make_dirs(dir)) ADD_FAILURE() << "cannot make the board directory " << dir;
  return board(std::move(dir), false);
}

board::board(board&& other) noexcept
    : dir_(std::move(other.dir_)), owned_(other.owned_), keep_(other.keep_) {
  // Ownership passes to the new object; otherwise the source's destructor would delete the
  // directory still in use here.
  other.owned_ = false;
}

board::~board() {
  if (!owned_ || dir_.empty()) return;
  // Looks at the failures of the running test so far, so a board destroyed before a later failure
  // is still removed. The removal walk is depth first because a directory must be empty before it
  // can go, and it does not follow symbolic links.
  const bool failed = ::testing::Test::HasFailure();
  const char* keep_all = std::getenv("TESTHOST_KEEP_BOARDS");
  if (keep_ || failed || (keep_all && *keep_all)) {
    std::fprintf(stderr, "[ testhost ] board kept for inspection: %s\n", dir_.c_str());
    return;
  }
  ::nftw(dir_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string board::path(std::string_view name) const {
  if (name.empty()) return dir_;
  return dir_ + "/" + std::string(name);
}

bool board::write(std::string_view name, std::string_view bytes) const {
  const std::string full = path(name);
  const auto slash = full.rfind('/');
  // For "GEN/WELCOME" this makes the GEN directory inside the board before the file is opened.
  if (slash != std::string::npos && !make_dirs(full.substr(0, slash))) {
    ADD_FAILURE() << "cannot make the directory for " << full;
    return false;
  }
  if (!write_file(full, bytes)) {
    ADD_FAILURE() << "cannot write " << full << ": " << std::strerror(errno);
    return false;
  }
  return true;
}

bool board::make_dir(std::string_view name) const {
  if (!make_dirs(path(name))) {
    ADD_FAILURE() << "cannot make the directory " << path(name);
    return false;
  }
  return true;
}

bool board::remove(std::string_view name) const { return ::remove(path(name).c_str()) == 0; }

std::optional<std::string> board::read(std::string_view name) const { return read_file(path(name)); }

std::optional<text_lines> board::read_lines(std::string_view name) const {
  const auto bytes = read(name);
  if (!bytes) return std::nullopt;
  return split_dos_lines(*bytes);
}

// lstat does not follow links, so a symbolic link whose target is gone still counts as existing.
bool board::exists(std::string_view name) const {
  struct stat st;
  return ::lstat(path(name).c_str(), &st) == 0;
}

std::vector<std::string> board::list(std::string_view subdir) const { return list_dir(path(subdir)); }

std::optional<std::string> read_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A read interrupted by a signal is repeated; any other error drops the bytes gathered so far,
    // so a caller never gets part of a file.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

bool write_file(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      return false;
    }
    // write may take fewer bytes than offered, so the loop goes on with the remainder.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  // Some write errors surface only at close, so its result decides success too.
  return ::close(fd) == 0;
}

std::vector<std::string> list_dir(const std::string& path) {
  std::vector<std::string> names;
  DIR* d = ::opendir(path.c_str());
  if (!d) return names;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    const bool is_dir = ::stat((path + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    names.push_back(is_dir ? name + "/" : name);
  }
  ::closedir(d);
  // The sort is by byte value with the '/' already added, so "GEN.TXT" comes before "GEN/".
  std::sort(names.begin(), names.end());
  return names;
}

text_lines split_dos_lines(std::string_view bytes) {
  text_lines out;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t lf = bytes.find('\n', start);
    if (lf == std::string_view::npos) {
      out.lines.emplace_back(bytes.substr(start));
      out.well_formed = false;
      break;
    }
    std::string_view line = bytes.substr(start, lf - start);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    } else {
      out.well_formed = false;
    }
    // At most one carriage return was stripped above, so one still in the line is stray: "a\r\r\n"
    // gives the line "a\r" and marks the text as not well formed.
    if (line.find('\r') != std::string_view::npos) out.well_formed = false;
    out.lines.emplace_back(line);
    start = lf + 1;
  }
  return out;
}

}  // namespace testhost
