// The DOS file layer: handle operations with their diagnostics and retries,
// text files over a 128-byte buffer, the raw line reader and the console
// text file.
#include "support/dos_file.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/services.h"
#include "platform/state_reset.h"

namespace support {

namespace {

file_layer_state files;

using platform::dos_result;

constexpr uint16_t failure_word = 65535;
constexpr uint16_t error_pause_ms = 3000;
constexpr uint8_t eof_mark = 0x1A;
constexpr int16_t default_retry_count = 5;
// The I/O result of an open on a text file that was never assigned.
constexpr uint16_t not_assigned = 102;

const char* const op_names[] = {"OPEN", "CREAT", "CLOSE", "TIMES", "READ",
                                "WRITE", "RSEEK", "LSEEK", "LOCK", "UNLCK"};

// Stands in when no file service is installed: every call fails plainly
// (DOS "invalid function"), so the diagnostics say what happened.
class no_file_system final : public platform::file_system {
 public:
  dos_result open(std::string_view, platform::open_access) override { return none(); }
  dos_result create(std::string_view) override { return none(); }
  dos_result create_new(std::string_view) override { return none(); }
  dos_result read(int16_t, void*, uint16_t) override { return none(); }
  dos_result write(int16_t, const void*, uint16_t) override { return none(); }
  dos_result seek(int16_t, int32_t, platform::seek_from) override { return none(); }
  dos_result close(int16_t) override { return none(); }
  dos_result remove(std::string_view) override { return none(); }
  dos_result rename(std::string_view, std::string_view) override { return none(); }
  bool find_first(std::string_view, uint8_t) override { return false; }
  dos_result change_dir(std::string_view) override { return none(); }
  dos_result create_replacement(std::string_view) override { return none(); }
  dos_result commit(int16_t) override { return none(); }
  dos_result set_length(int16_t, int32_t) override { return none(); }
  bool same_file(std::string_view, std::string_view) override { return false; }
  std::string current_dir() override { return {}; }
  std::string host_path(std::string_view) override { return {}; }

 private:
  static dos_result none() { return {-1, platform::dos_invalid_function}; }
};

platform::file_system& fs() {
  static no_file_system none;
  platform::file_system* installed = platform::active().files;
  return installed ? *installed : none;
}

// Keeps what a DOS call left in AX: its value, or its error code.
void note(const dos_result& r) {
  if (r.ok()) {
    files.result_word = static_cast<uint16_t>(r.value);
    files.last_failure_reason.clear();
  } else {
    files.result_word = r.error;
    files.last_dos_error = r.error;
    files.last_failure_reason = fs().failure_reason();
  }
}

// An operation that returns -1 without a DOS call (an empty name).
int16_t refused() {
  files.result_word = failure_word;
  return -1;
}

int attempts() { return files.retry_count > 0 ? files.retry_count : 1; }

void record_handle_name(int16_t handle) {
  if (handle >= 2 && handle <= 10) files.handle_names[handle - 2] = files.cur_file_name;
}

std::string error_text(uint16_t error) {
  switch (error) {
    case platform::dos_file_not_found: return "FILE NOT FOUND";
    case platform::dos_path_not_found: return "DIR NOT FOUND";
    case platform::dos_access_denied: return "ACCESS DENIED";
    default: return std::to_string(error);
  }
}

text_file& diag_target() { return files.diag_out ? *files.diag_out : console_text(); }

// "RETRY_COUNT" is converted as a decimal integer: leading blanks, a sign,
// digits and nothing else; anything malformed or beyond 32 bits is 0.
int32_t decimal_value(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return 0;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    value = value * 10 + (text[i] - '0');
    if (value > int64_t{INT32_MAX} + 1) return 0;
  }
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) return 0;
  return static_cast<int32_t>(value);
}

