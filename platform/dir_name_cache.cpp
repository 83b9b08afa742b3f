/*
 * Matches a name to a directory entry ignoring ASCII case, from listings kept in memory.
 * entry_ignoring_case stats the directory, reuses its listing if that is settled and its identity
 * and stamps still agree, and otherwise has read fill it again. A name_table is filled in a fixed
 * order: clear, add for each name, then index, after which find works. uses_ numbers the lookups,
 * and read evicts the listing with the lowest number when the cache is full.
 */
#include "platform/dir_name_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

namespace {

constexpr int64_t second_ns = 1'000'000'000;

// Independent of the locale; bytes from 80h up stay as they are, so accented letters match only
// exactly.
char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

int64_t ns_of(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * second_ns + t.tv_nsec; }

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

#ifdef __APPLE__
const timespec& mtime_of(const struct stat& st) { return st.st_mtimespec; }
const timespec& ctime_of(const struct stat& st) { return st.st_ctimespec; }
#else
const timespec& mtime_of(const struct stat& st) { return st.st_mtim; }
const timespec& ctime_of(const struct stat& st) { return st.st_ctim; }
#endif

// Takes the largest power of ten, up to a second, that divides both nanosecond parts: .12 s and
// .34 s give 10 ms. Coarse-looking stamps thus only make the cache wait longer before it relies on
// a listing.
int64_t stamp_step_ns(const timespec& a, const timespec& b) {
  if (a.tv_nsec == 0 && b.tv_nsec == 0) return 2 * second_ns;
  int64_t step = 1;
  while (step < second_ns && a.tv_nsec % (step * 10) == 0 && b.tv_nsec % (step * 10) == 0) step *= 10;
  return step;
}

}  // namespace

// The kernel's coarse clock: a change made after it was read gets stamps no
// earlier than what it said.
timespec stamp_clock_now() {
  timespec now{};
#ifdef CLOCK_REALTIME_COARSE
  if (::clock_gettime(CLOCK_REALTIME_COARSE, &now) == 0) return now;
#endif
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

// Stamps ahead of the clock give a negative difference, so such a listing counts as unsettled and
// is read again at the next lookup.
bool listing_settled(const timespec& now, const timespec& mtime, const timespec& ctime) {
  int64_t step = stamp_step_ns(mtime, ctime);
  return ns_of(now) - ns_of(mtime) >= step && ns_of(now) - ns_of(ctime) >= step;
}

namespace {

// Must fold exactly as same_folded does, or names that are equal but for case would start from
// different slots and miss each other.
uint64_t folded_hash(std::string_view name) {
  uint64_t h = 14695981039346656037ULL;  // FNV-1a
  for (char c : name) {
    h ^= static_cast<uint8_t>(ascii_upper(c));
    h *= 1099511628211ULL;
  }
  return h;
}

bool same_folded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  return true;
}

}  // namespace

void dir_name_cache::name_table::clear() {
  pool_.clear();
  names_.clear();
  slots_.clear();
}

void dir_name_cache::name_table::add(std::string_view name) {
  // The offset is taken before the append. Offsets are kept rather than pointers because the pool
  // may move as it grows.
  names_.push_back({static_cast<uint32_t>(pool_.size()), static_cast<uint32_t>(name.size()), folded_hash(name)});
  pool_.append(name);
}

void dir_name_cache::name_table::index() {
  // A power of two, so that the mask can replace a division, and at least twice the number of
  // names: 100 names get 256 slots. At most half are taken, so every probe meets an empty slot and
  // ends.
  std::size_t size = 16;
  while (size < names_.size() * 2) size *= 2;
  slots_.assign(size, 0);
  const std::size_t mask = size - 1;
  for (uint32_t k = 0; k < names_.size(); ++k) {
    const name_at& n = names_[k];
    for (std::size_t slot = n.hash & mask;; slot = (slot + 1) & mask) {
      if (slots_[slot] == 0) {
        slots_[slot] = k + 1;
        break;
      }
      const name_at& there = names_[slots_[slot] - 1];
      if (there.hash == n.hash && same_folded(name_of(there), name_of(n))) {
        // Of names equal but for case, the first in byte order stands.
        if (name_of(n) < name_of(there)) slots_[slot] = k + 1;
        break;
      }
    }
  }
}

