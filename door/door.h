// Quillet, the last-caller door: its configuration, main sequence, welcome,
// menu, message entry and the three reports.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "support/counted_str.h"
#include "term/output.h"

namespace door {

struct door_settings {
  // Host paths and a display file's name, as the configuration gives them.
  std::string ansi_report_path;
  std::string text_report_path;
  std::string sysop_report_path;
  std::string welcome_file;
  support::counted_str<255> report_style;
  support::counted_str<255> bbs_name;
  support::counted_str<70> new_message;
};
// Read here; read_door_config and message entry set them.
const door_settings& settings();

// The version and the notice that end the welcome line and the reports'
// banner; --version says the same.
inline constexpr std::string_view version_text = "1.20, 05-26-92";
inline constexpr std::string_view notice = "(Freeware)";

// A text in colours: each part preceded by its colour's escape (which is
// empty when the caller has no graphics).
struct colored_part {
  term::color color;
  std::string_view text;
};
support::counted_str<255> colored(std::initializer_list<colored_part> parts);

[[noreturn]] void door_main();
void read_door_config();
void show_welcome();
void door_menu();
void enter_message();
void show_report();
void show_closing();
void write_reports();

}  // namespace door
