// A caller read from a drop file, made into the state every other module
// already reads for a PCBoard call: the PCBOARD.SYS image, the user record
// and the caller's fields of the run. Nothing downstream needs to know
// which file the caller came from.
//
// The making is a pure function of the caller and the minute of the day,
// so it is tested without files; taking it into the run is a handful of
// plain assignments.
//
// What each part gets (everything not named is blank text, zero numbers):
//   PCBOARD.SYS image  display, printer, page bell and caller alarm flags
//                      from the drop file (DOOR.SYS lines 6 to 9, else on,
//                      off, off, on); sysop flag blank; graphics 'Y', 'N' or
//                      '7'; connect and baud text alike: "Local", or the
//                      speed (see speed_text); user number; first name and
//                      full name (the name shown); logon time and minute =
//                      now; time allowed and minutes left = the minutes left
//                      (at most 32767); downloads unlimited (32767 K);
//                      conference 0; no time adjustments. Its read counts
//                      stay 0: a drop file's caller is never written back
//                      as PCBOARD.SYS.
//   user record        city, phones, security (at most 255; also the level
//                      after expiry, so no expiry check lowers it), page
//                      length, expert 'Y'/'N', times on, last date on (also
//                      the date for newer files), expiry date; no transfers,
//                      no conference.
//   run fields         local_caller, caller_speed, graphics_on, the 7-bit
//                      cut of the serial port, caller_first_name,
//                      caller_language (none), caller_full_name,
//                      caller_security, caller_conference (0): as
//                      load_pcboard_sys and load_user derive them from the
//                      two images.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/drop_file.h"
#include "support/counted_str.h"
#include "support/host_data.h"

namespace host {

// The name the door shows, logs and puts in the reports: the alias when the
// drop file gives one, else the real name. The reports are read by every
// later caller, and on a board of aliases the real name is not theirs to
// read.
std::string_view shown_name(const drop_caller& caller);

// The speed as the 5-character connect text: "Local" for a local caller;
// the rate in digits up to 99999; in thousands with a K above (115200 is
// "115K"), or millions with an M; "38400" for a line whose rate the drop
// file does not give (0), as boards report a telnet caller to old doors.
support::counted_str<5> speed_text(const drop_caller& caller);

// The caller's fields of the run, as load_pcboard_sys and load_user set
// them.
struct drop_run_fields {
  bool local_caller = true;
  support::counted_str<8> caller_speed;
  bool graphics_on = false;
  bool strip_high_bit = false;  // the serial port's 7-bit cut of received characters
  support::counted_str<20> caller_first_name;
  support::counted_str<4> caller_language;
  support::counted_str<30> caller_full_name;
  int16_t caller_security = 0;
  int16_t caller_conference = 0;
};

struct drop_caller_state {
  support::pcboard_sys_rec pcb;
  support::user_rec user;
  drop_run_fields run;
};

// minute_of_day: 0 to 1439, the logon minute (the clock's minute now).
drop_caller_state caller_state_from(const drop_caller& caller, uint16_t minute_of_day);

// Puts the state into the run: the host records, the run's caller fields
// and the serial port's 7-bit cut. From then on the call is one from a
// drop file (caller_from_drop_file).
void take_caller_state(const drop_caller_state& state);

// True once the caller came from a drop file: the host's files are then
// the host's alone. Nothing reads a USERS file or writes PCBOARD.SYS, the
// user record, EVENT.BAT or ENDPCB back; the drop file itself is never
// written.
bool caller_from_drop_file();

}  // namespace host
