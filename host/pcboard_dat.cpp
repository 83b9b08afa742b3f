// PCBOARD.DAT, one setting per line in the host's fixed order, and the line
// reader that also serves $DOOR.CMD and the file-security list.
#include "host/pcboard_dat.h"

#include <cstdio>
#include <string>

#include "host/errors.h"
#include "host/exit_log.h"
#include "platform/services.h"
#include "platform/state_reset.h"
#include "serial/com.h"
#include "support/host_data.h"
#include "support/run_state.h"
#include "term/output.h"

namespace host {

namespace {

struct line_reader_state {
  bool opened = false;
  std::string open_name;  // whole, as given
  support::text_file file;
  support::dos_block buffer = nullptr;
  uint16_t line_number = 0;
  // Once a translation table has been read the comment character becomes ';'.
  char comment_char = '#';
};
line_reader_state line_reader;

constexpr char eof_mark = 0x1A;

using support::counted_str;

constexpr uint16_t line_buffer_size = 8704;
constexpr uint16_t raw_line_limit = 256;  // 255 characters kept
constexpr uint16_t last_line_used = 150;
constexpr std::string_view end_of_file_line = "\x1a";
// A saved text holds 254 characters.
constexpr std::size_t max_saved_path = 254;

// A line that filled the limit while more of it followed: the byte read
// last was one of its characters, not the line feed or mark that ends it.
bool line_cut_short(const support::text_file& file, std::size_t kept) {
  if (kept < raw_line_limit - 1u || file.buffer_pos == 0) return false;
  auto last = static_cast<uint8_t>(file.buffer[file.buffer_pos - 1]);
  return last != '\n' && last != 0x1A;
}

// One line of the file. The settings go by line number, so a line longer
// than the reader keeps counts as one line: the rest of it is passed over
// instead of coming back as the next setting.
counted_str<255> next_line() {
  counted_str<255> line;
  support::read_raw_line(line_reader.file, line, raw_line_limit);
  counted_str<255> rest;
  std::size_t kept = line.size();
  while (line_cut_short(line_reader.file, kept)) {
    support::read_raw_line(line_reader.file, rest, raw_line_limit);
    kept = rest.size();
  }
  ++line_reader.line_number;
  return line;
}

// The host's numbers: blanks, an optional sign and digits, nothing after
// them; anything else, or a value beyond 16 bits, reads as 0.
int16_t number_value(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i == text.size()) return 0;
  int32_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    value = value * 10 + (text[i] - '0');
    if (value > 32768) return 0;
  }
  if (negative) value = -value;
  if (value > 32767) return 0;
  return static_cast<int16_t>(value);
}

// The port line: "NONE" (fourth character 'E') is no port, "COM2" port 2.
// Only the ports the serial layer knows are taken; anything else is none.
uint16_t port_of_line(const counted_str<255>& line) {
  char fourth = line.size() >= 4 ? line[3] : '\0';
  if (fourth == 'E') return 0;
  return fourth >= '1' && fourth <= '8' ? static_cast<uint16_t>(fourth - '0') : 0;
}

// Settings that reach the caller, the screen or the modem (names shown by
// macros, the logoff screen's name, the off-hook command, the function-key
// texts typed for the caller, the event time), and the paths of the files
// the door opens (the mark as a caller log's name would make a file of that
// name in the current directory, and a file that cannot be opened is named
// to the caller): a line past the end of the file is the empty setting
// there, not the end-of-file mark, which would otherwise be sent or used as
// it stands. The settings that look for the mark (the extension and the
// default colour below) read it through the plain forms.
counted_str<255> shown_field(counted_str<255> field) {
  if (field == end_of_file_line) field.clear();
  return field;
}

void read_text_setting(support::saved_text& target) { support::savestr(target, shown_field(read_line_field(254))); }

