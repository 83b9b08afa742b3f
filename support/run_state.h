// The shared state of one run of the door: what the command line, the
// host's files and the caller's choices set, read by every layer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/call_state.h"
#include "support/counted_str.h"
#include "support/dos_file.h"

namespace support {

struct run_state {
  counted_str<20> program_name{"Orvanel"};
  counted_str<37> kit_version{"3.44 of 05-22-92"};
  // The door's own name and version, for --version; the door sets it
  // before open_door.
  std::string door_version;
  // Host paths: held whole, of any length.
  std::string config_file;
  std::string system_dir;
  // From the command line; local_logon and the door's logoff question
  // change it, everyone else asks what it means (call_state.h).
  support::run_mode run_mode = support::run_mode::standard;
  bool no_pauses = false;
  bool local_run = false;
  bool local_caller = true;
  bool use_bios_driver = true;
  bool debug_on = false;
  bool capture_on = false;
  std::string home_dir;
  // The command processor (COMSPEC) for the sysop's shell and the programs
  // the door runs.
  std::string comspec;
  bool logoff_requested = false;
  // Set by log_caller_off; the carrier check below the host reads it.
  support::logoff_state logoff_state = support::logoff_state::not_logged_off;

  // The caller, from PCBOARD.SYS and the user record.
  counted_str<8> caller_speed;
  counted_str<20> caller_first_name;
  counted_str<4> caller_language;
  bool graphics_on = false;
  counted_str<30> caller_full_name;
  int16_t caller_security = 0;
  int16_t caller_conference = 0;

  // Shared between the input layer, the time limits and the sysop console.
  bool chat_active = false;
  int16_t input_error_count = 0;
  // Receives a copy of all output while capture_on is set.
  text_file capture_file;
};
extern run_state run;

// The caller is to be logged off when the door ends: what every check that
// ends a call sets (a lost carrier, the time limit, the keyboard time-out,
// too many input errors, the sysop's lock-out or disconnect, the caller's
// own answer).
void request_logoff();

// A copy of output in the capture file while it is open (capture_on);
// false when the write failed. The host's error module opens and closes it.
bool capture_text(std::string_view text);
bool capture_line(std::string_view text);

}  // namespace support
