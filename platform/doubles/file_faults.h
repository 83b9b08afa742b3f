// A file system that passes every call to another one, counts the calls,
// and makes chosen calls fail: a DOS error, or a write that comes up short.
// For the failures a real file system cannot be made to give on demand
// (access denied to root, a read error, a full disk on the third write).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace platform {

enum class file_call : uint8_t {
  open, create, create_new, read, write, seek, close, remove, rename, find_first, change_dir,
  create_replacement, commit, set_length
};

struct file_fault {
  file_call call = file_call::open;
  // The file the fault is for: the last components of its DOS name,
  // ignoring case ("PCBOARD.DAT" is C:\PCB\PCBOARD.DAT). For handle calls
  // it is the name the handle was opened with; for rename, the old name.
  // Empty: every file.
  std::string name;
  // The first matching call that fails (from 1), and how many matching
  // calls from there on fail (0: all of them).
  int nth = 1;
  int times = 1;
  // The DOS error the call gives. A failed find_first finds nothing.
  uint16_t error = dos_access_denied;
  // For writes: when 0 or more, the call writes only this many bytes (of
  // those asked) and succeeds, as a full disk does.
  int32_t write_bytes = -1;
};

class fault_injecting_files : public file_system {
 public:
  explicit fault_injecting_files(file_system& inner) : inner_(&inner) {}

  // Passes every call to this file system from now on, as a fresh double:
  // no fault armed, no call counted, no handle known.
  void start_over(file_system& inner);

  void inject(const file_fault& fault) { faults_.push_back({fault, 0}); }
  void clear_faults() { faults_.clear(); }
  // Calls made so far, of one kind, or of one kind for one file (matched as
  // file_fault::name is).
  int calls(file_call call) const;
  int calls(file_call call, std::string_view name) const;

  dos_result open(std::string_view dos_name, open_access access) override;
  // Counted, and failed, as an open.
  dos_result open_regular(std::string_view dos_name) override;
  dos_result create(std::string_view dos_name) override;
  dos_result create_new(std::string_view dos_name) override;
  dos_result read(int16_t handle, void* buffer, uint16_t count) override;
  dos_result write(int16_t handle, const void* buffer, uint16_t count) override;
  dos_result seek(int16_t handle, int32_t offset, seek_from method) override;
  dos_result close(int16_t handle) override;
  dos_result remove(std::string_view dos_name) override;
  dos_result rename(std::string_view from, std::string_view to) override;
  bool find_first(std::string_view dos_name, uint8_t attribute_mask) override;
  dos_result change_dir(std::string_view dos_name) override;
  // A replacement is named by the file it replaces. A failed commit closes
  // the handle (the replacement is removed), as a real one does.
  dos_result create_replacement(std::string_view dos_name) override;
  dos_result commit(int16_t handle) override;
  dos_result set_length(int16_t handle, int32_t length) override;
  bool same_file(std::string_view a, std::string_view b) override { return inner_->same_file(a, b); }
  std::string current_dir() override { return inner_->current_dir(); }
  std::string host_path(std::string_view dos_name) override { return inner_->host_path(dos_name); }
  // An injected fault is none of the host's: no reason for it.
  std::string failure_reason() override { return last_was_injected_ ? std::string() : inner_->failure_reason(); }

 private:
  struct armed_fault {
    file_fault fault;
    int matched = 0;
  };
  struct call_record {
    file_call call;
    std::string name;
  };

  // Records the call; the fault to apply to it, or null.
  const file_fault* take_call(file_call call, std::string_view name);
  std::string name_of(int16_t handle) const;
  dos_result opened(dos_result r, std::string_view name);

  file_system* inner_;
  bool last_was_injected_ = false;
  std::vector<armed_fault> faults_;
  std::vector<call_record> log_;
  std::map<int16_t, std::string> handle_names_;
};

}  // namespace platform
