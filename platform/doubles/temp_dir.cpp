/*
 * Gives a test a private directory on disk and a way to make it the current one. The constructor
 * creates a uniquely named directory and stores its resolved path, which the helpers prefix to
 * their relative names; the destructor deletes the tree. The directory guard should end before the
 * directory it entered is removed, so that the process is not left in a deleted one.
 */
#include "platform/doubles/temp_dir.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace platform {

namespace {

// A nonzero result from remove() makes nftw() stop the walk.
int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

}  // namespace

temp_dir::temp_dir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/tarvik-XXXXXX";
  // mkdtemp() overwrites the X characters in place, so it needs a writable, null-terminated
  // buffer.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (::mkdtemp(name.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  // Without symbolic links (TMPDIR may hold one), as the file system shows
  // the drives and the current directory.
  char* real = ::realpath(name.data(), nullptr);
  path_ = real ? real : name.data();
  std::free(real);
}

// FTW_DEPTH visits contents before their directory, which must be empty to be removed; FTW_PHYS
// removes links themselves without following them.
temp_dir::~temp_dir() { ::nftw(path_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS); }

std::string temp_dir::operator/(std::string_view relative) const {
  return path_ + "/" + std::string(relative);
}

void temp_dir::make_dir(std::string_view relative) const {
  std::string full = *this / relative;
  // Creates each level in turn: "a/b" makes a, then a/b. Results of mkdir() are ignored, so levels
  // that already exist do no harm.
  for (std::size_t i = path_.size() + 1; i <= full.size(); ++i)
    if (i == full.size() || full[i] == '/') ::mkdir(full.substr(0, i).c_str(), 0777);
}

void temp_dir::write(std::string_view relative, std::string_view bytes) const {
  auto slash = relative.find_last_of('/');
  if (slash != std::string_view::npos) make_dir(relative.substr(0, slash));
  std::ofstream out(*this / relative, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A missing file reads as empty, like an empty one; exists() tells them apart.
std::string temp_dir::read(std::string_view relative) const {
  std::ifstream in(*this / relative, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool temp_dir::exists(std::string_view relative) const {
  struct stat st;
  // lstat() does not follow links, so a dangling link exists.
  return ::lstat((*this / relative).c_str(), &st) == 0;
}

scoped_cwd::scoped_cwd(const std::string& dir) {
  char buffer[4096];
  if (::getcwd(buffer, sizeof buffer)) saved_ = buffer;
  if (::chdir(dir.c_str()) != 0) std::perror("chdir");
}

scoped_cwd::~scoped_cwd() {
  // An empty saved_ means getcwd() failed, and there is nowhere to return to.
  if (!saved_.empty() && ::chdir(saved_.c_str()) != 0) std::perror("chdir");
}

}  // namespace platform