void read_setting(uint16_t number, support::pcboard_dat& dat) {
  switch (number) {
    case 2: read_text_setting(dat.sysop_name); break;
    case 5: dat.local_graphics = read_flag(); break;
    case 29: read_text_setting(dat.users_path); break;
    case 30: read_text_setting(dat.caller_log_path); break;
    case 33: read_text_setting(dat.file_security_list); break;
    case 41: read_text_setting(dat.node_file); break;
    case 47: read_text_setting(dat.logoff_display); break;
    case 52: serial::com_select_port(port_of_line(read_line_field(255))); break;
    case 56: read_text_setting(dat.off_hook_command); break;
    case 57:
      dat.ignore_cts = read_flag();
      serial::com_set_ignore_cts(dat.ignore_cts);
      break;
    case 61: dat.off_hook_after_logoff = read_flag(); break;
    case 71: dat.all_characters = read_flag(); break;
    case 78: dat.auto_exit = read_flag(); break;
    case 81: dat.expiration_enforced = read_flag(); break;
    case 89: dat.keyboard_timeout = read_number(); break;
    case 90: dat.networked = read_flag(); break;
    case 91: read_text_setting(dat.node_text); break;
    case 93: dat.node_poll_interval = read_number(); break;
    case 94: read_text_setting(dat.board_name); break;
    case 96: {
      // A file that ends before this line does not name the extension: the
      // host's ".ZIP" stays, rather than an end-of-file mark going into the
      // scratch and mail names programs are given.
      counted_str<255> extension = read_line_field(4);
      if (extension != end_of_file_line) dat.compressed_ext = extension;
      break;
    }
    case 110: dat.colour_second = read_line_field(10); break;
    case 111: dat.colour_first = read_line_field(4); break;
    case 112: dat.event_active = read_flag(); break;
    case 113: dat.event_time = shown_field(read_stripped_field(7)); break;
    case 114: dat.minutes_before_event = read_number(); break;
    case 116: dat.no_event_shorten = read_flag(); break;
    case 119: dat.printer_port = read_number(); break;
    default:
      if (number >= 97 && number <= 106)
        read_text_setting(dat.function_keys[number - 97]);
      else
        skip_lines(1);
  }
}

}  // namespace

namespace {

// What is open is given up (its handle and its buffer with it).
void reset_line_reader() {
  if (line_reader.file.mode != support::text_mode::closed) support::text_close(line_reader.file);
  support::free_dos_block(line_reader.buffer);
  line_reader = line_reader_state{};
}

[[maybe_unused]] const bool registered = platform::register_reset(platform::layer::host, reset_line_reader);

// ---- the file-security list, read by fields ----

support::text_file& list_file() { return line_reader.file; }

bool list_byte_ready() {
  support::text_file& f = list_file();
  if (f.mode != support::text_mode::input) return false;
  if (f.buffer_pos < f.buffer_end) return true;
  if (!f.inout_op) return false;
  f.inout_op(f);
  return f.buffer_pos < f.buffer_end;
}

char list_peek() { return list_file().buffer[list_file().buffer_pos]; }

// The end of the data or an end-of-file mark, which stays unread. Asked
// besides line_file_at_end, so that a list read field by field always ends.
bool list_at_end() { return !list_byte_ready() || list_peek() == eof_mark; }

void skip_rest_of_line() {
  while (list_byte_ready()) {
    char c = list_peek();
    if (c == eof_mark) return;
    ++list_file().buffer_pos;
    if (c == '\n') return;
  }
}

}  // namespace

bool line_file_open() { return line_reader.opened; }
std::string_view line_file_name() { return line_reader.open_name; }
char line_comment_char() { return line_reader.comment_char; }
void use_table_comments() { line_reader.comment_char = ';'; }
bool line_file_data_ended() { return list_at_end(); }

counted_str<65> read_list_field(uint8_t max) {
  counted_str<65> field;
  for (;;) {
    if (line_file_at_end() || list_at_end()) return "\x1a";
    while (list_byte_ready() && list_peek() == ' ') ++list_file().buffer_pos;
    if (list_byte_ready() && list_peek() == line_reader.comment_char) {
      skip_rest_of_line();
      continue;
    }
    break;
  }
  while (list_byte_ready()) {
    char c = list_peek();
    if (c == eof_mark) break;
    ++list_file().buffer_pos;
    if (c == ',') break;
    if (c == '\r') {
      if (list_byte_ready() && list_peek() == '\n') ++list_file().buffer_pos;
      break;
    }
    // Lists edited on the host itself end their lines with a line feed alone.
    if (c == '\n') break;
    if (field.size() < max) field += c;
  }
  return field;
}

