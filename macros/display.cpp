// Display files: the best variant of a screen for the caller, read in
// blocks and scanned character by character, with @X codes converted as
// they are read, macros expanded line by line and the caller's page pauses
// and stop requests honoured at every line.
#include "macros/display.h"

#include "host/exchange_files.h"
#include "host/exit_log.h"
#include "host/file_services.h"
#include "host/hooks.h"
#include "macros/display_state.h"
#include "macros/macros.h"
#include "platform/services.h"
#include "platform/state_reset.h"
#include "serial/com.h"
#include "support/dos_file.h"
#include "support/host_data.h"
#include "support/memory.h"
#include "support/run_state.h"
#include "support/strings.h"
#include "term/input.h"
#include "term/output.h"
#include "term/prompts.h"

namespace macros {

using support::counted_str;

namespace {

constexpr uint16_t largest_buffer = 4096;
// A line longer than this goes out in pieces.
constexpr std::size_t piece_length = 250;
constexpr char eof_mark = 26;

struct caller_written {
  // Whole: a report's long path cut short would match no file, and the
  // report would be shown as the sysop's own text.
  std::string names[4];
  std::size_t count = 0;
};
caller_written caller_files;

[[maybe_unused]] const bool registered =
    platform::register_reset(platform::layer::macros, [] { caller_files = caller_written{}; });

bool written_by_callers(std::string_view file) {
  for (std::size_t i = 0; i < caller_files.count; ++i)
    if (support::file_same(file, caller_files.names[i])) return true;
  return false;
}

// A line's macros, as far as the file may use them.
void expand_line(const display_state& display, support::counted_ref text) {
  if (display.caller_text)
    expand_caller_text(text);
  else
    expand_macros(text);
}

// The caller's security level as the three (or more) characters that stand
// for the first three of a file name in a security variant.
counted_str<8> security_text() {
  counted_str<8> digits = support::int_to_text(support::run.caller_security);
  counted_str<8> text;
  for (std::size_t n = digits.size(); n < 3; ++n) text += "0";
  text += digits;
  return text;
}

bool found_as(std::string_view candidate, display_state& display) {
  if (!support::file_exists(candidate)) return false;
  display.chosen_name = candidate;
  display.found = true;
  return true;
}

// One suffix: the security variant (when the name allows one), then the
// name itself.
bool try_suffix(display_state& display, std::string_view suffix) {
  std::string joined = display.base_name;
  joined += suffix;
  std::string_view path = joined;
  std::size_t separator = path.find_last_of("\\:/");
  std::size_t dir_length = separator == std::string_view::npos ? 0 : separator + 1;
  std::string_view rest = path.substr(dir_length);
  std::size_t dot = rest.find('.');
  std::string_view file_name = rest.substr(0, dot).substr(0, 8);
  std::string_view extension = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot, 4);
  // Only a name whose third character is no digit can carry the level in
  // its first three; a "G" suffix needs a longer name for it.
  std::size_t shortest = !suffix.empty() && suffix[0] == 'G' ? 4 : 3;
  if (file_name.size() > shortest && static_cast<uint8_t>(file_name[2]) > '9') {
    std::string variant(path.substr(0, dir_length));
    variant += display.security_text;
    variant += file_name.substr(3);
    variant += extension;
    if (found_as(variant, display)) return true;
  }
  return found_as(joined, display);
}

void resolve_name(display_state& display) {
  std::string_view language = support::run.caller_language;
  counted_str<8> suffixes[4];
  int count = 0;
  if (support::run.graphics_on) {
    suffixes[count] = "G";
    suffixes[count++] += language;
    suffixes[count++] = "G";
  }
  suffixes[count++] = language;
  suffixes[count++] = "";
  for (int i = 0; i < count; ++i) {
    // Without a language two suffixes are the same; one look is enough.
    if (i > 0 && suffixes[i] == suffixes[i - 1]) continue;
    if (try_suffix(display, suffixes[i])) return;
  }
}

// Hung up, or the door is being ended from outside (which ends a caller at
// the console's call too).
bool caller_gone() {
  return platform::ending_requested() || (!support::run.local_caller && !serial::com_carrier());
}

// The page check of the screen shown while the call ends: the logoff
// request that stops every other display is why this one is shown, so only
// a caller who has gone (or a Ctrl-K) ends it.
bool caller_gone_or_output_stopped() {
  return term::line_count().stopped() || caller_gone();
}

// Whether an escape sets every attribute afresh: its first parameter is
// empty or 0, so nothing sent before it still shows.
bool sets_all_attributes(std::string_view parameters) {
  return parameters.empty() || parameters[0] == ';' ||
         (parameters[0] == '0' && (parameters.size() == 1 || parameters[1] == ';'));
}

// The colour escapes in a text on its way to the caller, kept as the colour
// in force: those since the last that set every attribute, so that sending
// them again gives the same colour whether they came from @X codes, colour
// macros or the screen's own escapes.
void note_colours(display_state& display, std::string_view text) {
  // A caller without graphics gets no colour of the door's, so none is put
  // back for him either.
  if (!support::run.graphics_on) return;
  auto& kept = display.colour_in_force;
  for (std::size_t at = text.find('\x1b'); at != std::string_view::npos; at = text.find('\x1b', at + 1)) {
    if (at + 1 >= text.size() || text[at + 1] != '[') continue;
    std::size_t end = at + 2;
    while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == ';')) ++end;
    if (end == text.size() || text[end] != 'm') continue;
    std::string_view escape = text.substr(at, end + 1 - at);
    // Longer than any colour the door makes: it cannot be kept whole.
    if (escape.size() > kept.max_size()) continue;
    if (sets_all_attributes(escape.substr(2, escape.size() - 3)) || kept.size() + escape.size() > kept.max_size())
      kept = escape;
    else
      kept += escape;
  }
}

