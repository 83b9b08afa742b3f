// What the door does when something goes wrong: the fatal sequence and its
// log "$door.err", the checked transfers around the host's files, the
// warnings during a call and the capture file.
#include "host/errors.h"

#include <cstdio>
#include <string>

#include "host/exchange_files.h"
#include "host/exit_log.h"
#include "host/hooks.h"
#include "host/time_limits.h"
#include "platform/services.h"
#include "platform/state_reset.h"
#include "serial/com.h"
#include "support/dos_file.h"
#include "support/host_data.h"
#include "support/macro_params.h"
#include "support/run_state.h"
#include "support/strings.h"
#include "term/hooks.h"
#include "term/input.h"
#include "term/local_screen.h"
#include "term/output.h"

namespace host {

namespace {

// The file a fatal error is about, as the file layer knew it when the
// failure was found.
struct failed_file {
  bool known = false;
  std::string dos_name;
  std::string reason;  // the host's words, empty when it gave none
};

struct error_state {
  int16_t last_warned_minutes = 99;
  // Set once the fatal sequence has begun: a failure inside it ends the
  // door at once instead of starting the sequence again.
  bool fatal_running = false;
  bool port_released = false;
  failed_file about;
};
error_state errors;

[[maybe_unused]] const bool registered =
    platform::register_reset(platform::layer::host, [] { errors = error_state{}; });

using support::counted_str;

constexpr int fatal_exit_code = 99;
constexpr uint16_t failed_count = 65535;
constexpr std::string_view error_log_name = "$door.err";
constexpr int final_wait_turns = 150;
constexpr int32_t final_wait_turn_ms = 100;
constexpr std::size_t longest_command_line = 125;

// The port is released once, whichever way the sequence ends.
void release_port_once() {
  if (errors.port_released) return;
  errors.port_released = true;
  serial::com_close();
}

void set_text(uint8_t slot, std::string_view text) {
  (slot == 2 ? support::params.p2 : slot == 3 ? support::params.p3 : support::params.p4) = text;
}
void set_word(uint8_t slot, uint16_t value) {
  (slot == 5 ? support::params.p5w : support::params.p6w) = value;
}

// The file the failure is about: the name last given to the file layer,
// and why the host refused it.
void note_failed_file() {
  errors.about.known = true;
  errors.about.dos_name = support::file_layer().cur_file_name;
  errors.about.reason = support::file_layer().last_failure_reason;
}

// The name the program was started by, without its directory: what a sysop
// typed, and what standard error names the program by.
std::string command_name() {
  std::string path = platform::active().env ? platform::active().env->program_path() : std::string();
  std::size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return name.empty() ? support::run.program_name.str() : name;
}

// One line on standard error for whoever started the door (a BBS, a
// service manager, a script): the program, the message as shown and, for
// a file, the host file and the host's reason. The console and the error
// log may be nowhere anyone looks.
void report_on_standard_error(std::string_view message) {
  std::string line = command_name();
  line.append(": ");
  line.append(message);
  if (errors.about.known) {
    std::string host;
    if (platform::file_system* fs = platform::active().files) host = fs->host_path(errors.about.dos_name);
    line.append(" (");
    line.append(host.empty() ? errors.about.dos_name : host);
    if (!errors.about.reason.empty()) {
      line.append(": ");
      line.append(errors.about.reason);
    }
    line.append(")");
  }
  line.append("\n");
  std::fflush(stdout);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// The error log takes two lines per failure and is best effort: when it
// cannot be opened the sequence goes on without it.
void append_error_log(std::string_view header, std::string_view message) {
  support::text_file log;
  support::text_assign(log, error_log_name);
  if (support::text_append(log) != 0) return;
  support::text_write_line(log, header);
  std::string second(" ");
  second.append(message);
  support::text_write_line(log, second);
  support::text_close(log);
}

}  // namespace

void fatal_error(std::string_view text) {
  if (errors.fatal_running) {
    // A failure while the sequence itself runs (the console, the caller
    // log, the port): starting it again could only fail the same way.
    release_port_once();
    platform::exit_program(fatal_exit_code);
  }
  errors.fatal_running = true;

  counted_str<255> message = text;
  term::expand_macros(message);
  report_on_standard_error(message);
  // Before PCBOARD.DAT is read there is no node text, and the macro would
  // stay in the header as written: the node is empty then, as on a board
  // that gives none.
  counted_str<255> header = support::board.dat.node_text.is_null() ? "@SYSDATE@ @SYSTIME@ () @USER@ in "
                                                                    : "@SYSDATE@ @SYSTIME@ ($NODE$) @USER@ in ";
  header += support::run.program_name;
  header += " ";
  header += support::run.kit_version;
  term::expand_macros(header);

  append_error_log(header, message);
  term::out_newline();
  support::console_write_line(header);
  log_event(message, true);
  support::console_write_line("");
  if (!support::run.local_caller) term::out_line("Fatal Error!  Returning to system...");
  release_port_once();
  close_capture();
  final_key_wait();
  // The host's files stay as the host left them: nothing is written back.
  platform::exit_program(fatal_exit_code);
}

void error_stop(std::string_view text) {
  support::console_write_line("\a\a");
  counted_str<128> cut = text;
  std::string message("Error: ");
  message.append(cut.view());
  fatal_error(message);
}

void cant_open(uint16_t number) {
  note_failed_file();
  set_text(3, support::file_layer().cur_file_name);
  set_word(5, number);
  error_stop("[$5W$] Can't open: $3$");
}

int16_t open_or_fail(std::string_view name, uint8_t access, uint16_t number) {
  int16_t handle = support::file_open(name, access);
  if (handle == -1) cant_open(number);
  return handle;
}

void name_of_handle(int16_t handle) {
  support::name_current_file_by_handle(handle);
  set_text(4, support::file_layer().cur_file_name);
  // Named for a failed transfer, which ends the door.
  note_failed_file();
}

void write_checked(int16_t handle, const void* buffer, uint16_t count) {
  support::file_write(handle, buffer, count);
  if (!support::file_layer().short_write) return;
  uint16_t written = support::file_layer().result_word;
  name_of_handle(handle);
  set_word(5, written);
  set_word(6, count);
  error_stop("WRITE FAILURE, FN=$4$ AX=$5W$ CX=$6W$");
}

void read_checked(int16_t handle, void* buffer, uint16_t count) {
  support::params.p7l = support::file_position();
  int32_t n = support::file_read(handle, buffer, count);
  if (n == count) return;
  name_of_handle(handle);
  set_word(5, count);
  set_word(6, n < 0 ? failed_count : static_cast<uint16_t>(n));
  error_stop("READ FAILURE, FN=$4$ B=$5W$ N=$6W$ P=$7L$");
}

namespace {

// Whole records in the open file. Counted in 32 bits: a USERS file of more
// than 65535 records still holds every record a 16-bit number can reach.
uint32_t whole_records(int16_t handle, uint16_t size) {
  support::file_seek(handle, 0, 2);
  int32_t length = support::file_position();
  if (length < 0 || size == 0) return 0;
  return static_cast<uint32_t>(length) / size;
}

// Whether the seek to a record got there. One that failed leaves the file
// where it was, and a record must not go to (or come from) anywhere else:
// the first record of a USERS file is the sysop's.
bool at_record(uint16_t record, uint16_t size) {
  return support::file_position() == static_cast<int32_t>(static_cast<uint32_t>(record) * size);
}

[[noreturn]] void failed_transfer(int16_t handle, uint16_t word5, uint16_t word6, std::string_view message) {
  name_of_handle(handle);
  set_word(5, word5);
  set_word(6, word6);
  error_stop(message);
}

[[noreturn]] void beyond_eof(int16_t handle, uint16_t record, uint32_t records, std::string_view message) {
  name_of_handle(handle);
  set_word(5, record);
  set_word(6, static_cast<uint16_t>(records));
  error_stop(message);
}

}  // namespace

void read_record_file(std::string_view name, uint16_t record, void* destination, uint16_t size) {
  int16_t handle = open_or_fail(name, 0, 9999);
  uint32_t records = whole_records(handle, size);
  // The record just past the last passes here and fails as a short read.
  if (record > records) beyond_eof(handle, record, records, "ATTEMPTED READ BEYOND EOF, FN=$4$ N=$5W$ EOF=$6W$");
  support::file_seek_record(handle, record, size, 0);
  if (!at_record(record, size)) {
    support::params.p7l = support::file_position();
    failed_transfer(handle, size, failed_count, "READ FAILURE, FN=$4$ B=$5W$ N=$6W$ P=$7L$");
  }
  read_checked(handle, destination, size);
  support::file_close(handle);
}

void write_record(int16_t handle, uint16_t record, const void* source, uint16_t size) {
  uint32_t records = whole_records(handle, size);
  // Writing the record just past the last appends it.
  if (record > records) beyond_eof(handle, record, records, "ATTEMPTED WRITE BEYOND EOF, FN=$4$ N=$5W$ EOF=$6W$");
  support::file_seek_record(handle, record, size, 0);
  if (!at_record(record, size)) failed_transfer(handle, failed_count, size, "WRITE FAILURE, FN=$4$ AX=$5W$ CX=$6W$");
  write_checked(handle, source, size);
}

void write_record_file(std::string_view name, uint16_t record, const void* source, uint16_t size) {
  int16_t handle = open_or_fail(name, 2, 9998);
  write_record(handle, record, source, size);
  support::file_close(handle);
}

void check_disconnect_warning() {
  int16_t m = minutes_left();
  if (m == errors.last_warned_minutes || !support::disconnect_warning_shown(support::run.run_mode)) return;
  errors.last_warned_minutes = m;
  if (m >= 5) return;
  term::clear_line(0);
  disconnect_warning(m);
  term::beep();
  term::request_redisplay();
}

void disconnect_warning(int16_t minutes) {
  set_word(5, minutes < 0 ? 0 : static_cast<uint16_t>(minutes));
  term::out_text_mac("$RED$Warning: Automatic disconnect in ($5W$) minute");
  term::out_line(minutes == 1 ? "! " : "s! ");
}

void count_input_error(int16_t limit) {
  int16_t& count = support::run.input_error_count;
  if (limit <= 0) {
    count = 0;
    return;
  }
  ++count;
  if (count < limit) return;
  term::out_newline();
  log_event("Excessive Input Errors!", true);
  support::request_logoff();
}

void check_command_length(support::counted_ref line) {
  if (line.size() <= longest_command_line) return;
  log_event("WARNING: COMMAND LINE TOO LONG!", true);
  log_event(line.view(), true);
  log_event("PLEASE RE-CONFIGURE TO USE SHORTER DIRECTORY NAMES.", true);
  line.clear();
}

void final_key_wait() {
  // Only a local key ends the wait: without a keyboard that could give one
  // (none, its input ended, the caller's line on standard input) it would
  // only hold the node for 15 seconds.
  platform::keyboard* keys = platform::active().keys;
  if (!keys || !keys->attached()) return;
  support::console_write("(15 second delay) Press (Enter): \a\a");
  // A waiting key is left unread: it only cuts the wait short.
  for (int turn = 0; turn < final_wait_turns; ++turn)
    if (!term::key_pressed()) support::delay_ms(final_wait_turn_ms);
}

void open_capture() {
  support::text_file& capture = support::run.capture_file;
  support::text_assign(capture, door_file_names().capture_name);
  bool opened = support::text_append_stream(capture) == 0;
  support::run.capture_on = opened;
  support::run.debug_on = opened;
  if (opened) support::send_diagnostics_to(&capture);
}

void close_capture() {
  if (!support::run.capture_on) return;
  support::text_close(support::run.capture_file);
  support::run.capture_on = false;
  support::run.debug_on = false;
  support::send_diagnostics_to(nullptr);
}

}  // namespace host