// A failed seek leaves the position of the last one that worked.
bool do_seek(int16_t handle, int32_t offset, uint8_t method, file_op operation) {
  dos_result r = method <= 2 ? fs().seek(handle, offset, static_cast<platform::seek_from>(method))
                             : dos_result{-1, platform::dos_invalid_function};
  note(r);
  if (r.ok())
    files.position = r.value;
  else
    report_file_error(r.error, operation);
  return r.ok();
}

// Creates a file only if it is not there yet. An appending writer uses it so
// that two nodes starting the same log at once cannot truncate each
// other's lines; a file that appeared meanwhile gives -1 without a
// diagnostic (result word 80), and the caller opens it instead.
int16_t file_create_new(std::string_view name) {
  if (!set_file_name(name)) return refused();
  dos_result r = fs().create_new(files.cur_file_name);
  note(r);
  if (r.ok()) {
    record_handle_name(static_cast<int16_t>(r.value));
    return static_cast<int16_t>(r.value);
  }
  if (r.error != platform::dos_file_exists) report_file_error(r.error, op_creat);
  return -1;
}

// The append point of an open file: the first end-of-file mark in its last
// 128-byte block, or its end. With undo, also what putting the file back
// needs; its handle stays -1 when the length could not be found.
void find_append_point(int16_t handle, append_undo* undo) {
  if (!do_seek(handle, 0, 2, op_lseek)) return;
  int32_t size = files.position;
  if (undo) {
    undo->handle = handle;
    undo->from = undo->length = size;
    undo->saved = 0;
  }
  if (size == 0) return;
  int32_t block = (size - 1) & ~int32_t{127};
  file_seek(handle, block, 0);
  char bytes[128];
  int32_t n = file_read(handle, bytes, sizeof bytes);
  if (n < 0) {
    // Without the last block nobody knows where the mark is; appending at
    // the very end loses nothing.
    file_seek(handle, 0, 2);
    return;
  }
  int32_t passed = 0;
  while (passed < n && static_cast<uint8_t>(bytes[passed]) != eof_mark) ++passed;
  file_seek(handle, block + passed, 0);
  if (undo) {
    undo->from = block + passed;
    undo->saved = static_cast<uint16_t>(n - passed);
    std::memcpy(undo->tail, bytes + passed, undo->saved);
  }
}

// Puts an appended file back as it was: the bytes the entry wrote over,
// then the old length. Plain calls without diagnostics or pauses, as the
// exit hook (perhaps in a signal handler) makes them too.
bool undo_append(const append_undo& undo) {
  platform::file_system& f = fs();
  if (!f.seek(undo.handle, undo.from, platform::seek_from::start).ok()) return false;
  if (undo.saved) {
    dos_result w = f.write(undo.handle, undo.tail, undo.saved);
    if (!w.ok() || w.value != undo.saved) return false;
  }
  return f.set_length(undo.handle, undo.length).ok();
}

void undo_unfinished_appends();

bool undo_hook_set = false;

// Starts an entry: the append point is found and what undoing it needs is
// kept in a free slot (without one, the entry is appended unguarded).
void begin_entry(text_file& file) {
  for (std::size_t i = 0; i < std::size(files.appends); ++i) {
    append_undo& slot = files.appends[i];
    if (slot.handle != -1) continue;
    find_append_point(file.handle, &slot);
    if (slot.handle != -1) file.entry_slot = static_cast<int8_t>(i);
    if (!undo_hook_set) {
      undo_hook_set = true;
      platform::add_exit_hook(undo_unfinished_appends);
    }
    return;
  }
  find_append_point(file.handle, nullptr);
}

// Ends an entry: kept when every write went through, else taken back out.
void end_entry(text_file& file) {
  if (file.entry_slot < 0) return;
  append_undo& slot = files.appends[file.entry_slot];
  if (file.write_failed) undo_append(slot);
  slot = append_undo{};
  file.entry_slot = -1;
}