// The page check before each line: true when the display must stop. The
// More prompt puts back the colour in force on the caller's line, which is
// the colour of what the display has sent; the line waiting to go out
// carries its own colours after the prompt.
void pause_check(display_state& display) {
  bool stop;
  if (display.ending_call) {
    stop = caller_gone_or_output_stopped();
  } else {
    term::keep_current_color(display.colour_in_force);
    stop = term::more_prompt();
  }
  if (!stop) return;
  display.ended = true;
  display.line.clear();
}

// A line of a plain or help display (and every flushed piece in any mode).
void process_line(display_state& display) {
  auto& line = display.line;
  if (display.macros_on && display.mode != display_mode::help) expand_line(display, line);
  // A caller's line that reads "$NOMACS$" or "$HELPFILE$" is only text.
  const bool switches = !display.caller_text;
  if (switches && line == "$NOMACS$") {
    display.macros_on = !display.macros_on;
  } else if (switches && line == "$HELPFILE$") {
    display.mode = display_mode::help;
  } else if (display.mode == display_mode::help) {
    help_line(display);
  } else {
    send_text(display, line);
  }
}

void flush_line(display_state& display) {
  process_line(display);
  display.line.clear();
}

// A line of a program's result file: paths are shown by their file names.
void result_line(display_state& display) {
  counted_str<255> text = display.line;
  text += " ";
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '/') text[i] = '\\';
  if (display.macros_on) expand_line(display, text);
  std::string_view rest = text;
  while (!rest.empty()) {
    std::size_t blank = rest.find(' ');
    std::size_t length = blank == std::string_view::npos ? rest.size() : blank + 1;
    std::string_view word = rest.substr(0, length);
    if (word.find_first_of("\\:") != std::string_view::npos) {
      send_text(display, support::path_base_name(word));
    } else {
      send_text(display, word);
    }
    rest.remove_prefix(length);
  }
  term::out_newline();
}

void line_end(display_state& display) {
  ++display.line_count;
  pause_check(display);
  switch (display.mode) {
    case display_mode::plain:
    case display_mode::help:
      process_line(display);
      if (display.showing) term::out_newline();
      break;
    case display_mode::simple:
      if (!display.line.empty() && display.line[0] == ';') display.line[0] = ' ';
      expand_line(display, display.line);
      send_text(display, display.line);
      term::out_newline();
      break;
    case display_mode::result: result_line(display); break;
  }
  display.line.clear();
}

void add_character(display_state& display, char c) {
  auto& line = display.line;
  line.push_back(c);
  std::size_t n = line.size();
  if (n > 3 && line[n - 4] == '@' && line[n - 3] == 'X') {
    counted_str<4> code = line.view().substr(n - 4);
    line.truncate(n - 4);
    line += term::x_code_escape(code);
  }
  if (line.size() > piece_length) {
    pause_check(display);
    if (!display.ended) flush_line(display);
  }
}

// The next character of the file; the end of the data (or a read error)
// reads as an end-of-file mark.
char next_character(display_state& display) {
  if (display.position >= display.fill) {
    // A caller who has gone sees no more of it, however much is left.
    if (caller_gone()) return eof_mark;
    int32_t got = support::file_read(display.handle, display.buffer, display.buffer_size);
    display.position = 0;
    display.fill = got > 0 ? static_cast<uint16_t>(got) : 0;
    if (display.fill == 0) return eof_mark;
  }
  return static_cast<char>(display.buffer[display.position++]);
}

