// The small files the door exchanges with the host and with the programs it
// runs: $DOOR.BAT, $DOOR.RES, $DOOR.CMD and the capture file.
#pragma once

#include <string>

#include "support/counted_str.h"

namespace host {

struct door_names {
  std::string door_result_path;
  support::counted_str<50> scratch_name;
  support::counted_str<50> mail_name;
  std::string capture_name;
};
// Read here; load_door_names sets them.
const door_names& door_file_names();
void load_door_names();
void read_door_cmd();

}  // namespace host
