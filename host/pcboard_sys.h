// PCBOARD.SYS: how the host hands the caller to the door and takes the
// caller back. Read with its real length and written back with exactly the
// same counts, every byte the door does not own carried through.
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

void load_pcboard_sys();
void read_pcboard_sys();
void write_pcboard_sys();
void clear_pcboard_sys();
void set_fixed_field(uint8_t* field, uint16_t width, std::string_view text);

}  // namespace host
