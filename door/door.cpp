// Quillet's own flow: configuration, welcome, menu, message entry, closing.
#include "door/door.h"

#include "host/config_file.h"
#include "host/exit_log.h"
#include "host/startup.h"
#include "host/time_limits.h"
#include "macros/display.h"
#include "platform/state_reset.h"
#include "support/dos_file.h"
#include "support/hooks.h"
#include "support/run_state.h"
#include "support/strings.h"
#include "term/input.h"
#include "term/output.h"
#include "term/prompts.h"

namespace door {

namespace {

// Shared by the whole module: read_door_config fills the paths, style and BBS name, enter_message
// overwrites new_message, and the show routines read from it. Code outside gets only the const
// reference from settings().
door_settings the_settings;

// The bool exists only so that the registration runs during static initialization; the registered
// function puts every setting back to its empty default.
[[maybe_unused]] const bool registered =
    platform::register_reset(platform::layer::door, [] { the_settings = door_settings{}; });

using support::counted_str;
using term::color_code;

constexpr std::string_view program_title = "Quillet v1.20";

}  // namespace

const door_settings& settings() { return the_settings; }

// The colour escapes count towards the 255 characters along with the text, so many short parts use
// up room faster than their visible length suggests.
support::counted_str<255> colored(std::initializer_list<colored_part> parts) {
  counted_str<255> text;
  for (const auto& part : parts) {
    text.append(color_code(part.color));
    text.append(part.text);
  }
  return text;
}

// The order matters: show_welcome needs the welcome_file that read_door_config sets. Q in the menu
// closes the door from there, so the closing here serves a menu loop that ended through a logoff
// request or lack of time. As this function is [[noreturn]], close_door must not come back.
void door_main() {
  support::run.door_version = std::string("Quillet ") + std::string(version_text);
  host::open_door();
  support::run.program_name = program_title;
  read_door_config();
  show_welcome();
  door_menu();
  show_closing();
  term::out_newline();
  host::close_door();
}

void read_door_config() {
  term::out_line(color_code(term::yellow));

  // Read once: a real call's start-up read it for the serial driver already.
  if (host::read_config_file() != 0) support::runtime_failure(support::file_layer().last_dos_error);
  // Indexes 0 and 6 are not taken here, which is why bbs_name comes from index 7.
  const auto& lines = host::config_file().line;

  the_settings.ansi_report_path = lines[1].str();
  the_settings.text_report_path = lines[2].str();
  the_settings.sysop_report_path = lines[3].str();
  the_settings.welcome_file = lines[4].str();
  the_settings.report_style = lines[5];
  the_settings.bbs_name = lines[7];
  // What callers wrote is shown as caller text wherever it is shown.
  macros::set_caller_written_files(
      {the_settings.ansi_report_path, the_settings.text_report_path, the_settings.sysop_report_path});
}

void show_welcome() {
  term::out_newline();
  counted_str<255> welcome = colored({{term::yellow, "Welcome to Quillet "}});
  welcome.append(version_text);
  welcome.append(" ");
  welcome.append(notice);
  term::out_line(welcome);
  term::out_newline();
  macros::show_file(the_settings.welcome_file);
  term::wait_enter();
}

namespace {

// One choice of the menu: the letter in white between cyan brackets.
void out_menu_choice(std::string_view letter, std::string_view rest) {
  term::out_text(colored({{term::cyan, "["}, {term::white, letter}, {term::cyan, "]"}, {term::white, rest}}));
}

}  // namespace

// The test stands at the end, so the menu appears at least once even with less than a minute left.
// Any answer other than E, D or Q just draws it again.
void door_menu() {
  do {
    term::out_newline();
    // This goes through out_text_mac because @TIMELEFT@ has to be expanded; the choices after it
    // hold no macros.
    term::out_text_mac(colored({{term::blue, "<"},
                                {term::magenta, "@TIMELEFT@ "},
                                {term::white, "minutes left"},
                                {term::blue, "> "}}));
    out_menu_choice("E", "nter, ");
    out_menu_choice("D", "isplay, ");
    out_menu_choice("Q", "uit ? ");
    const auto command = term::get_command(0);
    if (command == "E") {
      enter_message();
    } else if (command == "D") {
      show_report();
    } else if (command == "Q") {
      show_closing();
      host::close_door();
    }
  } while (!support::run.logoff_requested && host::minutes_left() >= 1);
}

void enter_message() {
  // A restart replaces the entry under way: when the new entry is done,
  // control goes back to the menu, not to the old entry's question.
  for (;;) {
    term::out_newline();
    term::out_line(colored({{term::yellow, "Enter Your Message Here, No Longer Than 70 Characters Long."}}));
    // The 70 dashes match both the get_line limit and the capacity of new_message. The single
    // space sent after the ruler puts the first typed character under the first dash, not under
    // the bracket.
    const std::string ruler = "(" + std::string(70, '-') + ")";
    term::out_line(colored({{term::white, ruler}}));
    term::out_text(" ");
    term::get_line(the_settings.new_message, 70);
    // An empty entry starts over with the prompt, so write_reports is never reached from here with
    // an empty message.
    if (the_settings.new_message.empty()) continue;

    term::out_newline();
    term::out_newline();
    term::out_line(colored({{term::yellow, "("}, {term::white, the_settings.new_message}, {term::yellow, ")"}}));
    term::out_line(colored({{term::magenta, "'Q' quits Quillet without saving a message."}}));
    term::out_text_mac(colored({{term::yellow, "Is this what you want? "}, {term::green, "(Enter=yes)? "}}));

    counted_str<1> answer;
    term::get_line(answer, 1);
    support::to_upper(answer);
    term::out_newline();
    // Enter alone or Y, in either case, saves. N asks for a new message, and any other letter
    // except Q returns to the menu with nothing written.
    if (answer.empty() || answer == "Y") {
      write_reports();
      return;
    }
    if (answer == "N") continue;
    if (answer == "Q") {
      show_closing();
      host::close_door();
    }
    return;
  }
}

void show_report() {
  macros::show_file(support::run.graphics_on ? the_settings.ansi_report_path
                                             : the_settings.text_report_path);
  term::wait_enter();
}

// Only shows the text; the caller must follow it with close_door. The three dots take two pauses
// of 500 ms, one second in all.
void show_closing() {
  term::out_newline();
  term::out_newline();
  // The BBS name goes out as it stands: out_text expands no macros.
  term::out_text(colored({{term::white, "Closing "},
                          {term::red, "Quillet "},
                          {term::white, "and returning you to "},
                          {term::red, the_settings.bbs_name}}));
  term::out_text_mac(colored({{term::white, "."}}));
  support::delay_ms(500);
  term::out_text_mac(".");
  support::delay_ms(500);
  term::out_text_mac(".");
}

}  // namespace door
