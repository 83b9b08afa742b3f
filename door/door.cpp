// Quillet's own flow: configuration, welcome, menu, message entry, closing.
#include "door/door.h"

#include "host/exit_log.h"
#include "host/startup.h"
#include "host/time_limits.h"
#include "macros/display.h"
#include "support/dos_file.h"
#include "support/run_state.h"
#include "support/strings.h"
#include "support/upcalls.h"
#include "term/input.h"
#include "term/output.h"
#include "term/prompts.h"

namespace door {

door_settings settings;

void reset_settings() { settings = door_settings{}; }

namespace {

using support::counted_str;
using term::color_code;

constexpr std::string_view program_title = "Quillet v1.20";
constexpr std::string_view version_text = "1.20, 05-26-92";

}  // namespace

void door_main() {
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

  support::text_file config;
  support::text_assign(config, support::run.config_file);
  if (support::text_reset(config) != 0) support::runtime_failure(support::files.last_dos_error);
  counted_str<255> lines[9];
  for (auto& line : lines)
    if (!support::text_read_line(config, line)) line.clear();
  support::text_close(config);

  settings.ansi_report_path = lines[1];
  settings.text_report_path = lines[2];
  settings.sysop_report_path = lines[3];
  settings.welcome_file = lines[4];
  settings.report_style = lines[5];
  settings.bbs_name = lines[7];
}

void show_welcome() {
  term::out_newline();
  counted_str<255> welcome = color_code(term::yellow);
  welcome.append("Welcome to Quillet ");
  welcome.append(version_text);
  welcome.append(" ");
  welcome.append(notice);
  term::out_line(welcome);
  term::out_newline();
  macros::show_file(settings.welcome_file);
  term::wait_enter();
}

namespace {

// One choice of the menu: the letter in white between cyan brackets.
void out_menu_choice(std::string_view letter, std::string_view rest) {
  counted_str<255> text = color_code(term::cyan);
  text.append("[");
  text.append(color_code(term::white));
  text.append(letter);
  text.append(color_code(term::cyan));
  text.append("]");
  text.append(color_code(term::white));
  text.append(rest);
  term::out_text(text);
}

}  // namespace

void door_menu() {
  do {
    term::out_newline();
    counted_str<255> time_left = color_code(term::blue);
    time_left.append("<");
    time_left.append(color_code(term::magenta));
    time_left.append("@TIMELEFT@ ");
    time_left.append(color_code(term::white));
    time_left.append("minutes left");
    time_left.append(color_code(term::blue));
    time_left.append("> ");
    term::out_text_mac(time_left);
    out_menu_choice("E", "nter, ");
    out_menu_choice("D", "isplay, ");
    out_menu_choice("Q", "uit ? ");
    term::get_command(0);

    const auto& command = support::run.command_buffer;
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
    counted_str<255> heading = color_code(term::yellow);
    heading.append("Enter Your Message Here, No Longer Than 70 Characters Long.");
    term::out_line(heading);
    counted_str<255> ruler = color_code(term::white);
    ruler.append("(");
    ruler.append(std::string(70, '-'));
    ruler.append(")");
    term::out_line(ruler);
    term::out_text(" ");
    term::get_line(settings.new_message, 70);
    if (settings.new_message.empty()) continue;

    term::out_newline();
    term::out_newline();
    counted_str<255> echo = color_code(term::yellow);
    echo.append("(");
    echo.append(color_code(term::white));
    echo.append(settings.new_message);
    echo.append(color_code(term::yellow));
    echo.append(")");
    term::out_line(echo);
    counted_str<255> hint = color_code(term::magenta);
    hint.append("'Q' quits Quillet without saving a message.");
    term::out_line(hint);
    counted_str<255> question = color_code(term::yellow);
    question.append("Is this what you want? ");
    question.append(color_code(term::green));
    question.append("(Enter=yes)? ");
    term::out_text_mac(question);

    counted_str<1> answer;
    term::get_line(answer, 1);
    support::to_upper(answer);
    term::out_newline();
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
  macros::show_file(support::run.graphics_on ? settings.ansi_report_path
                                             : settings.text_report_path);
  term::wait_enter();
}

void show_closing() {
  term::out_newline();
  term::out_newline();
  counted_str<255> closing = color_code(term::white);
  closing.append("Closing ");
  closing.append(color_code(term::red));
  closing.append("Quillet ");
  closing.append(color_code(term::white));
  closing.append("and returning you to ");
  closing.append(color_code(term::red));
  closing.append(settings.bbs_name);
  term::out_text(closing);
  counted_str<30> dot = color_code(term::white);
  dot.append(".");
  term::out_text_mac(dot);
  support::delay_ms(500);
  term::out_text_mac(".");
  support::delay_ms(500);
  term::out_text_mac(".");
}

}  // namespace door
