// The DOS file layer every file of the door goes through.
//
// Doors of several nodes work on the same files at once, so opens are
// deny-none and retried, reads that hit another node's lock are retried, and
// every failed DOS call prints one diagnostic line and pauses three seconds.
// Nothing here ends the door; callers decide what a failure means.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/counted_str.h"

namespace support {

// Operation names printed in diagnostics, by index.
enum file_op : uint8_t {
  op_open = 0, op_creat, op_close, op_times, op_read, op_write, op_rseek, op_lseek, op_lock, op_unlck
};

// A text file over a DOS handle with a 128-byte buffer. Its device
// operations are plain function pointers, so the local console can be a
// text file whose writes go through the ANSI interpreter instead.
enum class text_mode : uint8_t { closed, input, output };

struct text_file {
  using device_op = uint16_t (*)(text_file&);
  int16_t handle = -1;
  text_mode mode = text_mode::closed;
  uint16_t buffer_size = 128;
  uint16_t buffer_pos = 0;
  uint16_t buffer_end = 0;
  char buffer[128] = {};
  // The name as given: a host path keeps its whole length.
  std::string name;
  device_op open_op = nullptr;
  device_op inout_op = nullptr;  // fill (input) or write (output)
  device_op flush_op = nullptr;
  device_op close_op = nullptr;
  // Set when a write of the buffer came up short, or the rewritten file
  // could not take its name; the diagnostic was printed then. Writers that
  // must not lose data test it after closing.
  bool write_failed = false;
  uint8_t open_request = 0;  // the mode an open asks text_dev_open for
  // Rewritten whole: the text goes to a replacement that takes the file's
  // place at close, unless a write failed (then the old file stands).
  bool replacing = false;
  // Appended as one entry: the slot in file_layer_state::appends that can
  // put the file back as it was; -1 for none.
  int8_t entry_slot = -1;
};

// What an open asks of the open operation. An entry is appended whole or
// not at all; a stream (the capture file) keeps whatever reached it.
enum text_open_request : uint8_t { open_input = 1, open_output = 2, open_append = 3, open_append_stream = 4 };

// What putting a file back after a failed append needs: its length before,
// the append point, and the bytes from there to the old end (an end-of-file
// mark and what followed it, within the last 128-byte block).
struct append_undo {
  int16_t handle = -1;  // -1: the slot is free
  int32_t from = 0;
  int32_t length = 0;
  uint16_t saved = 0;
  char tail[128] = {};
};

struct file_layer_state {
  int16_t retry_count = 5;
  // Names as given to the layer, whole (a host path of any length).
  std::string cur_file_name;
  std::string handle_names[9];  // handles 2 to 10
  uint16_t last_dos_error = 0;
  // The host's words for the last failure ("No such file or directory"),
  // empty when it gave none; for messages that name the host file.
  std::string last_failure_reason;
  // The value of the last DOS call (a handle, a count), or its error code
  // when it failed; 65535 after a failure that was reported.
  uint16_t result_word = 0;
  int32_t position = 0;
  bool short_write = false;
  // Where diagnostics go: the local console, or the capture file while it
  // is open. Null means the local console.
  text_file* diag_out = nullptr;
  // Set while a diagnostic is written, so that a failure of that write (to
  // the capture file) is not reported in turn.
  bool reporting = false;
  // The local console output; see console_text().
  text_file console;
  bool console_ready = false;
  // Entries being appended. One still open when the program ends (a
  // signal, a fatal error) is taken back out by an exit hook.
  append_undo appends[4];
};
// The layer's state, for reading; it changes only through the routines
// below.
const file_layer_state& file_layer();
// Where diagnostics go from now on: a text file (the capture file), or the
// local console for null.
void send_diagnostics_to(text_file* file);
// The name the handle (2 to 10) was opened with becomes the current file
// name, for a message about that handle; another handle leaves it.
void name_current_file_by_handle(int16_t handle);

void load_retry_count();

// Handle-level operations; -1 means failure.
int16_t file_open(std::string_view name, uint8_t access);
// Opens a regular file for reading; a directory, a FIFO or a device of
// that name is missing (-1, no diagnostic): what a display shows.
int16_t file_open_regular(std::string_view name);
int16_t file_create(std::string_view name);
// A new file that takes the name's place at file_commit; file_close without
// it drops the new file and leaves the old one. Reported as "CREAT".
int16_t file_create_replacement(std::string_view name);
// Puts a replacement in its file's place and closes the handle; false (with
// a "CLOSE" diagnostic) when it could not, and then the old file stands.
bool file_commit(int16_t handle);
// Bytes read (0 to 65535; a record buffer may ask for 65024), or -1.
int32_t file_read(int16_t handle, void* buffer, uint16_t count);
void file_write(int16_t handle, const void* buffer, uint16_t count);
void file_seek(int16_t handle, int32_t offset, uint8_t method);
void file_seek_record(int16_t handle, uint16_t record, uint16_t record_size, uint8_t method);
// The position the last seek that worked gave.
int32_t file_position();
void file_close(int16_t handle);
void file_delete(std::string_view name);
bool file_exists(std::string_view name);
// Whether two names stand for the same file (no diagnostic, no pause).
bool file_same(std::string_view a, std::string_view b);
void seek_append_point(int16_t handle);
// Stores the error code and, for a failure, prints the diagnostic and pauses.
void report_file_error(uint16_t dos_error, file_op operation);
// Trims bytes 0-32 off the end of the name and makes it cur_file_name
// (whole: a host path is never cut); false when nothing is left, and then
// no DOS call is made.
bool set_file_name(std::string_view name);
// The three seconds after a diagnostic, timed on the BIOS tick count.
void pause_after_error();

void text_assign(text_file& file, std::string_view name);
// Opens; each returns the I/O result: 0 on success, nonzero on failure
// (2 for a missing input file, 65535 after a reported failure).
uint16_t text_reset(text_file& file);    // input
// Output, the file created or rewritten: the text is written beside the
// file and replaces it whole at close, so a reader never meets it half
// written and a failed write leaves the old file as it was.
uint16_t text_rewrite(text_file& file);
// Output at the append point, as one entry: when a write fails, closing
// cuts the file back to what it held before. An end-of-file mark in the
// text of either kind of append is written as a blank, since the next
// append would begin there.
uint16_t text_append(text_file& file);
// Output at the append point, every byte that reached the file kept (a
// running record such as the capture file).
uint16_t text_append_stream(text_file& file);
void text_write(text_file& file, std::string_view text);
void text_write_line(text_file& file, std::string_view text);  // text + CR LF
// Reads one line (CR LF, a lone CR or LF ends it) into target, dropping
// what does not fit; false at the end of the file (the end of the data or
// an end-of-file mark, which stays unread) with nothing read.
bool text_read_line(text_file& file, counted_ref target);
bool text_eof(text_file& file);
void text_flush(text_file& file);
void text_close(text_file& file);

// The device operations of a disk text file; each returns its I/O result.
uint16_t text_dev_open(text_file& file);   // by file.open_request
uint16_t text_dev_read(text_file& file);   // fills the buffer
uint16_t text_dev_write(text_file& file);  // writes the buffer
uint16_t text_dev_flush(text_file& file);  // nothing: text reaches the disk at 128 bytes or at close
uint16_t text_dev_close(text_file& file);

// Reads one line straight off the buffer; at most limit - 1 characters are
// kept, an end-of-file mark or the end of data gives "\x1a" when nothing
// was read.
void read_raw_line(text_file& file, counted_ref destination, uint16_t limit);

// The local console output as a text file (diagnostics and messages meant
// for the sysop's screen only). Its writes go to the platform console until
// the local screen layer takes them over.
text_file& console_text();
void console_write(std::string_view text);
void console_write_line(std::string_view text);

}  // namespace support