// An entry still being appended when the program ends never got its end.
void undo_unfinished_appends() {
  undo_hook_set = false;
  for (append_undo& slot : files.appends) {
    if (slot.handle == -1) continue;
    undo_append(slot);
    slot.handle = -1;
  }
}

// Whether the next byte of an input file is there, refilling the buffer.
bool byte_ready(text_file& file) {
  if (file.buffer_pos < file.buffer_end) return true;
  if (!file.inout_op) return false;
  file.inout_op(file);
  return file.buffer_pos < file.buffer_end;
}

uint16_t text_open(text_file& file, text_open_request request) {
  if (file.mode != text_mode::closed) text_close(file);
  if (!file.open_op) return not_assigned;
  file.open_request = request;
  file.replacing = false;
  file.entry_slot = -1;
  uint16_t result = file.open_op(file);
  if (result == 0) {
    file.mode = request == open_input ? text_mode::input : text_mode::output;
    file.write_failed = false;
  }
  return result;
}

void put_bytes(text_file& file, std::string_view bytes) {
  uint16_t size = file.buffer_size <= sizeof file.buffer ? file.buffer_size : sizeof file.buffer;
  if (size == 0 || !file.inout_op) return;
  // The next append to the file begins at the first end-of-file mark of its
  // last block: one inside this text would have it written over.
  const bool appended = file.open_request == open_append || file.open_request == open_append_stream;
  while (!bytes.empty()) {
    std::size_t room = size - file.buffer_pos;
    std::size_t n = bytes.size() < room ? bytes.size() : room;
    std::memcpy(file.buffer + file.buffer_pos, bytes.data(), n);
    if (appended)
      for (std::size_t i = file.buffer_pos; i < file.buffer_pos + n; ++i)
        if (static_cast<uint8_t>(file.buffer[i]) == eof_mark) file.buffer[i] = ' ';
    file.buffer_pos = static_cast<uint16_t>(file.buffer_pos + n);
    bytes.remove_prefix(n);
    if (file.buffer_pos >= size) {
      file.inout_op(file);
      if (file.buffer_pos >= size) return;  // a device that took nothing
    }
  }
}

void end_write(text_file& file) {
  if (file.flush_op) file.flush_op(file);
}

// The console device: what is buffered goes to the platform console at
// once (standard output when none is installed).
uint16_t console_dev_write(text_file& file) {
  if (file.buffer_pos) {
    std::string_view bytes(file.buffer, file.buffer_pos);
    bool ok;
    if (platform::console* out = platform::active().screen_out) {
      ok = out->write(bytes);
      out->flush();
    } else {
      ok = std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
      std::fflush(stdout);
    }
    if (!ok) file.write_failed = true;
  }
  file.buffer_pos = file.buffer_end = 0;
  return 0;
}

uint16_t console_dev_close(text_file& file) {
  file.buffer_pos = file.buffer_end = 0;
  return 0;
}

uint16_t console_dev_open(text_file& file) {
  file.inout_op = console_dev_write;
  file.flush_op = console_dev_write;
  file.close_op = console_dev_close;
  file.buffer_pos = file.buffer_end = 0;
  return 0;
}

void set_up_console() {
  text_file& con = files.console;
  con = text_file{};
  con.name = "CON";
  con.handle = 1;  // DOS's standard output
  con.open_op = console_dev_open;
  console_dev_open(con);
  con.mode = text_mode::output;
  files.console_ready = true;
}

}  // namespace

// ---- module state ----

namespace {

// As at start-up, the console text file included.
void reset_file_layer() {
  files = file_layer_state{};
  set_up_console();
}

[[maybe_unused]] const bool registered = platform::register_reset(platform::layer::support, reset_file_layer);

}  // namespace

const file_layer_state& file_layer() { return files; }

void send_diagnostics_to(text_file* file) { files.diag_out = file; }

void name_current_file_by_handle(int16_t handle) {
  if (handle >= 2 && handle <= 10) files.cur_file_name = files.handle_names[handle - 2];
}

