// The sysop's heavier interventions: a shell while the caller waits,
// lock-out, disconnect, and input fed from a file.
#pragma once

#include <cstdint>

#include "support/dos_file.h"

namespace sysop {

// A file is feeding the input (Alt-I).
bool input_file_open();

void sysop_shell();
void lock_out();
void auto_disconnect();
void input_from_file();
// The next key from the input file while one feeds the input; closes it at
// its end. False when no file gives a key.
bool redirected_key(uint8_t& key);

}  // namespace sysop
