// The caller's record of the host's USERS file: read at start-up, written
// back at exit, everything the door does not own carried through.
#pragma once

#include <cstdint>

#include "support/host_data.h"

namespace host {

void read_user_rec(support::user_rec& buffer, uint16_t number);
void write_user_rec(const support::user_rec& buffer, uint16_t number);
void load_user();
void save_user();
uint16_t kbytes_left();

}  // namespace host
