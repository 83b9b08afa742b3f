// The host's records as the door keeps them in memory: the PCBOARD.SYS image
// and the caller's USERS record. Both are byte images; fields are read and
// written by name at their fixed offsets, and every byte the door does not
// own is carried through unchanged.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "support/counted_str.h"
#include "support/strings.h"

namespace support {

struct field {
  uint16_t offset;
  uint16_t width;
};

template <uint16_t Size>
struct byte_record {
  uint8_t bytes[Size] = {};

  std::string_view text(field f) const {
    return {reinterpret_cast<const char*>(bytes) + f.offset, f.width};
  }
  char ch(field f) const { return static_cast<char>(bytes[f.offset]); }
  uint8_t byte(field f) const { return bytes[f.offset]; }
  uint16_t word(field f) const {
    return static_cast<uint16_t>(bytes[f.offset] | (bytes[f.offset + 1] << 8));
  }
  int16_t signed_word(field f) const { return static_cast<int16_t>(word(f)); }
  const uint8_t* at(field f) const { return bytes + f.offset; }
  // On when the first byte of a two-byte flag is '-' ("-1"); " 0" is off.
  bool flag(field f) const { return bytes[f.offset] == '-'; }

  // Fills the field with blanks and copies in the first width characters.
  void set_text(field f, std::string_view value) {
    std::memset(bytes + f.offset, ' ', f.width);
    std::memcpy(bytes + f.offset, value.data(), value.size() < f.width ? value.size() : f.width);
  }
  void set_ch(field f, char c) { bytes[f.offset] = static_cast<uint8_t>(c); }
  void set_byte(field f, uint8_t v) { bytes[f.offset] = v; }
  void set_word(field f, uint16_t v) {
    bytes[f.offset] = static_cast<uint8_t>(v & 0xFF);
    bytes[f.offset + 1] = static_cast<uint8_t>(v >> 8);
  }
  void set_flag(field f, bool on) {
    bytes[f.offset] = on ? '-' : ' ';
    bytes[f.offset + 1] = on ? '1' : '0';
  }
  void fill(uint8_t value) { std::memset(bytes, value, Size); }
};

// PCBOARD.SYS: the first 144 bytes, then up to 1000 bytes of the host's own
// carried through; both written back with the counts that were read.
struct pcboard_sys_rec : byte_record<144> {
  uint8_t tail[1000] = {};
  uint16_t bytes_read = 0;
  uint16_t tail_read = 0;
};

namespace sys {
inline constexpr field display_flag{0, 2};
inline constexpr field printer_flag{2, 2};
inline constexpr field page_bell_flag{4, 2};
inline constexpr field caller_alarm_flag{6, 2};
inline constexpr field sysop_flag{8, 1};
inline constexpr field e_flag{9, 2};
inline constexpr field graphics_mode{11, 1};
inline constexpr field baud_text{13, 5};
inline constexpr field connect_text{18, 5};
inline constexpr field user_number{23, 2};
inline constexpr field first_name_field{25, 15};
inline constexpr field logon_minute{52, 2};
inline constexpr field added_minutes{54, 2};
inline constexpr field logon_time{56, 5};
inline constexpr field time_allowed{61, 2};
inline constexpr field kbytes_allowed{63, 2};
inline constexpr field conference_byte{65, 1};
inline constexpr field event_adjust{76, 2};
inline constexpr field credit_minutes{78, 2};
inline constexpr field language_field{80, 4};
inline constexpr field full_name_field{84, 25};
inline constexpr field minutes_left_field{109, 2};
inline constexpr field conference_word{142, 2};
}  // namespace sys

// The caller's 400-byte record of the USERS file.
struct user_rec : byte_record<400> {};

namespace usr {
inline constexpr field city{25, 24};
inline constexpr field password{49, 12};
inline constexpr field data_phone{61, 13};
inline constexpr field home_phone{74, 13};
inline constexpr field last_date_on{87, 6};
inline constexpr field last_time_on{93, 5};
inline constexpr field expert_mode{98, 1};
inline constexpr field display_date{101, 6};
inline constexpr field security_level{107, 1};
inline constexpr field times_on{108, 2};
inline constexpr field page_length{110, 1};
inline constexpr field uploads{111, 2};
inline constexpr field downloads{113, 2};
inline constexpr field bytes_today{115, 8};
inline constexpr field comment1{123, 30};
inline constexpr field comment2{153, 30};
inline constexpr field minutes_used_today{183, 2};
inline constexpr field expiration_date{185, 6};
inline constexpr field expired_security{191, 1};
inline constexpr field last_conference{192, 1};
inline constexpr field total_downloaded{208, 8};
inline constexpr field total_uploaded{216, 8};
inline constexpr field conf_macro_byte{393, 1};
inline constexpr field file_name_number{394, 1};
inline constexpr field extra_kbytes{396, 2};
inline constexpr field conference_word{398, 2};
}  // namespace usr

// The settings the door keeps from PCBOARD.DAT, by line number.
struct pcboard_dat {
  counted_str<255> version_line;     // 1
  saved_text sysop_name;             // 2
  bool local_graphics = false;       // 5
  saved_text users_path;             // 29
  saved_text caller_log_path;        // 30, the node text appended on a network
  saved_text file_security_list;     // 33
  saved_text node_file;              // 41
  saved_text logoff_display;         // 47
  saved_text off_hook_command;       // 56
  bool ignore_cts = false;           // 57
  bool off_hook_after_logoff = false;  // 61
  bool all_characters = false;       // 71
  bool auto_exit = false;            // 78
  bool expiration_enforced = false;  // 81
  int16_t keyboard_timeout = 0;      // 89, minutes; 0 none
  bool networked = false;            // 90
  saved_text node_text;              // 91
  int16_t node_poll_interval = 0;    // 93, seconds
  saved_text board_name;             // 94
  counted_str<4> compressed_ext{".ZIP"};  // 96
  saved_text function_keys[10];      // 97-106
  counted_str<10> colour_second;     // 110
  counted_str<4> colour_first;       // 111
  bool event_active = false;         // 112
  counted_str<7> event_time;         // 113
  int16_t minutes_before_event = 0;  // 114
  bool no_event_shorten = false;     // 116
  int16_t printer_port = 0;          // 119
  uint16_t highest_conf = 0;         // the highest conference; loading sets it to 0
};

// The records of this run.
struct host_records {
  pcboard_sys_rec pcb;
  user_rec user;
  pcboard_dat dat;
};
extern host_records board;
// Puts every host record back to its state before any file was read
// (PCBOARD.SYS and the user record zero, the settings empty).
void clear_host_records();

}  // namespace support
