// The host's USERS file: records of 400 bytes, counted from 1, written from
// named fields and read back by them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/testhost/fields.h"

namespace testhost {

// kind, name, offset, width, default: an ordinary caller of level 10 with no
// expiration, no transfers and the conference byte 0. Dates are YYMMDD
// texts; reals are byte counts (stored as MBF).
#define TESTHOST_USER_FIELDS(F)                           \
  F(text, city, 25, 24, "ANYTOWN, USA")                   \
  F(text, password, 49, 12, "SECRET")                     \
  F(text, data_phone, 61, 13, "555-555-0100")             \
  F(text, home_phone, 74, 13, "555-555-0199")             \
  F(date, last_date_on, 87, 6, "920520")                  \
  F(text, last_time_on, 93, 5, "09:00")                   \
  F(character, expert, 98, 1, 'N')                        \
  F(date, newer_files_date, 101, 6, "920520")             \
  F(byte, security, 107, 1, 10)                           \
  F(word, times_on, 108, 2, 5)                            \
  F(byte, page_length, 110, 1, 23)                        \
  F(word, uploads, 111, 2, 0)                             \
  F(word, downloads, 113, 2, 0)                           \
  F(real, bytes_today, 115, 8, 0)                         \
  F(text, comment1, 123, 30, "")                          \
  F(text, comment2, 153, 30, "")                          \
  F(word, minutes_today, 183, 2, 0)                       \
  F(date, expiration_date, 185, 6, "000000")              \
  F(byte, expired_security, 191, 1, 0)                    \
  F(byte, last_conference, 192, 1, 0)                     \
  F(real, total_downloaded, 208, 8, 0)                    \
  F(real, total_uploaded, 216, 8, 0)                      \
  F(byte, conf_macro_byte, 393, 1, 0)                     \
  F(byte, file_name_number, 394, 1, 0)                    \
  F(word, extra_kbytes, 396, 2, 0)                        \
  F(word, conference_word, 398, 2, 0)

struct user_record {
  static constexpr std::size_t record_size = 400;

#define TESTHOST_MEMBER(kind, name, offset, width, init) kind##_value name = init;
  TESTHOST_USER_FIELDS(TESTHOST_MEMBER)
#undef TESTHOST_MEMBER

  // Bytes outside the named fields (the host's): zero unless read from a file.
  std::string other = std::string(record_size, '\0');
  std::vector<std::pair<std::size_t, std::string>> raw;

  user_record& set_raw(std::size_t offset, std::string bytes);
  std::string bytes() const;  // exactly 400
  static user_record from_bytes(std::string_view record);

  static const field_info fields[];
  static const std::size_t field_count;
};

struct users_file {
  std::vector<user_record> records;
  // Bytes after the last whole record (a record the host was cut off
  // writing).
  std::string partial;

  std::string bytes() const;
  // Whole records, then whatever is left in `partial`.
  static users_file from_bytes(std::string_view file);
  // Record n counted from 1, as the host and PCBOARD.SYS count them.
  user_record& record(std::size_t n) { return records.at(n - 1); }
  const user_record& record(std::size_t n) const { return records.at(n - 1); }
};

// The sysop's record: level 110, the sysop's city and comments.
user_record sysop_record();

}  // namespace testhost
