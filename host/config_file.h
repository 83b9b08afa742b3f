// The door's configuration file (the first command-line word): nine lines
// of text, read once. The first line is the framework's (it chooses the
// serial driver at start-up); the door takes its settings from the others.
#pragma once

#include <cstdint>

#include "support/counted_str.h"

namespace host {

inline constexpr int config_line_count = 9;

// Each line as read: up to 255 characters, nothing trimmed or upper-cased;
// a line the file does not have is empty.
struct config_lines {
  support::counted_str<255> line[config_line_count];
};

// Reads the file named by config_file the first time it is asked, and
// keeps its lines; gives the I/O result of that open (0 once the lines
// are there). Each caller decides what a failure means: start-up ends with
// "Can't open" 10000, the door with a run-time failure of the DOS error.
uint16_t read_config_file();
// The lines read (all empty before read_config_file succeeded).
const config_lines& config_file();

}  // namespace host
