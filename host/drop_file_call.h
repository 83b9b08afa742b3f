// Start-up's side of the drop files: which file describes the caller, and a
// real call made from a drop file instead of PCBOARD.SYS.
//
// The second command-line word names the system directory, as a PCBoard
// host gives it, or the caller's file itself, as today's boards give it (a
// drop file's path). A call from DOOR32.SYS, DOOR.SYS or DORINFOn.DEF
// reads no USERS file and hands nothing back: the caller is made from the
// drop file (drop_file_state.h); PCBOARD.DAT, when the directory has one,
// still gives the board's settings, and without it the defaults of a board
// of today apply (load_board_defaults, pcboard_dat.h). The caller's port is
// the drop file's: COM n of DOOR.SYS and DORINFOn.DEF, COM1 for DOOR32.SYS,
// none for a caller at the console; TARVIK_COM<n> carries it, and a setting
// always overrides what the drop file implies (a caller the drop file puts
// at the console is on COM1 when TARVIK_COM1 names a line).
#pragma once

#include <string>
#include <vector>

#include "host/drop_file.h"
#include "platform/com_layout.h"

namespace host {

struct caller_file {
  // pcboard_sys, or none when the directory holds no caller's file at all
  // (start-up then goes on as for PCBOARD.SYS, and says it is missing).
  drop_kind kind = drop_kind::none;
  std::string dos_name;
};

// The caller's file for the second command-line word (the system directory
// as start-up keeps it); in a directory DORINFOn.DEF is looked for with n
// from TARVIK_NODE. A word naming a file makes that file's directory the
// system directory. A word naming a file of no known kind, or a name too
// long for the file layer, ends the door through the fatal path.
caller_file find_caller_file();

// Loads the caller of a drop file into the run: the caller, the board's
// settings, the port and the serial driver. A drop file that cannot be
// read, or one whose handle is no open descriptor, ends the door through
// the fatal path with a message naming the file, the line and what was
// expected there. Once the file is read, and before anything else,
// set_up_lines gets the line the drop file implies for the lay-out of the
// ports (DOOR32.SYS's descriptor, as fd:N; none for a COM port).
void load_drop_caller(const caller_file& file,
                      void (*set_up_lines)(const std::vector<platform::implied_line>& implied));

// A text the fatal path can show as it stands: what came from outside (a
// drop file's line, a setting) with its '@' and '$' made '?', so that no
// macro in it is expanded, paused at or shown as the board's data.
std::string without_macros(std::string_view text);

}  // namespace host
