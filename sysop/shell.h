// The sysop's heavier interventions: a shell while the caller waits,
// lock-out, disconnect, and input fed from a file.
#pragma once

#include <cstdint>

#include "support/dos_file.h"

namespace sysop {

struct shell_state {
  bool redirect_on = false;
  support::text_file redirect_file;
};
extern shell_state shell;
void reset_shell();

void sysop_shell();
void lock_out();
void auto_disconnect();
void input_from_file();
// The next key from the input file while one feeds the input; closes it at
// its end. False when no file gives a key.
bool redirected_key(uint8_t& key);

}  // namespace sysop
