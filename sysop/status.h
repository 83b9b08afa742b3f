// The sysop's status rows at the bottom of the local screen, and the
// dispatch of every sysop key.
#pragma once

#include <cstdint>

#include "support/counted_str.h"

namespace sysop {

enum status_mode : uint8_t { normal = 0, key_help = 1, areas = 2, user_info = 3 };

struct status_state {
  uint8_t last_status_mode = normal;
  uint16_t areas_first = 0;
  support::counted_str<76> areas_ruler{
      "      M.........1.........2.........3.........4.........5.........6........."};
};
extern status_state status;
void reset_status();

void draw_status_line(uint8_t mode);
void open_status_line();
void close_status_line();
void sysop_key(uint8_t scan_code);
void pad_column(uint8_t column);

}  // namespace sysop
