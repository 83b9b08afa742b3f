/*
 * Each call on a file is logged and checked against the armed faults by take_call, then either
 * answered with the chosen fault or passed to the inner file system. Calls on a handle carry no
 * name, so successful opens and creates store one per handle, and later reads, writes and closes
 * look it up for matching. The log, the per-fault counters and the handle names persist between
 * calls until they are cleared, so the order of calls decides which one fails.
 */
#include "platform/doubles/file_faults.h"

namespace platform {

namespace {

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// "PCBOARD.DAT" names C:\PCB\PCBOARD.DAT and PCBOARD.DAT, not XPCBOARD.DAT.
bool names_file(std::string_view wanted, std::string_view name) {
  if (wanted.empty()) return true;
  // Without this check the unsigned subtraction below would wrap round for a name shorter than the
  // wanted one.
  if (name.size() < wanted.size()) return false;
  std::size_t start = name.size() - wanted.size();
  for (std::size_t i = 0; i < wanted.size(); ++i)
    if (ascii_upper(name[start + i]) != ascii_upper(wanted[i])) return false;
  // The match must begin at a component boundary: in C:\PCB\PCBOARD.DAT it starts at index 7,
  // after a backslash, while in XPCBOARD.DAT it starts at 1, after the X, and is refused.
  return start == 0 || name[start - 1] == '\\' || name[start - 1] == '/' || name[start - 1] == ':';
}

}  // namespace

// The inner file system is borrowed, not owned, so it must outlive its use here. Handle names go
// too, as the new one may give out the same numbers for other files.
void fault_injecting_files::start_over(file_system& inner) {
  inner_ = &inner;
  faults_.clear();
  log_.clear();
  handle_names_.clear();
}

int fault_injecting_files::calls(file_call call) const {
  int n = 0;
  for (const auto& r : log_) n += r.call == call;
  return n;
}

int fault_injecting_files::calls(file_call call, std::string_view name) const {
  int n = 0;
  for (const auto& r : log_) n += r.call == call && names_file(name, r.name);
  return n;
}

const file_fault* fault_injecting_files::take_call(file_call call, std::string_view name) {
  // Logged before any fault is chosen, so calls() counts failed calls as well.
  log_.push_back({call, std::string(name)});
  const file_fault* chosen = nullptr;
  for (auto& armed : faults_) {
    const file_fault& f = armed.fault;
    if (f.call != call || !names_file(f.name, name)) continue;
    // Every matching fault counts the call, even when an earlier one has already been chosen; the
    // first armed that fires wins.
    int n = ++armed.matched;
    // With nth 2 and times 2, matching calls 2 and 3 fire and call 4 passes.
    bool fires = n >= f.nth && (f.times == 0 || n < f.nth + f.times);
    if (fires && !chosen) chosen = &f;
  }
  last_was_injected_ = chosen != nullptr;
  return chosen;
}

// An unknown handle gives an empty name, which only a fault armed for every file matches.
std::string fault_injecting_files::name_of(int16_t handle) const {
  auto it = handle_names_.find(handle);
  return it == handle_names_.end() ? std::string() : it->second;
}

dos_result fault_injecting_files::opened(dos_result r, std::string_view name) {
  // Assignment replaces the name left by an earlier file when a handle number is used again.
  if (r.ok()) handle_names_[static_cast<int16_t>(r.value)] = std::string(name);
  return r;
}

dos_result fault_injecting_files::open(std::string_view dos_name, open_access access) {
  if (const file_fault* f = take_call(file_call::open, dos_name)) return {-1, f->error};
  return opened(inner_->open(dos_name, access), dos_name);
}

dos_result fault_injecting_files::open_regular(std::string_view dos_name) {
  if (const file_fault* f = take_call(file_call::open, dos_name)) return {-1, f->error};
  return opened(inner_->open_regular(dos_name), dos_name);
}

dos_result fault_injecting_files::create(std::string_view dos_name) {
  if (const file_fault* f = take_call(file_call::create, dos_name)) return {-1, f->error};
  return opened(inner_->create(dos_name), dos_name);
}

dos_result fault_injecting_files::create_new(std::string_view dos_name) {
  if (const file_fault* f = take_call(file_call::create_new, dos_name)) return {-1, f->error};
  return opened(inner_->create_new(dos_name), dos_name);
}

dos_result fault_injecting_files::read(int16_t handle, void* buffer, uint16_t count) {
  if (const file_fault* f = take_call(file_call::read, name_of(handle))) return {-1, f->error};
  return inner_->read(handle, buffer, count);
}

dos_result fault_injecting_files::write(int16_t handle, const void* buffer, uint16_t count) {
  if (const file_fault* f = take_call(file_call::write, name_of(handle))) {
    if (f->write_bytes < 0) return {-1, f->error};
    // With write_bytes 100, a write of 512 bytes stores 100 and a write of 50 stores all 50.
    uint16_t part = f->write_bytes < count ? static_cast<uint16_t>(f->write_bytes) : count;
    dos_result r = part ? inner_->write(handle, buffer, part) : dos_result{0, dos_ok};
    return r;
  }
  return inner_->write(handle, buffer, count);
}

dos_result fault_injecting_files::seek(int16_t handle, int32_t offset, seek_from method) {
  if (const file_fault* f = take_call(file_call::seek, name_of(handle))) return {-1, f->error};
  return inner_->seek(handle, offset, method);
}

dos_result fault_injecting_files::close(int16_t handle) {
  std::string name = name_of(handle);
  // An injected failure leaves the inner handle open and its name known, so a later close can
  // still succeed.
  if (const file_fault* f = take_call(file_call::close, name)) return {-1, f->error};
  dos_result r = inner_->close(handle);
  if (r.ok()) handle_names_.erase(handle);
  return r;
}

dos_result fault_injecting_files::remove(std::string_view dos_name) {
  if (const file_fault* f = take_call(file_call::remove, dos_name)) return {-1, f->error};
  return inner_->remove(dos_name);
}

dos_result fault_injecting_files::rename(std::string_view from, std::string_view to) {
  if (const file_fault* f = take_call(file_call::rename, from)) return {-1, f->error};
  return inner_->rename(from, to);
}

bool fault_injecting_files::find_first(std::string_view dos_name, uint8_t attribute_mask) {
  if (take_call(file_call::find_first, dos_name)) return false;
  return inner_->find_first(dos_name, attribute_mask);
}

dos_result fault_injecting_files::change_dir(std::string_view dos_name) {
  if (const file_fault* f = take_call(file_call::change_dir, dos_name)) return {-1, f->error};
  return inner_->change_dir(dos_name);
}

dos_result fault_injecting_files::create_replacement(std::string_view dos_name) {
  if (const file_fault* f = take_call(file_call::create_replacement, dos_name)) return {-1, f->error};
  return opened(inner_->create_replacement(dos_name), dos_name);
}

dos_result fault_injecting_files::commit(int16_t handle) {
  std::string name = name_of(handle);
  if (const file_fault* f = take_call(file_call::commit, name)) {
    // Closing without a commit makes the inner file system discard the replacement, so the old
    // file stands; the handle is finished either way.
    inner_->close(handle);
    handle_names_.erase(handle);
    return {-1, f->error};
  }
  dos_result r = inner_->commit(handle);
  handle_names_.erase(handle);
  return r;
}

dos_result fault_injecting_files::set_length(int16_t handle, int32_t length) {
  if (const file_fault* f = take_call(file_call::set_length, name_of(handle))) return {-1, f->error};
  return inner_->set_length(handle, length);
}

}  // namespace platform
