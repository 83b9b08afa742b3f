// The states of a call that several layers ask about, each as one type:
// the run mode and what it changes, the logoff state and the views of the
// sysop's status rows.
#pragma once

#include <cstdint>

namespace support {

// The run mode: the first letter of the command line's third word, or what
// the call became. Each mode's effects are answered by the queries below.
enum class run_mode : uint8_t {
  standard,    // '-', the default: a remote call with every check
  no_warning,  // 'N': as standard, without the disconnect warning
  unlimited,   // 'R': no time limit and no messages about the line
  local,       // 'K': a local sysop call (set by local_logon)
  goodbye,     // 'G': the caller chose to log off (set by the door)
  other,       // any other letter
};

run_mode run_mode_of_letter(char letter);

bool time_limit_enforced(run_mode mode);
bool carrier_loss_reported(run_mode mode);
bool disconnect_warning_shown(run_mode mode);
// PCBOARD.SYS without a valid caller deletes $DOOR.BAT.
bool invalid_caller_deletes_door_bat(run_mode mode);
// The More prompt shows the minutes left in front of its question.
bool time_status_at_more(run_mode mode);
// The caller log says "Automatically" and the logoff is a goodbye.
bool logoff_is_goodbye(run_mode mode);

// Whether logoff processing has run (the values are the host's own): a
// carrier lost after it is no news.
enum class logoff_state : int16_t { not_logged_off = -99, logged_off = -85 };

// The views of the sysop's status rows; the layers below the console ask
// for the normal one after their work.
enum class status_mode : uint8_t { normal, key_help, areas, user_info };

}  // namespace support