namespace {

// The default colour from its two parts, into the colour table and onto the
// local screen.
void take_default_colour(support::pcboard_dat& dat) {
  if (dat.colour_first == "1") dat.colour_first = "0;1";
  // The colour table's entry holds 12 characters. A file that ends before
  // the lines says no more of the colour than the lines it has, from the
  // terminal's reset on: an empty part would read as 0 on a caller's
  // terminal but as 1 (bold) on the local screen.
  counted_str<12> default_colour =
      dat.colour_first == end_of_file_line ? std::string_view("0") : dat.colour_first.view();
  if (dat.colour_second != end_of_file_line) {
    default_colour += ";";
    default_colour += dat.colour_second;
  }
  term::set_default_color(default_colour);
  std::string escape("\x1b[");
  escape.append(default_colour.view());
  escape.push_back('m');
  support::console_write(escape);
}

}  // namespace

void load_pcboard_dat() {
  support::pcboard_dat& dat = support::board.dat;
  open_line_file(support::join_path(support::run.system_dir, "PCBOARD.DAT"));
  if (!line_reader.opened) cant_open(108);

  dat.version_line = read_stripped_field(255);
  std::string_view version = dat.version_line.view();
  if (version.size() < 22 || version.substr(20, 2) != "14")
    support::console_write_line("Warning: not tested with this version of PCBoard!");
  for (uint16_t number = 2; number <= last_line_used; ++number) read_setting(number, dat);

  take_default_colour(dat);

  dat.highest_conf = 0;
  close_line_file();
  if (dat.networked) support::appendstr(dat.caller_log_path, dat.node_text.view());
}

void load_board_defaults() {
  support::pcboard_dat& dat = support::board.dat;
  dat.keyboard_timeout = default_keyboard_timeout;
  std::string log = platform::environment_value("TARVIK_CALLER_LOG");
  if (log.size() > max_saved_path) {
    std::fprintf(stderr, "TARVIK_CALLER_LOG is longer than %zu characters; no caller log is kept\n", max_saved_path);
    log.clear();
  }
  support::savestr(dat.caller_log_path, log);
  dat.colour_first = "0";
  dat.colour_second = "37";
  take_default_colour(dat);
}

void open_line_file(std::string_view name) {
  const std::string wanted(name);
  if (line_reader.opened) {
    std::string warning("?READBAS: openfile ");
    warning.append(wanted);
    warning.append(" during ");
    warning.append(line_reader.open_name);
    warning.append("!");
    log_event(warning, true);
  }
  // One file at a time: whatever was open is given up (its handle and its
  // buffer with it) before another is opened.
  close_line_file();
  if (wanted.empty()) return;

  line_reader.open_name = wanted;
  support::text_assign(line_reader.file, wanted);
  if (support::text_reset(line_reader.file) != 0) return;
  // The text file reads through its own buffer here; the block is taken all
  // the same, so that the memory the door holds while it reads, and its end
  // when that memory is not there, are what the host's own tools show.
  support::dos_getmem(line_reader.buffer, line_buffer_size);
  line_reader.line_number = 1;
  line_reader.opened = true;
}

counted_str<255> read_line_field(uint8_t max) {
  counted_str<255> line = next_line();
  line.truncate(max);
  return line;
}

counted_str<255> read_stripped_field(uint8_t max) {
  counted_str<255> field = read_line_field(max);
  if (field == end_of_file_line) return field;
  support::trim_left(field);
  std::size_t comment = field.view().find(line_reader.comment_char);
  if (comment != std::string_view::npos) {
    field.truncate(comment);
    support::trim_right(field);
  }
  return field;
}

int16_t read_number() { return number_value(next_line().view().substr(0, 9)); }

bool read_flag() {
  counted_str<255> line = next_line();
  return line[0] == '-' || line[0] == 'Y';
}

void read_saved_text(support::saved_text& target) { support::savestr(target, read_line_field(254)); }

void skip_lines(uint16_t n) {
  for (uint16_t i = 0; i < n; ++i) next_line();
}

bool line_file_at_end() { return !line_reader.opened || support::text_eof(line_reader.file); }

void close_line_file() {
  if (line_reader.file.mode != support::text_mode::closed) support::text_close(line_reader.file);
  support::free_dos_block(line_reader.buffer);
  line_reader.opened = false;
  line_reader.open_name.clear();
}

}  // namespace host
