// PCBOARD.SYS: how the host hands the caller to the door and takes the
// caller back. Read with its real length (up to 65535 bytes; a longer file
// ends the run) and written back with exactly the same bytes, every byte the
// door does not own carried through, replacing the file whole.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/counted_str.h"

namespace host {

struct sys_paths {
  std::string pcboard_sys;  // system_dir\PCBOARD.SYS
  std::string door_bat;     // system_dir\$DOOR.BAT
};
// Read here; set_system_paths sets them.
const sys_paths& system_file_paths();
// PCBOARD.SYS and $DOOR.BAT in the system directory (joined as join_path
// joins, so cut at 50).
void set_system_paths(std::string_view system_dir);
void load_pcboard_sys();
void read_pcboard_sys();
void write_pcboard_sys();
void clear_pcboard_sys();
void set_fixed_field(uint8_t* field, uint16_t width, std::string_view text);

}  // namespace host
