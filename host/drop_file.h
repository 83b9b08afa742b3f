// The public drop files a board of today hands a door: DOOR32.SYS, DOOR.SYS
// and DORINFO1.DEF (DORINFOn.DEF on node n). Each is a second way in to the
// caller the host otherwise describes in PCBOARD.SYS and the USERS file.
//
// Reading one gives a plain description of the caller (drop_caller) or a
// message that says which file, which line and what was expected there;
// nothing here prints, ends the door or touches the run's state, so start-up
// decides what a bad file means. A drop file comes from another program and
// may be anything: every line is capped, reading stops at the last line the
// format names, and a file whose lines are not all there within its first
// 64 KB is refused.
//
// The lines, in the order the file holds them (1 is the first). A line that
// is missing, or blank, takes the default given; "required" means that the
// file is refused without it.
//
//   DOOR32.SYS                        default when missing or blank
//     1  comm type 0 local,           required
//        1 serial, 2 telnet
//     2  descriptor of the line       required for comm type 1 and 2;
//                                     not read for a local caller, nor
//                                     when TARVIK_COM1 gives the line
//     3  baud rate                    0 (unknown)
//     4  BBS software (not used)
//     5  user record number           0 (unknown)
//     6  real name                    required, unless line 7 has a name
//     7  alias                        empty
//     8  security level               10
//     9  minutes left                 60
//    10  emulation 0 ASCII, 1 ANSI,   1 (ANSI)
//        2 Avatar, 3 RIP, 4 Max
//        Graphics (2 to 4: ANSI)
//    11  node number                  1
//
//   DOOR.SYS (52 lines; those the door does not use are not read)
//     1  "COMn:", COM0: local         required
//     2  baud rate                    0 (unknown)
//     4  node number                  1
//     6  screen display Y/N           Y
//     7  printer Y/N                  N
//     8  page bell Y/N                N
//     9  caller alarm Y/N             Y
//    10  full name                    required, unless line 36 has a name
//    11  city                         empty
//    12  home phone                   empty
//    13  data phone                   empty
//    15  security level               10
//    16  times on                     0
//    17  last date called MM/DD/YY    unknown (000000)
//    19  minutes left                 60
//    20  GR ANSI, NG none,            GR
//        7E seven bits (RIP: ANSI)
//    21  page length                  23
//    22  expert Y/N                   N
//    25  expiry date MM/DD/YY         none (000000)
//    26  user record number           0 (unknown)
//    35  sysop's name                 empty
//    36  alias                        empty
//    37  event time HH:MM             none (empty)
//
//   DORINFO1.DEF
//     1  BBS name                     empty
//     2  sysop's first name           empty
//     3  sysop's last name            empty
//     4  "COMn", COM0 local           required
//     5  "2400 BAUD,N,8,1"            0 (unknown)
//     7  caller's first name          required
//     8  caller's last name           empty
//     9  city                         empty
//    10  graphics 0 none, 1 or 2 ANSI 1 (ANSI)
//    11  security level               10
//    12  minutes left                 60
//   The node is the n of DORINFOn.DEF (1 for another name).
//
// How lines are read: LF ends a line and a CR anywhere is dropped, so CR LF,
// LF and even CR CR LF end a line alike; a Ctrl-Z (1Ah) ends the file, as in
// any DOS text file; a line is cut at 255 bytes. Numbers are plain decimal
// digits with blanks around them allowed, checked against their range (a
// sign, a fraction or a number too large is an error). In a name or any
// other text every control byte (00h-1Fh, 7Fh) becomes a blank and blanks
// at either end are dropped, so no control byte of a drop file ever reaches
// the screen, the caller log or a report; bytes 80h-FFh are the PC
// character set and stay. Y/N fields take Y or N in either case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/counted_str.h"

