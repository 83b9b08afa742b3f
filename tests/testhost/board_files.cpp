/*
 * Builds a default set of board files and moves it to and from a board directory. Writing goes
 * through board::write and reading through board::read, with the DOS path of the USERS file
 * translated by board_name_of in between.
 */
#include "tests/testhost/board_files.h"

#include <gtest/gtest.h>

namespace testhost {

// The order matters: the sysop becomes record 1 and the default caller record 2, the number
// PCBOARD.SYS carries by default.
board_files::board_files() {
  users.records.push_back(sysop_record());
  users.records.emplace_back();
}

// Letter case is kept, and "C:\" alone gives an empty name, which board::path takes as the board
// directory itself.
std::optional<std::string> board_name_of(std::string_view dos_path) {
  if (dos_path.size() < 3 || (dos_path[0] != 'C' && dos_path[0] != 'c') || dos_path[1] != ':' ||
      (dos_path[2] != '\\' && dos_path[2] != '/')) {
    return std::nullopt;
  }
  std::string name(dos_path.substr(3));
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  return name;
}

std::optional<pcboard_sys> read_pcboard_sys(const board& b, std::string_view name) {
  const auto bytes = b.read(name);
  if (!bytes) return std::nullopt;
  return pcboard_sys::from_bytes(*bytes);
}

std::optional<users_file> read_users_file(const board& b, std::string_view name) {
  const auto bytes = b.read(name);
  if (!bytes) return std::nullopt;
  return users_file::from_bytes(*bytes);
}

bool board_files::write_to(const board& b) const {
  // Checked before anything is written, so a path off drive C: leaves the board untouched. The
  // writes below stop at the first that fails.
  const auto users_name = board_name_of(dat.get(dat_line::users_path));
  if (!users_name) {
    ADD_FAILURE() << "PCBOARD.DAT puts the USERS file outside the board: "
                  << dat.get(dat_line::users_path);
    return false;
  }
  return b.write(config_name, config.bytes()) && b.write("PCBOARD.DAT", dat.bytes()) &&
         b.write("PCBOARD.SYS", sys.bytes()) && b.write(*users_name, users.bytes());
}

}  // namespace testhost