std::string_view dir_name_cache::name_table::find(std::string_view name) const {
  // No slots means index has not run since the table was made or cleared.
  if (slots_.empty()) return {};
  const std::size_t mask = slots_.size() - 1;
  const uint64_t hash = folded_hash(name);
  for (std::size_t slot = hash & mask; slots_[slot] != 0; slot = (slot + 1) & mask) {
    const name_at& there = names_[slots_[slot] - 1];
    if (there.hash == hash && same_folded(name_of(there), name)) return name_of(there);
  }
  return {};
}

dir_name_cache::dir_name_cache(std::size_t max_directories, clock_function clock)
    : max_directories_(std::max<std::size_t>(max_directories, 1)), clock_(clock) {}

// The pointer is good only until listings_ grows or loses an element.
dir_name_cache::listing* dir_name_cache::find(const std::string& dir) {
  for (listing& l : listings_)
    if (l.dir == dir) return &l;
  return nullptr;
}

void dir_name_cache::forget(const std::string& dir) {
  listings_.erase(std::remove_if(listings_.begin(), listings_.end(), [&](const listing& l) { return l.dir == dir; }),
                  listings_.end());
}

// Reads dir into its listing (the least recently used one gives way when
// the cache is full); nullptr when it cannot be read.
dir_name_cache::listing* dir_name_cache::read(const std::string& dir, const timespec& now) {
  int fd;
  do fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  // The stamps of the directory that is read, not of one that took its
  // name meanwhile.
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return nullptr;
  }
  // On success the stream owns fd and closedir closes it; only on failure must it be closed here.
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return nullptr;
  }
  ++reads_;
  // A listing already kept for dir is refilled in place, so nothing else is evicted for it.
  listing* l = find(dir);
  if (!l) {
    if (listings_.size() >= max_directories_) {
      auto oldest = std::min_element(listings_.begin(), listings_.end(),
                                     [](const listing& a, const listing& b) { return a.last_used < b.last_used; });
      listings_.erase(oldest);
    }
    listings_.emplace_back();
    l = &listings_.back();
    l->dir = dir;
  }
  l->names.clear();
  while (dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name != "." && name != "..") l->names.add(name);
  }
  ::closedir(d);
  l->names.index();
  l->device = st.st_dev;
  l->inode = st.st_ino;
  l->mtime = mtime_of(st);
  l->ctime = ctime_of(st);
  // now was read before the directory was opened, so a change made during the reading cannot pass
  // as settled.
  l->settled = listing_settled(now, l->mtime, l->ctime);
  return l;
}

std::string dir_name_cache::entry_ignoring_case(const std::string& dir, std::string_view name) {
  // The clock is read before the directory: a change after this moment gets
  // stamps the listing does not have.
  const timespec now = clock_();
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    forget(dir);
    return {};
  }
  listing* l = find(dir);
  bool current = l && l->settled && l->device == st.st_dev && l->inode == st.st_ino &&
                 same_time(l->mtime, mtime_of(st)) && same_time(l->ctime, ctime_of(st));
  if (!current) l = read(dir, now);
  if (!l) {
    // A listing from an earlier read may still be there, and it no longer has a readable directory
    // behind it.
    forget(dir);
    return {};
  }
  // Set after the read, so a new listing, which starts at 0, does not stay the first to be
  // evicted.
  l->last_used = ++uses_;
  // Returned as a copy, because find's view points into a pool that a later read may clear or
  // evict.
  return std::string(l->names.find(name));
}

}  // namespace platform