namespace host {

enum class drop_kind : uint8_t { none, pcboard_sys, door32_sys, door_sys, dorinfo };

// "PCBOARD.SYS", "DOOR32.SYS", "DOOR.SYS", "DORINFO1.DEF"; empty for none.
std::string_view drop_kind_name(drop_kind kind);

enum class drop_graphics : uint8_t { none, ansi, seven_bit };

// The caller's line as the drop file gives it. What start-up makes of it (a
// TARVIK_COMn setting overrides it) is start-up's business.
enum class drop_line_kind : uint8_t { local, com_port, descriptor };
struct drop_line {
  drop_line_kind kind = drop_line_kind::local;
  uint8_t com_port = 0;     // 1 to 8, with com_port
  int32_t descriptor = -1;  // 0 to max_drop_descriptor, with descriptor; not checked to be open
  bool telnet = false;      // with descriptor: the raw telnet socket (DOOR32.SYS comm type 2)
};

// Linux's ceiling on descriptor numbers (fs.nr_open) by default.
inline constexpr int32_t max_drop_descriptor = 1048575;

struct drop_caller {
  drop_kind kind = drop_kind::none;
  support::counted_str<60> real_name;
  support::counted_str<60> alias;
  // The first word of the real name (DORINFO: its first-name line).
  support::counted_str<30> first_name;
  support::counted_str<40> city;
  support::counted_str<20> home_phone;
  support::counted_str<20> data_phone;
  uint16_t security = 10;
  uint16_t minutes_left = 60;
  drop_graphics graphics = drop_graphics::ansi;
  uint8_t page_length = 23;
  bool expert = false;
  uint16_t node = 1;
  uint16_t user_number = 0;  // counted from 1; 0 unknown
  uint16_t times_on = 0;
  support::counted_str<6> last_date_on{"000000"};  // YYMMDD; 000000 unknown
  support::counted_str<6> expiry_date{"000000"};   // YYMMDD; 000000 none
  support::counted_str<60> sysop_name;
  support::counted_str<60> bbs_name;
  support::counted_str<5> event_time;  // HH:MM; empty for none
  uint32_t baud = 0;                   // 0 unknown
  drop_line line;
  // DOOR.SYS lines 6 to 9; the others keep these.
  bool display_on = true;
  bool printer_on = false;
  bool page_bell_on = false;
  bool caller_alarm_on = true;
};

// What went wrong, for the fatal path: "DOOR32.SYS line 2: a descriptor
// number 0 to 1048575 was expected, found \"abc\"". line is 0 when the
// message is about the file as a whole.
struct drop_error {
  uint16_t line = 0;
  std::string message;
};

struct drop_result {
  drop_caller caller;
  drop_error error;
  bool ok() const { return error.message.empty(); }
};

// Reads the drop file of that kind (door32_sys, door_sys or dorinfo) at a
// DOS name, through the door's file layer. PCBOARD.SYS has its own reader
// and is refused here. handle_unused: the caller's line comes from
// elsewhere (a TARVIK_COM1 setting), so DOOR32.SYS's handle (line 2) is
// neither read nor required; the line keeps descriptor -1.
drop_result read_drop_file(std::string_view dos_name, drop_kind kind, bool handle_unused = false);

// The same from bytes already in memory; what read_drop_file parses, and
// what the fuzz target and tests reach without a file. label names the file
// in messages.
drop_result parse_drop_file(std::string_view bytes, drop_kind kind, std::string_view label,
                            bool handle_unused = false);

// Where the caller's file is, from the second command-line word: a drop
// file named by its path (its kind from its name, in any case), or a
// directory in which the first of PCBOARD.SYS, DOOR32.SYS, DOOR.SYS and
// DORINFO1.DEF that exists is taken (DORINFOn.DEF instead of DORINFO1.DEF
// when node n, 1 or more, is known; 0 means unknown). The file layer
// matches the names in any case. kind none, with an empty error, when the
// directory holds none of them (start-up then goes on as before: PCBOARD.SYS
// missing); with an error when the word names a file of no known kind.
// Names of any length are kept whole.
// directory is where the host's other files are looked for: the word
// itself, or the directory of the file it names (C:\DOOR.SYS gives C:, as a
// system directory C:\ is taken as C:; a bare name gives nothing).
struct drop_file_place {
  drop_kind kind = drop_kind::none;
  std::string dos_name;
  std::string directory;
  std::string error;
};
drop_file_place find_drop_file(std::string_view word, uint16_t node = 0);

// The kind a file's name says (the base name, any case): DORINFO with one to
// three letters or digits before .DEF is dorinfo.
drop_kind drop_kind_of_name(std::string_view dos_name);

// True when the descriptor is open in this process: DOOR32.SYS hands over a
// number, and start-up checks it before it makes a line of it.
bool descriptor_is_open(int32_t descriptor);

}  // namespace host
