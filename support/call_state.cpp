#include "support/call_state.h"

namespace support {

namespace {

// What each run mode changes. A letter the table does not name gets the
// last row: nothing of a remote call's checks, and the time status shown.
struct run_mode_row {
  char letter;
  run_mode mode;
  bool time_limit;
  bool carrier_loss;
  bool disconnect_warning;
  bool deletes_door_bat;
  bool time_status;
  bool goodbye;
};

constexpr run_mode_row run_modes[] = {
    // letter mode                  limit  carrier warning door_bat status goodbye
    {'-', run_mode::standard,      true,  true,  true,  true,  true,  false},
    {'N', run_mode::no_warning,    true,  true,  false, true,  true,  false},
    {'R', run_mode::unlimited,     false, false, false, true,  true,  false},
    {'K', run_mode::local,         false, false, false, false, false, false},
    {'G', run_mode::goodbye,       false, false, false, false, true,  true},
    {'\0', run_mode::other,        false, false, false, false, true,  false},
};

const run_mode_row& row_of(run_mode mode) {
  for (const auto& row : run_modes)
    if (row.mode == mode) return row;
  return run_modes[sizeof run_modes / sizeof run_modes[0] - 1];
}

}  // namespace

run_mode run_mode_of_letter(char letter) {
  for (const auto& row : run_modes)
    if (row.letter == letter && row.mode != run_mode::other) return row.mode;
  return run_mode::other;
}

bool time_limit_enforced(run_mode mode) { return row_of(mode).time_limit; }
bool carrier_loss_reported(run_mode mode) { return row_of(mode).carrier_loss; }
bool disconnect_warning_shown(run_mode mode) { return row_of(mode).disconnect_warning; }
bool invalid_caller_deletes_door_bat(run_mode mode) { return row_of(mode).deletes_door_bat; }
bool time_status_at_more(run_mode mode) { return row_of(mode).time_status; }
bool logoff_is_goodbye(run_mode mode) { return row_of(mode).goodbye; }

key_press key_of_byte(uint8_t byte) {
  // 255 was the host's code for "nothing to deliver".
  constexpr uint8_t nothing_code = 255;
  switch (byte) {
    case no_more_input_code: return no_more_input_key;
    case nothing_code: return nothing_key;
    case ctrl_k: return output_aborted_key;
    default: return key_press::typed(byte);
  }
}

}  // namespace support
