// File copy and move, the security-and-password gate in front of protected
// files, and running an external program with the host files handed over.
#include "host/file_services.h"

#include <string>

#include "host/drop_file_state.h"
#include "host/errors.h"
#include "host/exchange_files.h"
#include "host/exit_log.h"
#include "host/hooks.h"
#include "host/pcboard_dat.h"
#include "host/pcboard_sys.h"
#include "host/user_record.h"
#include "platform/programs.h"
#include "platform/services.h"
#include "serial/com.h"
#include "support/dos_file.h"
#include "support/host_data.h"
#include "support/macro_params.h"
#include "support/memory.h"
#include "support/run_state.h"
#include "support/shell_words.h"
#include "support/strings.h"
#include "term/input.h"
#include "term/output.h"
#include "term/prompts.h"

namespace host {

using support::counted_str;

namespace {

std::string upper_case(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

constexpr int32_t copy_buffer_size = 32768;
constexpr int32_t copy_memory_reserve = 2048;
constexpr uint8_t text_field_max = 65;
constexpr uint8_t number_field_max = 10;
constexpr uint8_t password_max = 20;

// ---- copying ----

// Bytes the last file_write put on the disk.
int32_t bytes_written(int32_t asked) {
  if (!support::file_layer().short_write) return asked;
  uint16_t result = support::file_layer().result_word;
  // 65535 is the result word of a write that failed outright.
  return result == 65535 || result > asked ? 0 : result;
}

// ---- the file-security list ----

counted_str<65> list_text_field() {
  counted_str<65> field = read_list_field(text_field_max);
  support::to_upper(field);
  if (field.back() == '\\') field.pop_back();
  return field;
}

int16_t list_number_field() { return support::digits_int(read_list_field(number_field_max)); }

// ---- programs ----

// The caller's words, split at blanks and control characters (which so
// never reach the command line), each quoted.
void append_caller_words(std::string& line, std::string_view words) {
  auto separator = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  std::size_t i = 0;
  while (i < words.size()) {
    while (i < words.size() && separator(words[i])) ++i;
    if (i == words.size()) break;
    std::size_t end = i;
    while (end < words.size() && !separator(words[end])) ++end;
    line += ' ';
    line += support::shell_quote(words.substr(i, end - i));
    i = end;
  }
}

void run_command_line(std::string_view sysop_line, std::string_view caller_words, bool with_caller_words) {
  serial::com_flush();
  // Each macro's value becomes one word of the command: a caller's name or
  // city is the caller's text, and must not change what the command does.
  counted_str<255> expanded = sysop_line;
  hooks().expand_command_macros(expanded);
  std::string full = "/e:1000 /c ";
  full += expanded.view();
  if (with_caller_words) append_caller_words(full, caller_words);
  counted_str<255> line(std::string_view{full});
  check_command_length(line);

  bool hand_over = platform::environment_value("NOSAVE").empty();
  // A local run has no PCBOARD.SYS of its own: the file in the system
  // directory is the host's, and the record in memory was made up at
  // start-up with nothing read, so writing it would leave the host an
  // empty file and reading that back would end the door.
  // Nor has a call from a drop file: PCBOARD.SYS is not its host's file.
  bool hand_over_sys = hand_over && !support::run.local_run && !caller_from_drop_file();
  if (hand_over) {
    save_user();
    if (hand_over_sys) write_pcboard_sys();
    serial::com_close();
  }
  if (!line.empty()) {
    platform::exec_program(support::run.comspec, line);
  }
  if (hand_over) {
    serial::com_open();
    if (hand_over_sys) load_pcboard_sys();
    load_user();
  }
  term::line_count().start_page();
  read_door_cmd();
  draw_status_line(support::status_mode::normal);
  hooks().show_result_file();
}

}  // namespace

bool copy_file(std::string_view source, std::string_view destination) {
  using namespace support;
  // Names from outside are host paths of any length, kept whole.
  const std::string from(source);
  const std::string to(destination);
  int16_t in = file_open(from, 0);
  if (in == -1) return false;
  int16_t out = file_create(to);
  if (out == -1) {
    file_close(in);
    return false;
  }
  int32_t size = copy_buffer_size;
  int64_t available = static_cast<int64_t>(largest_free_block()) - copy_memory_reserve;
  if (available < size) size = static_cast<int32_t>(available < 0 ? 0 : available);
  if (size < 1) {
    log_event("Can't allocate COPY_FILE buffer!", true);
    file_close(in);
    file_close(out);
    return false;
  }
  dos_block buffer = nullptr;
  dos_getmem(buffer, static_cast<uint16_t>(size));
  int32_t read = 0;
  int32_t written = 0;
  bool read_failed = false;
  do {
    read = file_read(in, buffer, static_cast<uint16_t>(size));
    if (read < 0) {
      // The file layer has reported the error; nothing more is written, so
      // the copy never holds bytes that were not read.
      read_failed = true;
      break;
    }
    file_write(out, buffer, static_cast<uint16_t>(read));
    written = bytes_written(read);
  } while (written == size);
  free_dos_block(buffer);
  file_close(in);
  file_close(out);
  if (read_failed) {
    // A partial copy would pass for the whole file (the host runs a moved
    // EVENT.BAT as it finds it).
    file_delete(to);
    return false;
  }
  if (written == read) return true;
  file_delete(to);
  counted_str<128> message = "Sorry, no disk space for ";
  message += to;
  log_event(message, true);
  return false;
}

void move_file(std::string_view source, std::string_view destination) {
  const std::string from(source);
  const std::string to(destination);
  platform::file_system* files = platform::active().files;
  if (files && files->rename(from, to).ok()) {
    // Writing the first byte back over itself gives the moved file the time
    // of the move, as the host expects of a file it finds new; an empty file
    // keeps its time. Failures here change nothing that matters.
    platform::dos_result opened = files->open(to, platform::open_access::read_write);
    if (!opened.ok()) return;
    auto handle = static_cast<int16_t>(opened.value);
    char first = 0;
    if (files->read(handle, &first, 1).value == 1 && files->seek(handle, 0, platform::seek_from::start).ok())
      files->write(handle, &first, 1);
    files->close(handle);
    return;
  }
  // Across drives (or onto an existing name, which DOS never renames over).
  if (copy_file(from, to)) support::file_delete(from);
}

bool check_password(std::string_view name, int16_t level, std::string_view password,
                    std::string_view denial) {
  using namespace support;
  counted_str<128> shown_name = name;
  if (run.caller_security < level) {
    support::params.p3 = shown_name;
    counted_str<128> message = denial;
    message += " ($3$)";
    log_event(message, true);
    term::pause_if_shown();
    return false;
  }
  if (password.empty()) return true;
  support::params.p3 = shown_name;
  term::out_text_mac("$YELLOW$Enter password for ($3$) access: ");
  counted_str<password_max> answer;
  term::line_input(answer, password_max, false);
  term::out_newline();
  if (answer.empty() || run.logoff_requested) return false;
  to_upper(answer);
  if (answer.view() == password) return true;
  // The log and the screen get the length of the attempt, never its text.
  counted_str<password_max> stars;
  for (std::size_t i = 0; i < answer.size(); ++i) stars += '*';
  support::params.p3 = stars;
  support::params.p4 = shown_name;
  log_event("Incorrect password ($3$) for ($4$)", true);
  term::pause_if_shown();
  return false;
}

bool check_file_access(std::string_view name, std::string_view list) {
  using namespace support;
  // Whole: a directory cut short would be compared with the wrong lines.
  const std::string file(name);
  const std::string dir = path_dir(file);
  const std::string base = path_base_name(file);
  // The list's fields are read in upper case, and a DOS name is the same
  // file in any case: a request written in lower case must not pass by the
  // line that covers its file.
  const std::string dir_key = upper_case(dir);
  const std::string base_key = upper_case(base);
  open_line_file(list);
  if (!line_file_open()) cant_open(701);
  while (!line_file_at_end() && !line_file_data_ended()) {
    counted_str<65> directory = list_text_field();
    counted_str<65> pattern = list_text_field();
    int16_t level = list_number_field();
    counted_str<65> password = list_text_field();
    if (password == "FREE" || password == "NOTIME") password.clear();
    if (!directory.empty() && directory.view() != dir_key) continue;
    if (!wild_match(pattern, base_key)) continue;
    const std::string shown = pattern.empty() || pattern == "*.*" ? base : pattern.str();
    close_line_file();
    return check_password(shown, level, password, "Insufficient Download Security for");
  }
  close_line_file();
  return true;
}

void run_program(std::string_view line) { run_command_line(line, {}, false); }

void run_program(std::string_view sysop_line, std::string_view caller_words) {
  run_command_line(sysop_line, caller_words, true);
}

}  // namespace host