// The length of the run of ordinary characters at the read position that
// can go onto the line at once: no line end, end-of-file mark or "@" (which
// may begin a colour code) in it, and none of them pending at the line's
// end, and no longer than what fills the line to its first piece.
std::size_t plain_run(const display_state& display) {
  std::string_view tail = display.line.view().substr(display.line.size() < 3 ? 0 : display.line.size() - 3);
  if (tail.find('@') != std::string_view::npos || display.line.size() > piece_length) return 0;
  std::size_t room = piece_length + 1 - display.line.size();
  std::size_t available = display.fill - display.position;
  std::size_t limit = available < room ? available : room;
  const uint8_t* bytes = display.buffer + display.position;
  std::size_t n = 0;
  while (n < limit && bytes[n] != '\r' && bytes[n] != '\n' && bytes[n] != eof_mark && bytes[n] != '@') ++n;
  return n;
}

void show_characters(display_state& display) {
  while (!display.ended) {
    if (std::size_t run = display.position < display.fill ? plain_run(display) : 0) {
      // Character by character these would only be appended.
      display.line.append(std::string_view(reinterpret_cast<const char*>(display.buffer) + display.position, run));
      display.position = static_cast<uint16_t>(display.position + run);
      if (display.line.size() > piece_length) {
        pause_check(display);
        if (!display.ended) flush_line(display);
      }
      continue;
    }
    char c = next_character(display);
    switch (c) {
      case '\r': break;
      case '\n': line_end(display); break;
      case eof_mark:
        // A last line without a line end still acts: a topic question or
        // "~~" there reads the file again.
        display.rewound = false;
        flush_line(display);
        if (display.rewound) break;
        if (display.mode == display_mode::help && !display.showing) {
          help_topic_missing(display);
        } else {
          display.ended = true;
        }
        break;
      default: add_character(display, c); break;
    }
  }
}

}  // namespace

void send_text(display_state& display, std::string_view text) {
  note_colours(display, text);
  term::out_raw(text);
}

void rewind_display(display_state& display) {
  support::file_seek(display.handle, 0, 0);
  display.position = 0;
  display.fill = 0;
  display.rewound = true;
}

namespace {

void show(std::string_view name, display_mode mode, bool ending_call) {
  if ((ending_call ? caller_gone_or_output_stopped() : term::more_prompt()) || name.empty()) return;
  display_state display;
  display.mode = mode;
  display.ending_call = ending_call;
  display.base_name = name;
  display.security_text = security_text();
  resolve_name(display);
  if (!display.found) return;
  display.caller_text = written_by_callers(display.chosen_name);
  display.handle = support::file_open_regular(display.chosen_name);
  if (display.handle == -1) return;
  term::out_default_color();

  std::string_view command = term::command_line();
  if (mode == display_mode::help && !command.empty()) {
    display.topic = command;
    display.showing = false;
  }
  // A quarter of the largest free block at most, so that a display never
  // takes the memory another buffer of the door needs.
  uint32_t size = support::largest_free_block() / 4;
  if (size > largest_buffer) size = largest_buffer;
  if (size < 1) {
    host::log_event("Can't allocate DISPLAY_FILE buffer!", true);
    support::file_close(display.handle);
    return;
  }
  display.buffer_size = static_cast<uint16_t>(size);
  support::dos_getmem(display.buffer, display.buffer_size);

  show_characters(display);

  flush_line(display);
  support::file_close(display.handle);
  support::free_dos_block(display.buffer);
  host::draw_status_line(support::status_mode::normal);
  // An output cancelled by Ctrl-K stopped this display only.
  term::line_count().end_abort();
}

}  // namespace

void display_file(std::string_view name, display_mode mode) { show(name, mode, false); }

void show_logoff_screen(std::string_view name) { show(name, display_mode::simple, true); }

void show_file(std::string_view name) { display_file(name, display_mode::plain); }

void show_help(std::string_view name) { display_file(name, display_mode::help); }

void show_result_file() {
  const auto& path = host::door_file_names().door_result_path;
  if (!support::file_exists(path)) return;
  term::beep();
  display_file(path, display_mode::result);
  support::file_delete(path);
  term::out_newline();
}

void set_caller_written_files(std::initializer_list<std::string_view> names) {
  caller_files = caller_written{};
  for (std::string_view name : names) {
    if (name.empty() || caller_files.count == std::size(caller_files.names)) continue;
    caller_files.names[caller_files.count++] = name;
  }
}

void disp_request(std::string_view name) {
  const std::string file(name);
  if (support::file_exists(file) &&
      host::check_file_access(file, support::board.dat.file_security_list.view())) {
    show_file(file);
  } else {
    counted_str<128> text = "Rejected DISP request: ";
    text += file;
    host::log_event(text, true);
  }
}

}  // namespace macros