void load_retry_count() {
  int32_t value = decimal_value(platform::environment_value("RETRY_COUNT"));
  auto count = static_cast<int16_t>(static_cast<uint16_t>(value));
  // A count below one would mean no attempt at all.
  files.retry_count = count > 0 ? count : default_retry_count;
}

// ---- diagnostics ----

bool set_file_name(std::string_view name) {
  while (!name.empty() && static_cast<uint8_t>(name.back()) <= 32) name.remove_suffix(1);
  files.cur_file_name = name;
  return !files.cur_file_name.empty();
}

void pause_after_error() {
  platform::clock* clock = platform::active().time;
  if (!clock) return;  // nothing to time the pause on
  auto ms16 = [clock] { return static_cast<uint16_t>(clock->tick_count() * 55u); };
  int32_t start = ms16();
  int32_t end = start + error_pause_ms;
  for (;;) {
    // Not while the door is being ended from outside: see delay_ms.
    if (platform::ending_requested()) return;
    platform::give_up_slice();
    int32_t now = ms16();
    if (now > end || now < start) return;
  }
}

void report_file_error(uint16_t dos_error, file_op operation) {
  if (files.reporting || dos_error == 0) return;
  files.last_dos_error = dos_error;
  std::string line = " DOS error [" + error_text(dos_error) + "] on file [" + files.cur_file_name +
                     "] during [" + (operation < std::size(op_names) ? op_names[operation] : "?") + "]";
  // The diagnostic's own write may fail (a full disk under the capture
  // file); that is ignored, and the state keeps describing this failure.
  bool short_write = files.short_write;
  files.reporting = true;
  text_write_line(diag_target(), line);
  files.reporting = false;
  files.last_dos_error = dos_error;
  files.short_write = short_write;
  files.result_word = failure_word;
  pause_after_error();
}

// ---- handle operations ----

namespace {

// An open of either kind, with the file layer's diagnostics and retries.
template <typename open_call>
int16_t open_retried(std::string_view name, open_call open) {
  for (int attempt = 1;; ++attempt) {
    if (!set_file_name(name)) return refused();
    dos_result r = open(files.cur_file_name);
    note(r);
    if (r.ok()) {
      record_handle_name(static_cast<int16_t>(r.value));
      return static_cast<int16_t>(r.value);
    }
    // A missing file is how callers test for optional files: no noise.
    if (r.error == platform::dos_file_not_found) return -1;
    report_file_error(r.error, op_open);
    if (r.error == platform::dos_path_not_found || attempt >= attempts()) return -1;
  }
}

}  // namespace

int16_t file_open(std::string_view name, uint8_t access) {
  return open_retried(name, [access](const std::string& file) {
    return access <= 2 ? fs().open(file, static_cast<platform::open_access>(access))
                       : dos_result{-1, 12};  // DOS: invalid access code
  });
}

int16_t file_open_regular(std::string_view name) {
  return open_retried(name, [](const std::string& file) { return fs().open_regular(file); });
}

namespace {

// A create of either kind: the handle with its name recorded, or -1 with
// the diagnostic.
int16_t created_handle(dos_result r) {
  note(r);
  if (!r.ok()) {
    report_file_error(r.error, op_creat);
    return -1;
  }
  record_handle_name(static_cast<int16_t>(r.value));
  return static_cast<int16_t>(r.value);
}

}  // namespace

int16_t file_create(std::string_view name) {
  if (!set_file_name(name)) return refused();
  return created_handle(fs().create(files.cur_file_name));
}

int16_t file_create_replacement(std::string_view name) {
  if (!set_file_name(name)) return refused();
  return created_handle(fs().create_replacement(files.cur_file_name));
}

bool file_commit(int16_t handle) {
  dos_result r = fs().commit(handle);
  note(r);
  if (!r.ok()) report_file_error(r.error, op_close);
  return r.ok();
}

