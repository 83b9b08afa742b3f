// Files on DOS names.
//
// The door names files the way a DOS program does (C:\PCB\PCBOARD.DAT,
// upper-cased, either slash); this service turns such a name into a host path
// and gives back DOS results: a value and a DOS error code. Nothing here
// prints or pauses; the file layer above decides what a failure means.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// DOS error codes that the host's errors map onto.
enum dos_error : uint16_t {
  dos_ok = 0,
  dos_invalid_function = 1,
  dos_file_not_found = 2,
  dos_path_not_found = 3,
  dos_too_many_open_files = 4,
  dos_access_denied = 5,
  dos_invalid_handle = 6,
  dos_not_same_device = 17,
  dos_sharing_violation = 32,
  dos_file_exists = 80,
};

// value is the call's result (a handle, a byte count, a position); it is -1
// when error is not dos_ok.
struct dos_result {
  int32_t value = 0;
  uint16_t error = dos_ok;
  bool ok() const { return error == dos_ok; }
};

enum class open_access : uint8_t { read = 0, write = 1, read_write = 2 };
enum class seek_from : uint8_t { start = 0, current = 1, end = 2 };

// Attribute bits of a directory search, as DOS numbers them.
enum file_attribute : uint8_t {
  attr_read_only = 0x01,
  attr_hidden = 0x02,
  attr_system = 0x04,
  attr_volume = 0x08,
  attr_directory = 0x10,
  attr_archive = 0x20,
  attr_any = 0x3F,
};

class file_system {
 public:
  virtual ~file_system() = default;

  // Opens an existing file, deny-none: opening never fails because another
  // program has the file open. A handle open for writing (write or
  // read_write) holds an exclusive advisory lock from open to close, so
  // that nodes writing the same file lose nothing. A read-only handle
  // holds a shared lock only while it opens and while each read runs: a
  // read never sees another node's write half done, and a reader that
  // keeps a file open (a display paused at its prompt, a slow line) never
  // holds up a writer. A lock that stays taken beyond a short bound fails
  // the open with dos_sharing_violation, and a read with dos_access_denied
  // (which readers retry).
  virtual dos_result open(std::string_view dos_name, open_access access) = 0;
  // Opens a regular file for reading, as open does. Anything else of that
  // name (a directory, a FIFO, a device) is no file: dos_file_not_found at
  // once, without waiting for a FIFO's writer. For files shown to the
  // caller as they are read, which a FIFO would hold at its open and a
  // device feed for ever. The default serves simple doubles.
  virtual dos_result open_regular(std::string_view dos_name) { return open(dos_name, open_access::read); }
  // Creates or truncates; the lock is taken before the file is truncated.
  virtual dos_result create(std::string_view dos_name) = 0;
  // Creates a file that does not exist yet (DOS "create new"), holding the
  // exclusive lock; dos_file_exists when it does. Appending writers use it
  // so that two nodes creating the same log at once cannot truncate each
  // other's lines. The default serves simple doubles; it is not atomic.
  virtual dos_result create_new(std::string_view dos_name) {
    if (find_first(dos_name, attr_any)) return {-1, dos_file_exists};
    return create(dos_name);
  }
  // value = bytes read, 0 at end of file.
  virtual dos_result read(int16_t handle, void* buffer, uint16_t count) = 0;
  // value = bytes written. A full disk (or a file-size limit) is a short
  // write with dos_ok, as on DOS; a write of 0 bytes writes nothing.
  virtual dos_result write(int16_t handle, const void* buffer, uint16_t count) = 0;
  // value = the new position.
  virtual dos_result seek(int16_t handle, int32_t offset, seek_from method) = 0;
  virtual dos_result close(int16_t handle) = 0;

  // Replacing a file whole, for files that are rewritten while other nodes
  // may be reading them. create_replacement gives a handle (read and
  // write) on a new, empty file beside the named one, under a name nobody
  // else uses; commit puts it in the named file's place in one step, with
  // the old file's permissions, and closes the handle. A reader that has
  // the old file open goes on reading it undisturbed; one that opens the
  // name sees the old file or the new one, never part of either. A
  // replacement that is closed without commit is removed, and so is one
  // still open when the program ends: the old file stands as it was. Where
  // a file cannot be replaced (a device, a pipe; a directory the door may
  // not create files in), it is rewritten in place as create() does and
  // commit only closes. The defaults serve simple doubles.
  virtual dos_result create_replacement(std::string_view dos_name) { return create(dos_name); }
  virtual dos_result commit(int16_t handle) { return close(handle); }
  // Makes the file exactly length bytes long (cuts or extends it); the
  // position stays where it was.
  virtual dos_result set_length(int16_t, int32_t) { return {-1, dos_invalid_function}; }
  // Whether two names stand for the same file: the same host path, or (for
  // links and names the host matches in other ways) the same file now.
  virtual bool same_file(std::string_view a, std::string_view b) {
    std::string pa = host_path(a);
    return !pa.empty() && pa == host_path(b);
  }
  virtual dos_result remove(std::string_view dos_name) = 0;
  // As on DOS: fails with dos_access_denied when the new name exists, and
  // with dos_not_same_device across file systems (the caller copies).
  virtual dos_result rename(std::string_view from, std::string_view to) = 0;
  // A directory search that only tells whether something matches: with
  // attr_any it finds files and directories alike; without attr_directory
  // a directory does not count.
  virtual bool find_first(std::string_view dos_name, uint8_t attribute_mask) = 0;
  virtual dos_result change_dir(std::string_view dos_name) = 0;
  // The current directory in DOS form ("C:\BOARD" when it lies under the
  // directory of a drive letter, else the host path as it stands).
  virtual std::string current_dir() = 0;
  // The host path a DOS name stands for, resolved as an open would resolve
  // it (for handing names to host programs); empty when the name's drive
  // letter has no directory behind it.
  virtual std::string host_path(std::string_view dos_name) = 0;
  // The host's own words for why the last call that failed failed ("No such
  // file or directory"), for messages that name the host file; empty when
  // the host gave none (the failure was found without asking it).
  virtual std::string failure_reason() { return {}; }
};

}  // namespace platform
