// Names of a few directories, read once and kept, for matching DOS names to
// host names ignoring case.
//
// The door upper-cases every name and looks for several variants of a
// display file that mostly do not exist, so each such name would otherwise
// read its whole directory. A listing is kept until its directory changes:
// each lookup stats the directory once and compares its device, inode and
// change stamps (mtime and ctime, to the nanosecond) with the listing's.
//
// Stamps come from a clock that ticks: a change made in the same tick as the
// listing was read would leave them as they were. So a listing read before
// the clock had moved past its directory's stamps answers the lookup that
// read it and is read again by the next one; and the file layer forgets a
// directory's listing whenever it creates, renames or deletes something there.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Whether a listing read at `now` (on the clock the file system stamps with)
// holds every change up to a directory stamped mtime and ctime: true once the
// clock is at least one stamp step past both, so any later change gets
// other stamps. The step is guessed from the stamps' own digits: whole
// seconds may be as coarse as two (FAT), others as fine as they show.
bool listing_settled(const timespec& now, const timespec& mtime, const timespec& ctime);

// The clock file systems stamp with (the kernel's coarse real-time clock).
timespec stamp_clock_now();

class dir_name_cache {
 public:
  // Tests give a clock of their own.
  using clock_function = timespec (*)();
  explicit dir_name_cache(std::size_t max_directories = 8, clock_function clock = stamp_clock_now);

  // The entry of dir equal to name ignoring the case of ASCII letters; of
  // several, the first in byte order, so that every node picks the same one.
  // Empty when none is, or when dir cannot be read.
  std::string entry_ignoring_case(const std::string& dir, std::string_view name);

  // Drops dir's listing (the directory is about to change or has changed).
  void forget(const std::string& dir);

  // Directories read since the cache was made.
  uint64_t reads() const { return reads_; }

 private:
  // A directory's names in one block, found by their upper-cased form in an
  // open-addressed table: ten thousand names cost two allocations, not ten
  // thousand.
  class name_table {
   public:
    void clear();
    void add(std::string_view name);
    // Builds the table once every name is in.
    void index();
    std::string_view find(std::string_view name) const;

   private:
    struct name_at {
      uint32_t offset = 0;
      uint32_t length = 0;
      uint64_t hash = 0;
    };
    std::string_view name_of(const name_at& n) const { return std::string_view(pool_).substr(n.offset, n.length); }
    std::string pool_;
    std::vector<name_at> names_;
    std::vector<uint32_t> slots_;  // index into names_ + 1; 0 is empty
  };
  struct listing {
    std::string dir;
    dev_t device = 0;
    ino_t inode = 0;
    timespec mtime{};
    timespec ctime{};
    bool settled = false;
    uint64_t last_used = 0;
    name_table names;
  };

  listing* find(const std::string& dir);
  listing* read(const std::string& dir, const timespec& now);

  std::size_t max_directories_;
  clock_function clock_;
  std::vector<listing> listings_;
  uint64_t uses_ = 0;
  uint64_t reads_ = 0;
};

}  // namespace platform