int32_t file_read(int16_t handle, void* buffer, uint16_t count) {
  for (int attempt = 1;; ++attempt) {
    dos_result r = fs().read(handle, buffer, count);
    note(r);
    if (r.ok()) return r.value;
    report_file_error(r.error, op_read);
    // Only another node's lock (access denied) goes away by waiting.
    if (r.error != platform::dos_access_denied || attempt >= attempts()) return -1;
  }
}

void file_write(int16_t handle, const void* buffer, uint16_t count) {
  dos_result r = fs().write(handle, buffer, count);
  note(r);
  if (!r.ok()) report_file_error(r.error, op_write);
  files.short_write = !r.ok() || r.value != count;
}

void file_seek(int16_t handle, int32_t offset, uint8_t method) { do_seek(handle, offset, method, op_lseek); }

void file_seek_record(int16_t handle, uint16_t record, uint16_t record_size, uint8_t method) {
  auto offset = static_cast<int32_t>(static_cast<uint32_t>(record) * record_size);
  do_seek(handle, offset, method, op_rseek);
}

int32_t file_position() { return files.position; }

void file_close(int16_t handle) { note(fs().close(handle)); }

void file_delete(std::string_view name) {
  if (!set_file_name(name)) return;
  note(fs().remove(files.cur_file_name));
}

bool file_exists(std::string_view name) {
  if (!set_file_name(name)) return false;
  return fs().find_first(files.cur_file_name, platform::attr_any);
}

bool file_same(std::string_view a, std::string_view b) { return fs().same_file(a, b); }

void seek_append_point(int16_t handle) { find_append_point(handle, nullptr); }

// ---- text files ----

void text_assign(text_file& file, std::string_view name) {
  file.handle = -1;
  file.mode = text_mode::closed;
  file.buffer_size = sizeof file.buffer;
  file.buffer_pos = file.buffer_end = 0;
  file.open_op = text_dev_open;
  file.inout_op = file.flush_op = file.close_op = nullptr;
  file.write_failed = false;
  file.replacing = false;
  file.entry_slot = -1;
  file.name = name;
  files.cur_file_name = name;
}

uint16_t text_dev_open(text_file& file) {
  file.close_op = text_dev_close;
  file.flush_op = text_dev_flush;
  const std::string name = file.name;
  switch (file.open_request) {
    case open_input:
      file.handle = file_open(name, 0);
      file.inout_op = text_dev_read;
      break;
    case open_output:
      file.handle = file_create_replacement(name);
      file.replacing = true;
      file.inout_op = text_dev_write;
      break;
    case open_append:
    case open_append_stream:
      // The append point is found only once the handle (and with it the
      // write lock) is ours, so no other node's text is overwritten.
      if (file_exists(name)) {
        file.handle = file_open(name, 2);
      } else {
        file.handle = file_create_new(name);
        if (file.handle == -1 && files.result_word == platform::dos_file_exists)
          file.handle = file_open(name, 2);
      }
      if (file.handle != -1) {
        if (file.open_request == open_append)
          begin_entry(file);
        else
          seek_append_point(file.handle);
      }
      file.inout_op = text_dev_write;
      break;
    default:
      file.handle = -1;
      files.result_word = platform::dos_invalid_function;
      break;
  }
  file.buffer_pos = file.buffer_end = 0;
  if (file.handle != -1) return 0;
  return files.result_word ? files.result_word : failure_word;
}

uint16_t text_dev_read(text_file& file) {
  int32_t n = file_read(file.handle, file.buffer, sizeof file.buffer);
  file.buffer_end = static_cast<uint16_t>(n > 0 ? n : 0);
  file.buffer_pos = 0;
  return 0;
}

uint16_t text_dev_write(text_file& file) {
  if (file.buffer_pos) {
    file_write(file.handle, file.buffer, file.buffer_pos);
    if (files.short_write) file.write_failed = true;
  }
  file.buffer_pos = file.buffer_end = 0;
  return 0;
}

