// PCBOARD.SYS: how the host hands the caller to the door and takes the
// caller back. Read with its real length (up to 65535 bytes; a longer file
// ends the run) and written back with exactly the same bytes, every byte the
// door does not own carried through, replacing the file whole.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/counted_str.h"

namespace host {

struct sys_paths {
  support::counted_str<50> pcboard_sys;  // system_dir\PCBOARD.SYS
  support::counted_str<50> door_bat;     // system_dir\$DOOR.BAT
};
extern sys_paths paths;

// Forgets the bytes of a long file kept beyond the record's tail.
void reset_pcboard_sys();
void load_pcboard_sys();
void read_pcboard_sys();
void write_pcboard_sys();
void clear_pcboard_sys();
void set_fixed_field(uint8_t* field, uint16_t width, std::string_view text);

}  // namespace host
