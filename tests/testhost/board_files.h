// The files of a whole board, consistent with one another: the door's
// configuration, PCBOARD.DAT, PCBOARD.SYS and the USERS file, so a test
// changes only what it is about and writes the rest as it stands.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tests/testhost/board.h"
#include "tests/testhost/door_config.h"
#include "tests/testhost/pcboard_dat.h"
#include "tests/testhost/pcboard_sys.h"
#include "tests/testhost/users_file.h"

namespace testhost {

struct board_files {
  board_files();

  std::string config_name = "QUILLET.CFG";
  door_config config;
  pcboard_dat dat;
  pcboard_sys sys;    // the caller on record 2
  users_file users;   // record 1 the sysop, record 2 the caller

  // Writes the configuration, PCBOARD.DAT and PCBOARD.SYS into the board's
  // directory (the system directory C:\) and the USERS file where line 29 of
  // PCBOARD.DAT puts it.
  bool write_to(const board& b) const;
};

// PCBOARD.SYS and the USERS file as the door left them, read back by field;
// nothing when the file is missing.
std::optional<pcboard_sys> read_pcboard_sys(const board& b, std::string_view name = "PCBOARD.SYS");
std::optional<users_file> read_users_file(const board& b, std::string_view name = "USERS");

// The name inside the board of a DOS path on drive C: ("C:\GEN\WELCOME" ->
// "GEN/WELCOME"), when the door is started in the board directory; nothing
// for a path elsewhere.
std::optional<std::string> board_name_of(std::string_view dos_path);

}  // namespace testhost
