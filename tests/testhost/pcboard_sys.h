// PCBOARD.SYS, the exchange file through which the host hands the caller to
// the door: a 144-byte record, optionally followed by a tail of the host's
// own bytes, written from named fields and read back by them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/testhost/fields.h"

namespace testhost {

// kind, name, offset, width, default. The defaults describe a valid remote
// caller at 9600 on record 2 of the USERS file, logged on at 10:00 with 60
// minutes allowed; tests change what they are about.
#define TESTHOST_PCBOARD_SYS_FIELDS(F)                      \
  F(flag, display_flag, 0, 2, true)                         \
  F(flag, printer_flag, 2, 2, false)                        \
  F(flag, page_bell_flag, 4, 2, false)                      \
  F(flag, caller_alarm_flag, 6, 2, true)                    \
  F(character, sysop_flag, 8, 1, ' ')                       \
  F(flag, e_flag, 9, 2, false)                              \
  F(character, graphics_mode, 11, 1, 'Y')                   \
  F(text, baud_text, 13, 5, "19200")                        \
  F(text, connect_text, 18, 5, "9600")                      \
  F(word, user_number, 23, 2, 2)                            \
  F(text, first_name_field, 25, 15, "JOHN")                 \
  F(word, logon_minute, 52, 2, 600)                         \
  F(word, added_minutes, 54, 2, 0)                          \
  F(text, logon_time, 56, 5, "10:00")                       \
  F(word, time_allowed, 61, 2, 60)                          \
  F(word, kbytes_allowed, 63, 2, 1024)                      \
  F(byte, conference_byte, 65, 1, 0)                        \
  F(signed_word, event_adjust, 76, 2, 0)                    \
  F(signed_word, credit_minutes, 78, 2, 0)                  \
  F(text, language_field, 80, 4, "")                        \
  F(text, full_name_field, 84, 25, "JOHN DOE")              \
  F(signed_word, minutes_left_field, 109, 2, 60)            \
  F(word, conference_word, 142, 2, 0)

struct pcboard_sys {
  static constexpr std::size_t record_size = 144;

#define TESTHOST_MEMBER(kind, name, offset, width, init) kind##_value name = init;
  TESTHOST_PCBOARD_SYS_FIELDS(TESTHOST_MEMBER)
#undef TESTHOST_MEMBER

  // Bytes of the record outside the named fields: the host's, blank unless a
  // test or a file read says otherwise.
  std::string other = std::string(record_size, ' ');
  // Bytes put over the record after the fields, for values no field type can
  // hold (a user number of "-1" as two characters).
  std::vector<std::pair<std::size_t, std::string>> raw;
  // How many bytes of the 144-byte record the file holds: the host writes
  // 128; shorter files are legal and read as zeros beyond their end.
  std::size_t length = 128;
  // Bytes after the full record (length must then be 144).
  std::string tail;

  pcboard_sys& set_raw(std::size_t offset, std::string bytes);
  // A caller at the local console: connect speed "Local".
  pcboard_sys& local_caller();
  // The 144-byte image (fields over `other`, then `raw`).
  std::string image() const;
  // The file's bytes.
  std::string bytes() const;

  // Fields from a file's bytes; a short file reads as zeros beyond its end
  // (as the door sees it), and `other`, `length` and `tail` keep everything
  // else, so bytes() gives the file back unchanged.
  static pcboard_sys from_bytes(std::string_view file);

  static const field_info fields[];
  static const std::size_t field_count;
};

}  // namespace testhost
