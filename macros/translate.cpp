// The sysop's translation table: the first word of the caller's command
// line is looked up, and the first line that matches it (and that the
// caller's level reaches) replaces it by a text, shows a file or runs a
// program. What the caller typed after the word stays the caller's: it is
// handed to a program apart from the sysop's command, never as part of it.
#include "macros/translate.h"

#include "host/file_services.h"
#include "host/pcboard_dat.h"
#include "macros/display.h"
#include "support/dos_file.h"
#include "support/hooks.h"
#include "support/run_state.h"
#include "support/strings.h"
#include "term/input.h"
#include "term/output.h"
#include "term/prompts.h"

namespace macros {

using support::counted_str;

namespace {

// read_raw_line keeps limit - 1 characters: the table's lines are 128.
constexpr uint16_t table_line_limit = 129;
constexpr uint16_t program_line_limit = 128;

struct table_line {
  int16_t level = 0;
  counted_str<128> word;
  counted_str<255> translation;
};

// A table line without its comment and outer blanks, split into level,
// word and translation; false for a line left empty.
bool split_table_line(counted_str<255>& raw, table_line& entry) {
  std::size_t comment = raw.view().find(';');
  if (comment != std::string_view::npos) raw.truncate(comment);
  support::trim_left(raw);
  support::trim_right(raw);
  if (raw.empty()) return false;
  entry.level = support::digits_int(term::take_word(raw));
  entry.word = term::take_word(raw);
  support::trim_left(raw);
  entry.translation = raw;
  return true;
}

// The table for the caller's language when there is one, else the table.
counted_str<50> table_file_name(std::string_view table_name) {
  counted_str<50> name = table_name;
  counted_str<50> with_language = name;
  with_language += support::run.caller_language;
  if (!support::run.caller_language.empty() && support::file_exists(with_language)) return with_language;
  return name;
}

// The translation of the first line that matches the command word.
bool look_up(std::string_view table, counted_str<255>& translation) {
  support::text_file file;
  support::text_assign(file, table);
  if (uint16_t result = support::text_reset(file); result != 0) {
    // The table was seen a moment ago: failing to open it is no ordinary
    // missing file.
    uint16_t error = support::file_layer().last_dos_error ? support::file_layer().last_dos_error : result;
    support::runtime_failure(error);
  }
  host::use_table_comments();
  const auto& word = term::input().command_word;
  bool matched = false;
  counted_str<255> raw;
  for (;;) {
    support::read_raw_line(file, raw, table_line_limit);
    if (raw == "\x1a") break;
    table_line entry;
    if (!split_table_line(raw, entry)) continue;
    if (support::run.caller_security < entry.level || entry.word != word.view()) continue;
    if (support::run.capture_on) {
      counted_str<255> note = "[xlat: from=";
      note += word;
      note += " to=";
      note += entry.translation;
      note += " ";
      note += term::command_line();
      note += "]";
      support::capture_line(note);
    }
    translation = entry.translation;
    matched = true;
    break;
  }
  support::text_close(file);
  return matched;
}

// "DISP-" + file name + rest: the file is shown, the rest is the command.
void display_request(std::string_view translation) {
  counted_str<255> rest = translation.substr(5);
  counted_str<128> name = term::take_word(rest);
  disp_request(name);
  if (term::line_count().stopped()) term::wait_enter();
  term::set_command_word(rest);
}

// "EXEC-" + the sysop's command: run with the caller's words after it.
void program_request(std::string_view translation) {
  counted_str<255> caller;
  for (char c : term::command_line())
    if (c != '<' && c != '>' && c != '|') caller += c;
  // The whole line is cut as one, the caller's part from its end.
  counted_str<program_line_limit> line = translation;
  line += " ";
  line += caller;
  std::string_view whole = line;
  std::string_view sysop_part = whole.substr(0, translation.size());
  std::string_view caller_part =
      whole.size() > translation.size() ? whole.substr(translation.size() + 1) : std::string_view{};
  counted_str<program_line_limit> sysop_line = sysop_part.substr(5);
  counted_str<program_line_limit> caller_words = caller_part;
  term::set_command_line("/");
  // A table line of "EXEC-" alone names no program; the caller's first
  // word must not become one.
  counted_str<program_line_limit> command = sysop_line;
  support::trim_left(command);
  if (!command.empty()) host::run_program(sysop_line, caller_words);
  term::set_command_word("/");
}

}  // namespace

void translate(std::string_view table_name) {
  term::next_word();
  if (!term::input().command_word.empty() && !table_name.empty()) {
    counted_str<50> table = table_file_name(table_name);
    counted_str<255> translation;
    if (support::file_exists(table) && look_up(table, translation)) {
      std::string_view text = translation;
      if (text.substr(0, 5) == "DISP-") {
        display_request(text);
      } else if (text.substr(0, 5) == "EXEC-") {
        program_request(text);
      } else {
        term::set_command_word(translation);
      }
    }
  }
  term::push_back_word();
}

}  // namespace macros
