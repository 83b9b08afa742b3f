// DOS names on a POSIX file system.
//
// The door was written for a case-blind file system with drive letters and
// sharing modes; the host has none of these. Names are mapped component by
// component (matching case where the exact name is missing), drives come
// from TARVIK_DRIVE_X, and sharing rests on flock(): a writer holds an
// exclusive lock from open to close, so nodes that write one file at once
// lose nothing; a reader takes a shared one for each read only, so it sees
// no write half done and yet can keep a file open for as long as a caller
// takes to read it without keeping a writer out. Files that are rewritten
// whole are written under a name of their own and renamed over the old
// one, so a reader has the old file or the new one. Locks belong to the
// open file, so two opens in one process conflict as two nodes would.
// Directories read for case matching are kept (dir_name_cache.h) and
// forgotten when the door changes them.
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
#include "platform/services.h"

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

std::string base_name_of(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// The host's error of the last call that failed, for failure_reason.
int last_host_error = 0;

// A failed call on a name. A missing entry is a missing file when its
// directory is there, else a missing directory on the way.
uint16_t name_error(int err, const std::string& path) {
  last_host_error = err;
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
uint16_t handle_error(int err) {
  last_host_error = err;
  return err == EINVAL ? dos_invalid_function : dos_access_denied;
}

struct open_file {
  int fd = -1;  // -1 when the handle is free
  // A read-only handle: the shared lock is taken for each read.
  bool lock_per_read = false;
  // A replacement not yet committed, and the file it is to replace.
  std::string temp_path;
  std::string target_path;
};

// Names of replacements made by this process so far.
uint32_t replacements_made = 0;

class posix_file_system;

// The file systems alive, for the exit hook that removes the replacements
// left unfinished. Fixed, so that the hook (which may run in a signal
// handler) reads nothing that is being reallocated.
constexpr int most_file_systems = 16;
posix_file_system* live_file_systems[most_file_systems] = {};
bool exit_hook_set = false;
void remove_unfinished_replacements();

class posix_file_system final : public file_system {
 public:
  posix_file_system(environment& env, posix_file_options options) : options_(options) {
    std::string start_dir = host_cwd();
    for (int d = 0; d < 26; ++d) {
      std::string setting = env.get(std::string("TARVIK_DRIVE_") + static_cast<char>('A' + d));
      if (setting.empty() && d == 'C' - 'A') setting = start_dir;
      if (!setting.empty()) drives_[d] = drive_directory(setting, start_dir);
    }
    files_.reserve(16);
    for (auto& slot : live_file_systems) {
      if (!slot) {
        slot = this;
        break;
      }
    }
    if (!exit_hook_set) {
      exit_hook_set = true;
      add_exit_hook(remove_unfinished_replacements);
    }
  }

  ~posix_file_system() override {
    for (auto& slot : live_file_systems)
      if (slot == this) slot = nullptr;
    for (std::size_t h = 0; h < files_.size(); ++h)
      if (files_[h].fd >= 0) close(static_cast<int16_t>(h + first_handle));
  }

  // The exit hook's part: every replacement still open is removed. Only
  // calls a signal handler may make.
  void remove_replacements_now() {
    for (auto& f : files_)
      if (f.fd >= 0 && !f.temp_path.empty()) ::unlink(f.temp_path.c_str());
  }

  dos_result open(std::string_view dos_name, open_access access) override {
    int flags = access == open_access::read ? O_RDONLY : access == open_access::write ? O_WRONLY : O_RDWR;
    struct stat st;
    dos_result opened = open_existing(dos_name, flags, st);
    if (!opened.ok()) return opened;
    const int fd = opened.value;
    if (S_ISDIR(st.st_mode)) {
      ::close(fd);
      last_host_error = EISDIR;
      return failed(dos_access_denied);
    }
    if (access != open_access::read) return adopt(fd, LOCK_EX);
    return adopt_reader(fd);
  }

  dos_result open_regular(std::string_view dos_name) override {
    // Non-blocking: a FIFO would hold a blocking open until some writer
    // came, whatever happened to the call meanwhile.
    struct stat st;
    dos_result opened = open_existing(dos_name, O_RDONLY | O_NONBLOCK, st);
    if (!opened.ok()) return opened;
    const int fd = opened.value;
    if (!S_ISREG(st.st_mode)) {
      last_host_error = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
      ::close(fd);
      return failed(dos_file_not_found);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return adopt_reader(fd);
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
    open_file* f = file_of(handle);
    if (!f) return failed(dos_invalid_handle);
    // A writer that keeps the file beyond the bound is another node's lock
    // on the bytes, which DOS readers know as access denied and retry.
    if (f->lock_per_read && !take_lock(f->fd, LOCK_SH)) return failed(dos_access_denied);
    ssize_t n;
    do n = ::read(f->fd, buffer, count);
    while (n < 0 && errno == EINTR);
    int err = errno;
    if (f->lock_per_read) ::flock(f->fd, LOCK_UN);
    if (n < 0) return failed(handle_error(err));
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
    open_file* f = file_of(handle);
    if (!f) return failed(dos_invalid_handle);
    int fd = f->fd;
    // A replacement closed without commit was never finished: it goes, and
    // the file it was to replace stands.
    if (!f->temp_path.empty()) {
      ::unlink(f->temp_path.c_str());
      names_.forget(parent_of(f->temp_path));
    }
    *f = open_file{};
    // Unlocked explicitly: a copy of the descriptor in a child that has not
    // exec'd yet must not keep other nodes out.
    ::flock(fd, LOCK_UN);
    if (::close(fd) != 0 && errno != EINTR) return failed(dos_access_denied);
    return {0, dos_ok};
  }

  dos_result create_replacement(std::string_view dos_name) override {
    std::string path;
    if (uint16_t error = resolve(dos_name, path)) return failed(error);
    struct stat st;
    bool exists = ::lstat(path.c_str(), &st) == 0;
    if (exists && S_ISLNK(st.st_mode)) {
      // A link stays a link: the file it names is the one replaced. A link
      // to nothing is written through, as create() would.
      char* real = ::realpath(path.c_str(), nullptr);
      if (!real) return create(dos_name);
      path = real;
      std::free(real);
      exists = ::stat(path.c_str(), &st) == 0;
    }
    if (exists && S_ISDIR(st.st_mode)) return failed(dos_access_denied);
    // A device or a pipe cannot be replaced by a file (root renaming over
    // /dev/null would be a disaster); it is written as it is.
    if (exists && !S_ISREG(st.st_mode)) return create(dos_name);

    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
      temp = replacement_name(path);
      fd = open_fd(temp, O_RDWR | O_CREAT | O_EXCL);
      if (fd >= 0) break;
      if (errno == EEXIST && attempt < 100) continue;
      // A directory the door may not add files to, holding a file it may
      // write: the file is rewritten in place, as before.
      if ((errno == EACCES || errno == EPERM) && exists) return create(dos_name);
      return failed(name_error(errno, temp));
    }
    if (exists) {
      // The new file takes the old one's owner (where the door may give
      // it) and permissions: the host and its tools must go on reading it.
      // An unprivileged door can give it the group at most (one it is in).
      if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) && ::fchown(fd, st.st_uid, st.st_gid) != 0)
        (void)!::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
      (void)!::fchmod(fd, st.st_mode & 0777);
    }
    names_.forget(parent_of(temp));
    dos_result r = adopt(fd, LOCK_EX);
    if (!r.ok()) {
      ::unlink(temp.c_str());
      return r;
    }
    open_file& f = files_[r.value - first_handle];
    f.temp_path = std::move(temp);
    f.target_path = std::move(path);
    return r;
  }

  dos_result commit(int16_t handle) override {
    open_file* f = file_of(handle);
    if (!f) return failed(dos_invalid_handle);
    if (f->temp_path.empty()) return close(handle);
    // On the disk before it takes the name: a crash after the rename must
    // not leave an empty report where a whole one stood.
    if (::fsync(f->fd) != 0 && errno != EINVAL && errno != EROFS) {
      uint16_t error = handle_error(errno);
      close(handle);
      return failed(error);
    }
    if (::rename(f->temp_path.c_str(), f->target_path.c_str()) != 0) {
      uint16_t error = name_error(errno, f->target_path);
      close(handle);
      return failed(error);
    }
    names_.forget(parent_of(f->target_path));
    f->temp_path.clear();
    return close(handle);
  }

  dos_result set_length(int16_t handle, int32_t length) override {
    open_file* f = file_of(handle);
    if (!f) return failed(dos_invalid_handle);
    if (length < 0) return failed(dos_invalid_function);
    int result;
    do result = ::ftruncate(f->fd, length);
    while (result != 0 && errno == EINTR);
    if (result != 0) return failed(handle_error(errno));
    return {length, dos_ok};
  }

  bool same_file(std::string_view a, std::string_view b) override {
    std::string pa, pb;
    if (resolve(a, pa) || resolve(b, pb)) return false;
    if (pa == pb) return true;
    struct stat sa, sb;
    return ::stat(pa.c_str(), &sa) == 0 && ::stat(pb.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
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

  std::string failure_reason() override { return last_host_error ? std::strerror(last_host_error) : std::string(); }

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
    // A failure found here is none of the host's.
    last_host_error = 0;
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

  // The descriptor (as the value) of the file a name stands for, with its
  // status; a status that cannot be read is all zero, which is no kind of
  // file. Not yet a DOS handle: the caller adopts it or closes it.
  dos_result open_existing(std::string_view dos_name, int flags, struct stat& st) {
    std::string path;
    if (uint16_t error = resolve(dos_name, path)) return failed(error);
    int fd = open_fd(path, flags);
    if (fd < 0) return failed(name_error(errno, path));
    if (::fstat(fd, &st) != 0) st = {};
    return {fd, dos_ok};
  }

  // A reader waits here for a writer, as a DOS open waits out a sharing
  // conflict, but keeps no lock between its reads.
  dos_result adopt_reader(int fd) {
    dos_result r = adopt(fd, LOCK_SH);
    if (r.ok()) {
      ::flock(fd, LOCK_UN);
      files_[r.value - first_handle].lock_per_read = true;
    }
    return r;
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
    files_[slot] = open_file{};
    files_[slot].fd = fd;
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
    for (std::size_t i = 0; i < files_.size(); ++i)
      if (files_[i].fd < 0) return static_cast<int>(i);
    if (files_.size() > static_cast<std::size_t>(last_handle - first_handle)) return -1;
    files_.emplace_back();
    return static_cast<int>(files_.size() - 1);
  }

  open_file* file_of(int16_t handle) {
    if (handle < first_handle || handle - first_handle >= static_cast<int>(files_.size())) return nullptr;
    open_file& f = files_[handle - first_handle];
    return f.fd >= 0 ? &f : nullptr;
  }

  int fd_of(int16_t handle) {
    open_file* f = file_of(handle);
    return f ? f->fd : -1;
  }

  // ".NAME.PID.N" beside the file: hidden from listings, never a name the
  // door or the host uses, and no other node's (each has its own process).
  static std::string replacement_name(const std::string& path) {
    std::string base = base_name_of(path).substr(0, 200);
    return join(parent_of(path), "." + base + "." + std::to_string(::getpid()) + "." +
                                     std::to_string(++replacements_made));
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
  std::vector<open_file> files_;  // by handle - first_handle
  dir_name_cache names_;
};

void remove_unfinished_replacements() {
  exit_hook_set = false;
  for (posix_file_system* fs : live_file_systems)
    if (fs) fs->remove_replacements_now();
}

}  // namespace

std::unique_ptr<file_system> make_posix_file_system(environment& env, posix_file_options options) {
  return std::make_unique<posix_file_system>(env, options);
}

std::unique_ptr<file_system> make_posix_file_system(environment& env) {
  return make_posix_file_system(env, posix_file_options{});
}

}  // namespace platform
