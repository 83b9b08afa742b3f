// Start-up: the modules in their order, the command line, a real call from
// the host's files or a local sysop call, and everything open_door readies
// before the door talks to the caller.
#include "host/startup.h"

#include <cstdio>
#include <string>
#include <vector>

#include "host/config_file.h"
#include "host/drop_file_call.h"
#include "host/errors.h"
#include "host/exchange_files.h"
#include "host/exit_log.h"
#include "host/hooks.h"
#include "host/pcboard_dat.h"
#include "host/pcboard_sys.h"
#include "host/time_limits.h"
#include "host/user_record.h"
#include "platform/pc_bus.h"
#include "platform/state_reset.h"
#include "serial/carrier.h"
#include "serial/com.h"
#include "support/dos_file.h"
#include "support/host_data.h"
#include "support/run_state.h"
#include "support/strings.h"
#include "term/input.h"
#include "term/local_screen.h"
#include "term/output.h"

namespace host {

namespace {

struct startup_state {
  // The failure handler that was in place when install_handlers put the
  // door's own in front of it; the run-time failure path puts it back first.
  platform::failure_handler previous_failure_handler = nullptr;
};
startup_state startup;

[[maybe_unused]] const bool registered =
    platform::register_reset(platform::layer::host, [] { startup = startup_state{}; });

using support::board;
using support::counted_str;
using support::run;
namespace sys = support::sys;

constexpr uint16_t local_time_allowed = 120;

const std::vector<std::string>& command_words() {
  static const std::vector<std::string> none;
  platform::environment* env = platform::active().env;
  return env ? env->words() : none;
}

std::string current_directory() {
  platform::file_system* fs = platform::active().files;
  return fs ? fs->current_dir() : std::string();
}

// The running program's file name, without its directory and extension.
counted_str<20> program_file_name() {
  platform::environment* env = platform::active().env;
  std::string path = env ? env->program_path() : std::string();
  std::size_t slash = path.find_last_of("\\/:");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return counted_str<20>(name.substr(0, name.find('.')));
}

// A fault of the lay-out that ends the door: a setting that is not a line,
// or a line that cannot be opened. A port the virtual PC has no UART for is
// the machine's lay-out, as a PC without that card, and only warned of: the
// call then has no carrier.
bool ends_the_door(const platform::com_line_error& error) {
  using kind = platform::com_line_error::kind;
  return error.what == kind::bad_setting || error.what == kind::cannot_open;
}

void warn_of_line(const platform::com_line_error& error) {
  if (!ends_the_door(error)) std::fprintf(stderr, "%s\n", error.text().c_str());
}

// The caller's line is part of the set-up: every port's line is opened
// first, before the host's files are read, and one that cannot be read or
// opened ends the door through the fatal path naming its setting and the
// system's reason; the host's files, and its caller log, are then as the
// host left them. A line that opened and then goes away is a lost carrier
// later, as ever.
void set_up_lines(const std::vector<platform::implied_line>& implied) {
  for (const platform::com_line_error& error : platform::prepare_pc_hardware(implied, warn_of_line))
    if (ends_the_door(error)) error_stop(without_macros(error.text()));
}

// A real call: the lines, then PCBOARD.SYS with PCBOARD.DAT and the USERS
// file as the host leaves them; or a drop file, whose line it implies.
void load_real_caller() {
  caller_file file = find_caller_file();
  if (file.kind == drop_kind::none || file.kind == drop_kind::pcboard_sys) {
    set_up_lines({});
    load_pcboard_sys();
    load_pcboard_dat();
    choose_comm_driver();
    load_user();
  } else {
    load_drop_caller(file, set_up_lines);
  }
}

}  // namespace

void initialise_modules() {
  term::screen_init();
  init_debug_switch();
  support::load_retry_count();
  init_host_defaults();
  run.capture_on = false;
  serial::clear_queues();
}

void init_debug_switch() {
  support::send_diagnostics_to(nullptr);
  run.debug_on = platform::environment_value("VEXDEBUG") == "ON";
}

void init_host_defaults() {
  run.kit_version = "3.44 of 05-22-92";
  // The records zero and the settings empty (the caller log's path with
  // them), then the PCBOARD.SYS image blank as before any caller.
  support::clear_host_records();
  board.pcb.fill(' ');
  run.caller_speed.clear();
  run.caller_full_name.clear();
  run.caller_first_name.clear();
  run.caller_language.clear();
  term::clear_command_line();
  run.home_dir.clear();
  term::line_count().reset();
  run.logoff_state = support::logoff_state::not_logged_off;

  board.pcb.set_text(sys::display_flag, "-1");
  board.pcb.set_text(sys::connect_text, "Local");
  board.pcb.set_text(sys::baud_text, "19200");

  init_time_classes();

  const std::vector<std::string>& words = command_words();
  // Whole: a host path of any length (a DOS door cut them at 50).
  if (words.size() > 0) run.config_file = words[0];
  if (words.size() > 1) run.system_dir = words[1];
  // A root directory such as C:\ becomes C:, so that joining a name to it
  // gives C:\NAME.
  if (run.system_dir.size() == 3) run.system_dir.resize(2);
  if (words.size() > 2 && !words[2].empty()) run.run_mode = support::run_mode_of_letter(words[2][0]);
  run.no_pauses = words.size() > 2 && words[2].size() == 2 && words[2][1] == 'G';

  set_system_paths(run.system_dir);
  run.comspec = platform::environment_value("COMSPEC");
}

void install_handlers() {
  // Ctrl-C, Ctrl-\ and Ctrl-Break: the process service settled those
  // signals when it was made, so no interrupt key ends the door, and this
  // host has no DOS break flag or critical-error vector to set or put back.
  // What is left is the run-time failure path in front of the handler that
  // was there before.
  platform::failure_handler current = platform::current_failure_handler();
  if (current == runtime_error_exit) return;
  startup.previous_failure_handler = current;
  platform::set_failure_handler(runtime_error_exit);
}

platform::failure_handler previous_failure_handler() { return startup.previous_failure_handler; }

void runtime_error_exit(uint16_t failure_number, uintptr_t code_address) {
  platform::set_failure_handler(startup.previous_failure_handler);
  std::string text("Runtime error: ");
  text.append(support::word_to_text(failure_number).view());
  text.append(" PC=");
  text.append(support::hex_word(static_cast<uint16_t>(code_address >> 16)).view());
  text.append(":");
  text.append(support::hex_word(static_cast<uint16_t>(code_address)).view());
  fatal_error(text);
}

void runtime_failure(uint16_t failure_number) { runtime_error_exit(failure_number, 0); }

namespace {

std::string usage_line() { return "Usage:   " + run.program_name.str() + " CONFIG_FILE SYSTEM_DIR [LOCAL]"; }
constexpr std::string_view example_line = "Example: tarvik tarvik.cnf c:\\pcb2 LOCAL";

// What --help and --version print: plain text on standard output, for a
// terminal or a pipe, with none of the local screen's drawing.
[[noreturn]] void print_and_end(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  platform::exit_program(0);
}

void answer_help_or_version(const std::vector<std::string>& words) {
  if (words.empty()) return;
  if (words[0] == "--help") {
    print_and_end("\n" + usage_line() + "\n" + std::string(example_line) +
                  "\n\n"
                  "  CONFIG_FILE  the door's configuration file (nine lines)\n"
                  "  SYSTEM_DIR   the board's system directory, with PCBOARD.SYS and PCBOARD.DAT\n"
                  "  RUNMODE      an optional third word: its first letter is the run mode\n"
                  "  LOCAL        last: a local sysop call, without PCBOARD.SYS\n"
                  "  --help       this text\n"
                  "  --version    the door's and the framework's versions\n"
                  "\n"
                  "The manual page quillet(1) describes the settings, the files, the signals\n"
                  "and the exit codes.\n");
  }
  if (words[0] == "--version") {
    std::string door = run.door_version.empty() ? run.program_name.str() : run.door_version;
    print_and_end(door + "\nTarvik door framework " + run.kit_version.str() + "\n");
  }
}

}  // namespace

void open_door() {
  counted_str<20> name = program_file_name();
  if (!name.empty()) run.program_name = name;
  install_handlers();

  const std::vector<std::string>& words = command_words();
  // Asked by a person or a packaging script, not by a BBS: no BBS passes a
  // configuration file of these names.
  answer_help_or_version(words);
  if (words.size() < 2) {
    support::console_write_line("");
    support::console_write_line(usage_line());
    support::console_write_line(example_line);
    error_stop(" Invalid command parameters");
  }
  run.local_run = words.back() == "LOCAL";

  if (run.local_run) {
    local_logon();
  } else {
    load_real_caller();
  }

  term::color_white_on_black();
  serial::com_open();
  serial::check_carrier();
  hooks().open_status_line();

  load_door_names();
  if (run.debug_on) open_capture();
  term::clear_command_line();
  if (run.capture_on) {
    std::string line(support::today_mmddyy().view());
    line.append(" ");
    line.append(support::now_hhmm().view());
    line.append(" (");
    line.append(run.caller_speed.view());
    line.append(") ");
    line.append(run.caller_full_name.view());
    support::capture_line(line);
  }
  check_event(1);
}

void choose_comm_driver() {
  run.home_dir = current_directory();
  run.use_bios_driver = true;
  if (run.config_file == "NONE") return;

  if (read_config_file() != 0) cant_open(10000);
  counted_str<255> first_line = config_file().line[0];
  support::to_upper(first_line);
  // The interrupt-driven driver only serves a caller on the line.
  if (!run.local_caller && (first_line[0] == 'I' || first_line[0] == 'H')) run.use_bios_driver = false;
}

void local_logon() {
  run.run_mode = support::run_mode::local;
  run.home_dir = current_directory();
  run.caller_speed = "Local";
  run.caller_full_name = "SYSOP";
  run.caller_first_name = "SYSOP";

  support::pcboard_sys_rec& pcb = board.pcb;
  pcb.set_text(sys::logon_time, support::now_hhmm());
  pcb.set_text(sys::caller_alarm_flag, "-1");
  pcb.set_word(sys::user_number, 1);
  pcb.set_ch(sys::graphics_mode, 'N');
  pcb.set_text(sys::full_name_field, "SYSOP");
  pcb.set_word(sys::logon_minute, support::mins_since_midnight());
  pcb.set_word(sys::time_allowed, local_time_allowed);
  pcb.set_word(sys::event_adjust, 0);
  pcb.set_word(sys::credit_minutes, 0);
  pcb.set_word(sys::added_minutes, 0);
  pcb.set_byte(sys::conference_byte, 0);
  run.graphics_on = false;

  load_pcboard_dat();
  load_user();
  if (board.dat.local_graphics) {
    run.graphics_on = true;
    pcb.set_ch(sys::graphics_mode, 'Y');
  }

  std::string entry("@SYSDATE@ (@SYSTIME@) ");
  if (board.dat.networked) entry.append("($NODE$)");
  entry.append(" SYSOP (Local) ");
  entry.append(run.program_name.view());
  log_entry(entry);
}

}  // namespace host
