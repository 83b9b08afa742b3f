// DOS names on a POSIX file system.
//
// The door was written for a case-blind file system with drive letters and
// sharing modes; the host has none of these. Names are mapped component by
// component (matching case where the exact name is missing), drives come
// from TARVIK_DRIVE_X, and sharing rests on flock(): a writer holds an
// exclusive lock and a reader a shared one from open to close, so nodes
// that write one file at once lose nothing and a reader never sees half a
// report. Locks belong to the open file, so two opens in one process
// conflict as two nodes would. Directories read for case matching are kept
// (dir_name_cache.h) and forgotten when the door changes them.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/dir_name_cache.h"
#include "platform/posix.h"

namespace platform {

namespace {

// 0-4 are DOS's standard devices; a program's own files start at 5. A DOS
// process can have at most 255 handles.
constexpr int first_handle = 5;
constexpr int last_handle = 254;

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool has_wildcard(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

// DOS * and ? against a host name, ignoring case; "*.*" is every name, as
// DOS users mean it.
bool wild_match(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") return true;
  std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || ascii_upper(pattern[p]) == ascii_upper(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string join(const std::string& dir, std::string_view name) {
  std::string path = dir;
  if (path.empty() || path.back() != '/') path += '/';
  path.append(name);
  return path;
}

std::string parent_of(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool is_directory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string host_cwd() {
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return ".";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

// A drive's directory as an absolute path without symbolic links, so that it
// compares with getcwd() when the current directory is put in DOS form.
std::string drive_directory(const std::string& setting, const std::string& start_dir) {
  std::string path = setting.front() == '/' ? setting : join(start_dir, setting);
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    path = real;
    std::free(real);
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool lies_under(const std::string& path, const std::string& dir) {
  if (dir == "/") return true;
  return path.compare(0, dir.size(), dir) == 0 && (path.size() == dir.size() || path[dir.size()] == '/');
}

dos_result failed(uint16_t error) { return {-1, error}; }

// A failed call on a name. A missing entry is a missing file when its
// directory is there, else a missing directory on the way.
uint16_t name_error(int err, const std::string& path) {
  switch (err) {
    case ENOENT:
      return is_directory(parent_of(path)) ? dos_file_not_found : dos_path_not_found;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return dos_path_not_found;
    case EMFILE:
    case ENFILE:
      return dos_too_many_open_files;
    default:
      // Permissions, read-only media, busy files, directories opened as
      // files, a full directory: DOS says access denied to all of them.
      return dos_access_denied;
  }
}

// A failed call on an open handle (the handle itself is known to be good).
uint16_t handle_error(int err) { return err == EINVAL ? dos_invalid_function : dos_access_denied; }

class posix_file_system final : public file_system {
 public:
  posix_file_system(environment& env, posix_file_options options) : options_(options) {
    std::string start_dir = host_cwd();
    for (int d = 0; d < 26; ++d) {
      std::string setting = env.get(std::string("TARVIK_DRIVE_") + static_cast<char>('A' + d));
      if (setting.empty() && d == 'C' - 'A') setting = start_dir;
      if (!setting.empty()) drives_[d] = drive_directory(setting, start_dir);
    }
  }

  ~posix_file_system() override {
    for (int fd : fds_)
      if (fd >= 0) ::close(fd);
  }

  dos_result open(std::string_view dos_name, open_access access) override {
    std::string path;
    if (uint16_t error = resolve(dos_name, path)) return failed(error);
    int flags = access == open_access::read ? O_RDONLY : access == open_access::write ? O_WRONLY : O_RDWR;
    int fd = open_fd(path, flags);
    if (fd < 0) return failed(name_error(errno, path));
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd);
      return failed(dos_access_denied);
    }
    return adopt(fd, access == open_access::read ? LOCK_SH : LOCK_EX);
  }

  dos_result create(std::string_view dos_name) override {
    std::string path;
    if (uint16_t error = resolve(dos_name, path)) return failed(error);
    // Not O_TRUNC: a reader still holding the old contents must not see
    // them vanish, so the file is emptied only once the lock is ours.
    int fd = open_fd(path, O_RDWR | O_CREAT);
    if (fd < 0) return failed(name_error(errno, path));
    names_.forget(parent_of(path));
    dos_result r = adopt(fd, LOCK_EX);
    if (!r.ok()) return r;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) {
      close(static_cast<int16_t>(r.value));
      return failed(dos_access_denied);
    }
    return r;
  }

  dos_result create_new(std::string_view dos_name) override {
    std::string path;
    if (uint16_t error = resolve(dos_name, path)) return failed(error);
    int fd = open_fd(path, O_RDWR | O_CREAT | O_EXCL);
    if (fd < 0) return failed(errno == EEXIST ? uint16_t{dos_file_exists} : name_error(errno, path));
    names_.forget(parent_of(path));
    return adopt(fd, LOCK_EX);
  }

  dos_result read(int16_t handle, void* buffer, uint16_t count) override {
    int fd = fd_of(handle);
    if (fd < 0) return failed(dos_invalid_handle);
    ssize_t n;
    do n = ::read(fd, buffer, count);
    while (n < 0 && errno == EINTR);
    if (n < 0) return failed(handle_error(errno));
    return {static_cast<int32_t>(n), dos_ok};
  }

  dos_result write(int16_t handle, const void* buffer, uint16_t count) override {
    int fd = fd_of(handle);
    if (fd < 0) return failed(dos_invalid_handle);
    const char* bytes = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
      ssize_t n = ::write(fd, bytes + done, count - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      // Out of space, or the file-size limit: DOS writes what fits and
      // says nothing; the caller sees the short count.
      if (n == 0 || errno == ENOSPC || errno == EFBIG || errno == EDQUOT || done > 0) break;
      return failed(handle_error(errno));
    }
    return {static_cast<int32_t>(done), dos_ok};
  }

  dos_result seek(int16_t handle, int32_t offset, seek_from method) override {
    int fd = fd_of(handle);
    if (fd < 0) return failed(dos_invalid_handle);
    int whence = method == seek_from::start ? SEEK_SET : method == seek_from::current ? SEEK_CUR : SEEK_END;
    off_t position = ::lseek(fd, offset, whence);
    if (position < 0) return failed(handle_error(errno));
    if (position > INT32_MAX) return failed(dos_invalid_function);
    return {static_cast<int32_t>(position), dos_ok};
  }

  dos_result close(int16_t handle) override {
    int fd = fd_of(handle);
    if (fd < 0) return failed(dos_invalid_handle);
    fds_[handle - first_handle] = -1;
    // Unlocked explicitly: a copy of the descriptor in a child that has not
    // exec'd yet must not keep other nodes out.
    ::flock(fd, LOCK_UN);
    if (::close(fd) != 0 && errno != EINTR) return failed(dos_access_denied);
    return {0, dos_ok};
  }

  dos_result remove(std::string_view dos_name) override {
    std::string path;
    if (uint16_t error = resolve(dos_name, path)) return failed(error);
    if (is_directory(path)) return failed(dos_access_denied);
    if (::unlink(path.c_str()) != 0) return failed(name_error(errno, path));
    names_.forget(parent_of(path));
    return {0, dos_ok};
  }

  dos_result rename(std::string_view from, std::string_view to) override {
    std::string source, target;
    if (uint16_t error = resolve(from, source)) return failed(error);
    if (uint16_t error = resolve(to, target)) return failed(error);
    if (rename_no_replace(source, target) == 0) {
      names_.forget(parent_of(source));
      names_.forget(parent_of(target));
      return {0, dos_ok};
    }
    switch (errno) {
      case EXDEV:
        return failed(dos_not_same_device);
      case EEXIST:
      case ENOTEMPTY:
        return failed(dos_access_denied);
      case ENOENT:
        return exists(source) ? failed(dos_path_not_found) : failed(name_error(ENOENT, source));
      default:
        return failed(name_error(errno, source));
    }
  }

  bool find_first(std::string_view dos_name, uint8_t attribute_mask) override {
    // A search for the volume label alone: the host has none.
    if (attribute_mask == attr_volume) return false;
    std::string path;
    if (resolve(dos_name, path)) return false;
    bool directories = (attribute_mask & attr_directory) != 0;
    std::string last = path.substr(path.find_last_of('/') + 1);
    if (!has_wildcard(last)) {
      struct stat st;
      if (::stat(path.c_str(), &st) != 0) return false;
      return directories || !S_ISDIR(st.st_mode);
    }
    std::string dir = parent_of(path);
    DIR* d = ::opendir(dir.c_str());
    if (!d) return false;
    bool found = false;
    while (dirent* e = ::readdir(d)) {
      std::string_view name = e->d_name;
      if (name == "." || name == ".." || !wild_match(last, name)) continue;
      if (directories || !is_directory(join(dir, name))) {
        found = true;
        break;
      }
    }
    ::closedir(d);
    return found;
  }

  dos_result change_dir(std::string_view dos_name) override {
    std::string path;
    if (uint16_t error = resolve(dos_name, path)) return failed(error);
    if (::chdir(path.c_str()) != 0)
      return failed(errno == EACCES || errno == EPERM ? dos_access_denied : dos_path_not_found);
    return {0, dos_ok};
  }

  std::string current_dir() override {
    std::string cwd = host_cwd();
    int d = drive_holding(cwd);
    if (d < 0) return cwd;
    std::string dos = std::string(1, static_cast<char>('A' + d)) + ":\\";
    std::string rest = cwd.substr(drives_[d] == "/" ? 1 : drives_[d].size());
    if (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
    for (char& c : rest)
      if (c == '/') c = '\\';
    return dos + rest;
  }

  std::string host_path(std::string_view dos_name) override {
    std::string path;
    if (resolve(dos_name, path)) return {};
    return path;
  }

 private:
  // The drive whose directory holds the host directory most closely (C: on
  // a tie), or -1 when none does.
  int drive_holding(const std::string& dir) const {
    int best = -1;
    for (int d = 0; d < 26; ++d) {
      if (drives_[d].empty() || !lies_under(dir, drives_[d])) continue;
      if (best < 0 || drives_[d].size() > drives_[best].size() ||
          (drives_[d].size() == drives_[best].size() && d == 'C' - 'A'))
        best = d;
    }
    return best;
  }

  int current_drive(const std::string& cwd) const {
    int d = drive_holding(cwd);
    return d < 0 ? 'C' - 'A' : d;
  }

  // Turns a DOS name into a host path; 0, or dos_path_not_found for a drive
  // letter with no directory behind it.
  uint16_t resolve(std::string_view name, std::string& path) {
    // DOS takes a name up to its NUL; so does the host.
    name = name.substr(0, name.find('\0'));
    std::string cwd = host_cwd();
    std::string base;
    if (name.size() >= 2 && name[1] == ':' && ascii_upper(name[0]) >= 'A' && ascii_upper(name[0]) <= 'Z') {
      int d = ascii_upper(name[0]) - 'A';
      if (drives_[d].empty()) return dos_path_not_found;
      name.remove_prefix(2);
      // "X:NAME" is relative to the current directory when that lies on X:.
      bool rooted = !name.empty() && is_separator(name.front());
      base = rooted || drive_holding(cwd) != d ? drives_[d] : cwd;
    } else if (!name.empty() && name.front() == '/') {
      base = "/";
    } else if (!name.empty() && name.front() == '\\') {
      base = drives_[current_drive(cwd)];
    } else {
      base = cwd;
    }
    path = match_components(base, name);
    return 0;
  }

  // Every component that does not exist exactly takes the entry of its
  // directory that matches it ignoring case; one that matches nothing is
  // kept as given, so a new file gets the name the door gave it.
  std::string match_components(const std::string& base, std::string_view rest) {
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    while (i < rest.size()) {
      std::size_t j = i;
      while (j < rest.size() && !is_separator(rest[j])) ++j;
      if (j > i && rest.substr(i, j - i) != ".") parts.push_back(rest.substr(i, j - i));
      i = j + 1;
    }
    std::string literal = base;
    for (auto part : parts) literal = join(literal, part);
    if (exists(literal)) return literal;

    std::string path = base;
    bool missing = false;
    bool all_exact = true;
    for (std::size_t k = 0; k < parts.size(); ++k) {
      std::string_view part = parts[k];
      if (!missing) {
        std::string exact = join(path, part);
        // The whole name as given is known to be missing.
        bool is_literal = all_exact && k + 1 == parts.size();
        if (!is_literal && exists(exact)) {
          path = std::move(exact);
          continue;
        }
        all_exact = false;
        std::string match = names_.entry_ignoring_case(path, part);
        if (!match.empty()) {
          path = join(path, match);
          continue;
        }
        missing = true;
      }
      path = join(path, part);
    }
    return path;
  }

  static int open_fd(const std::string& path, int flags) {
    int fd;
    // Close-on-exec: a program the door runs must not inherit (and keep
    // locked) the door's files.
    do fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666);
    while (fd < 0 && errno == EINTR);
    return fd;
  }

  // Takes the lock and a DOS handle for a freshly opened descriptor; on
  // failure the descriptor is closed.
  dos_result adopt(int fd, int lock) {
    int slot = free_slot();
    if (slot < 0) {
      ::close(fd);
      return failed(dos_too_many_open_files);
    }
    if (!take_lock(fd, lock)) {
      ::close(fd);
      return failed(dos_sharing_violation);
    }
    fds_[slot] = fd;
    return {slot + first_handle, dos_ok};
  }

  // Waits a bounded real time for the lock, polling with short sleeps; a
  // node holding a file longer than that is as good as a sharing conflict.
  bool take_lock(int fd, int lock) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.lock_wait_ms);
    for (;;) {
      if (::flock(fd, lock | LOCK_NB) == 0) return true;
      if (errno == EINTR) continue;
      // A file system without locks: the file is shared unlocked rather
      // than refused.
      if (errno != EWOULDBLOCK) return true;
      auto now = std::chrono::steady_clock::now();
      if (now >= deadline) return false;
      auto step = std::chrono::milliseconds(options_.lock_poll_ms ? options_.lock_poll_ms : 1);
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(step, deadline - now));
    }
  }

  int free_slot() {
    for (std::size_t i = 0; i < fds_.size(); ++i)
      if (fds_[i] < 0) return static_cast<int>(i);
    if (fds_.size() > static_cast<std::size_t>(last_handle - first_handle)) return -1;
    fds_.push_back(-1);
    return static_cast<int>(fds_.size() - 1);
  }

  int fd_of(int16_t handle) const {
    if (handle < first_handle || handle - first_handle >= static_cast<int>(fds_.size())) return -1;
    return fds_[handle - first_handle];
  }

  // DOS rename never replaces an existing file.
  static int rename_no_replace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
#endif
    if (exists(to)) {
      errno = EEXIST;
      return -1;
    }
    return ::rename(from.c_str(), to.c_str());
  }

  posix_file_options options_;
  std::string drives_[26];
  std::vector<int> fds_;  // by handle - first_handle; -1 when free
  dir_name_cache names_;
};

}  // namespace

std::unique_ptr<file_system> make_posix_file_system(environment& env, posix_file_options options) {
  return std::make_unique<posix_file_system>(env, options);
}

std::unique_ptr<file_system> make_posix_file_system(environment& env) {
  return make_posix_file_system(env, posix_file_options{});
}

}  // namespace platform
