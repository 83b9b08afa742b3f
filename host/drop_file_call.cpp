// Which file describes the caller, and a real call made from a drop file;
// what each part does is told in drop_file_call.h.
#include "host/drop_file_call.h"

#include <cstdio>
#include <string>

#include "host/config_file.h"
#include "host/drop_file_state.h"
#include "host/errors.h"
#include "host/pcboard_dat.h"
#include "host/pcboard_sys.h"
#include "host/startup.h"
#include "platform/services.h"
#include "serial/com.h"
#include "support/dos_file.h"
#include "support/host_data.h"
#include "support/run_state.h"
#include "support/strings.h"

namespace host {

namespace {

using support::run;

// DORINFOn.DEF names hold one to three digits.
constexpr uint16_t highest_node = 999;

[[noreturn]] void fail(std::string_view message) { error_stop(without_macros(message)); }

// TARVIK_NODE: this node's number, for DORINFOn.DEF; 0 (DORINFO1.DEF) when
// unset, and when it cannot be read (said on standard error).
uint16_t this_node() {
  std::string text = platform::environment_value("TARVIK_NODE");
  if (text.empty()) return 0;
  uint32_t node = 0;
  bool number = text.size() <= 3;
  for (char c : text) {
    if (c < '0' || c > '9') number = false;
    if (number) node = node * 10 + static_cast<uint32_t>(c - '0');
  }
  if (number && node >= 1 && node <= highest_node) return static_cast<uint16_t>(node);
  std::fprintf(stderr, "TARVIK_NODE=%s is not a node number from 1 to %u; DORINFO1.DEF is looked for\n",
               text.c_str(), highest_node);
  return 0;
}

// A TARVIK_COM<n> is given: it carries COM n whatever the drop file says.
bool line_setting_given(int com_number) {
  return !platform::environment_value("TARVIK_COM" + std::to_string(com_number)).empty();
}

bool names_a_file(std::string_view word) {
  platform::file_system* fs = platform::active().files;
  constexpr uint8_t files_only =
      platform::attr_read_only | platform::attr_hidden | platform::attr_system | platform::attr_archive;
  return fs && !word.empty() && word.find_first_of("*?") == std::string_view::npos &&
         fs->find_first(word, files_only);
}

std::string_view base_name(std::string_view dos_name) {
  std::size_t cut = dos_name.find_last_of("\\/:");
  return cut == std::string_view::npos ? dos_name : dos_name.substr(cut + 1);
}

// The port of the drop file's caller, and what the line to it is.
struct caller_port {
  uint16_t number = 0;  // COM n; 0 for a caller at the console
  std::vector<platform::implied_line> implied;
};

caller_port port_of(drop_caller& caller, std::string_view label) {
  caller_port port;
  switch (caller.line.kind) {
    case drop_line_kind::com_port:
      port.number = caller.line.com_port;
      break;
    case drop_line_kind::descriptor:
      // DOOR32.SYS hands the caller's line over as a descriptor, which the
      // door takes as COM1's line; a TARVIK_COM1 setting stands instead.
      port.number = 1;
      if (line_setting_given(1)) break;
      if (!descriptor_is_open(caller.line.descriptor))
        fail(std::string(label) + " line 2: descriptor " + std::to_string(caller.line.descriptor) +
             " is not open (the caller's socket or port, handed over open)");
      // The local console and keyboard were given standard input and output
      // when the door started; a caller there would get the console's bytes
      // too and type into the sysop's keys. The setting that keeps them off
      // must be given before start, so say which.
      if (caller.line.descriptor <= 2)
        fail(std::string(label) + " line 2: descriptor " + std::to_string(caller.line.descriptor) +
             " is standard input or output: set TARVIK_COM1=stdio to keep the console off it");
      port.implied.push_back({1, "fd:" + std::to_string(caller.line.descriptor) + (caller.line.telnet ? ",telnet" : ""),
                              std::string(label)});
      break;
    case drop_line_kind::local:
      // At the console, unless the sysop gave COM1 a line: then the caller
      // is there (a board whose drop file says local while the caller is
      // on standard input).
      if (!line_setting_given(1)) break;
      port.number = 1;
      caller.line.kind = drop_line_kind::com_port;
      caller.line.com_port = 1;
      break;
  }
  return port;
}

// The settings a drop file can give a board without PCBOARD.DAT.
void take_board_names(const drop_caller& caller) {
  support::pcboard_dat& dat = support::board.dat;
  support::savestr(dat.sysop_name, caller.sysop_name.empty() ? std::string_view("SYSOP") : caller.sysop_name.view());
  support::savestr(dat.board_name, caller.bbs_name.view());
  support::savestr(dat.node_text, std::to_string(caller.node));
}

// @BOARDNAME@ on a board whose drop file does not name it: the BBS name
// of the door's configuration (line 8), which the door shows anyway.
void take_board_name_of_config() {
  if (run.config_file == "NONE" || read_config_file() != 0) return;
  support::counted_str<255> name = config_file().line[7];
  support::trim_right(name);
  support::savestr(support::board.dat.board_name, name.view());
}

}  // namespace

std::string without_macros(std::string_view text) {
  std::string plain(text);
  for (char& c : plain)
    if (c == '@' || c == '$') c = '?';
  return plain;
}

caller_file find_caller_file() {
  drop_file_place place = find_drop_file(run.system_dir, this_node());
  if (!place.error.empty()) {
    // A word naming a file that is no drop file is the sysop's mistake. A
    // directory whose drop files' names would be too long for the reader
    // is left to the PCBoard way in, as it always was.
    if (names_a_file(run.system_dir)) fail(place.error);
    return {};
  }
  caller_file file{place.kind, place.dos_name};
  if (place.kind == drop_kind::none) return file;

  // A file named by its path: its directory is the system directory (the
  // current one for a bare name).
  std::string directory = place.directory.empty() ? std::string(".") : place.directory;
  if (directory != run.system_dir) {
    // Whole, however long, as every host path.
    run.system_dir = directory;
    set_system_paths(run.system_dir);
  }
  return file;
}

void load_drop_caller(const caller_file& file,
                      void (*set_up_lines)(const std::vector<platform::implied_line>& implied)) {
  // DOOR32.SYS's handle is not read when TARVIK_COM1 gives the line: some
  // boards that give their doors standard input write -1 there.
  drop_result read = read_drop_file(file.dos_name, file.kind, line_setting_given(1));
  if (!read.ok()) fail(read.error.message);
  drop_caller& caller = read.caller;
  caller_port port = port_of(caller, base_name(file.dos_name));
  set_up_lines(port.implied);

  const bool board_has_dat = support::file_exists(support::join_path(run.system_dir, "PCBOARD.DAT"));
  if (board_has_dat) {
    load_pcboard_dat();
  } else {
    load_board_defaults();
    take_board_names(caller);
  }
  // After PCBOARD.DAT, whose port line is the node's: the drop file says
  // where this caller is.
  serial::com_select_port(port.number);

  take_caller_state(caller_state_from(caller, support::mins_since_midnight()));
  choose_comm_driver();
  if (!board_has_dat && support::board.dat.board_name.view().empty()) take_board_name_of_config();
}

}  // namespace host