uint16_t text_dev_flush(text_file&) { return 0; }

uint16_t text_dev_close(text_file& file) {
  if (file.replacing) {
    // A rewrite that lost a byte never takes the old file's place.
    if (file.write_failed)
      file_close(file.handle);
    else if (!file_commit(file.handle))
      file.write_failed = true;
    file.replacing = false;
  } else {
    end_entry(file);
    file_close(file.handle);
  }
  file.buffer_pos = file.buffer_end = 0;
  return 0;
}

uint16_t text_reset(text_file& file) { return text_open(file, open_input); }
uint16_t text_rewrite(text_file& file) { return text_open(file, open_output); }
uint16_t text_append(text_file& file) { return text_open(file, open_append); }
uint16_t text_append_stream(text_file& file) { return text_open(file, open_append_stream); }

void text_write(text_file& file, std::string_view text) {
  if (file.mode != text_mode::output) return;
  put_bytes(file, text);
  end_write(file);
}

void text_write_line(text_file& file, std::string_view text) {
  if (file.mode != text_mode::output) return;
  put_bytes(file, text);
  put_bytes(file, "\r\n");
  end_write(file);
}

bool text_read_line(text_file& file, counted_ref target) {
  target.clear();
  if (text_eof(file)) return false;
  while (byte_ready(file)) {
    auto c = static_cast<uint8_t>(file.buffer[file.buffer_pos]);
    if (c == eof_mark) break;
    ++file.buffer_pos;
    if (c == '\n') break;
    if (c == '\r') {
      if (byte_ready(file) && file.buffer[file.buffer_pos] == '\n') ++file.buffer_pos;
      break;
    }
    target.push_back(static_cast<char>(c));
  }
  return true;
}

bool text_eof(text_file& file) {
  if (file.mode != text_mode::input) return true;
  return !byte_ready(file) || static_cast<uint8_t>(file.buffer[file.buffer_pos]) == eof_mark;
}

void text_flush(text_file& file) {
  if (file.mode == text_mode::output && file.buffer_pos && file.inout_op) file.inout_op(file);
}

void text_close(text_file& file) {
  if (file.mode == text_mode::closed) return;
  if (file.mode == text_mode::output && file.buffer_pos && file.inout_op) file.inout_op(file);
  if (file.close_op) file.close_op(file);
  file.mode = text_mode::closed;
  if (&file != &files.console) file.handle = -1;
}

// ---- the raw line reader ----

void read_raw_line(text_file& file, counted_ref destination, uint16_t limit) {
  destination.clear();
  std::size_t keep = limit ? limit - 1u : 0u;
  if (keep > destination.capacity()) keep = destination.capacity();
  bool stored = false;
  for (;;) {
    if (file.buffer_pos >= file.buffer_end) {
      // One plain read: no retries, no diagnostic; a failure is the end.
      dos_result r = file.mode == text_mode::input ? fs().read(file.handle, file.buffer, sizeof file.buffer)
                                                   : dos_result{-1, platform::dos_invalid_handle};
      file.buffer_pos = 0;
      file.buffer_end = static_cast<uint16_t>(r.ok() ? r.value : 0);
      if (file.buffer_end == 0) break;
    }
    auto c = static_cast<uint8_t>(file.buffer[file.buffer_pos++]);
    if (c == '\r') continue;
    if (c == '\n') return;
    if (c == eof_mark) break;
    // A line longer than the limit: the byte after the kept part is lost,
    // and the rest comes back as a line of its own.
    if (destination.size() >= keep) return;
    destination.push_back(static_cast<char>(c));
    stored = true;
  }
  if (!stored) destination.assign("\x1a");
}

// ---- the console ----

text_file& console_text() {
  if (!files.console_ready) set_up_console();
  return files.console;
}

void console_write(std::string_view text) { text_write(console_text(), text); }

void console_write_line(std::string_view text) { text_write_line(console_text(), text); }

}  // namespace support
