// Byte codecs of the host's fixed-width records: blank-padded text, 16-bit
// little-endian words, two-byte "-1"/" 0" flags and 8-byte MBF reals.
//
// The test host keeps its own tables of the host files and never borrows the
// door's: a wrong offset on either side then shows up as a failing test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace testhost {

// A two-byte host flag as stored. Built from a bool it is "-1" or " 0"; any
// other two bytes can be stored as they are, for files a careless host wrote.
class host_flag {
 public:
  host_flag(bool on = false) : bytes_(on ? "-1" : " 0") {}
  static host_flag raw(std::string_view two_bytes);
  // The host and the door test only the first byte.
  bool on() const { return !bytes_.empty() && bytes_[0] == '-'; }
  const std::string& bytes() const { return bytes_; }
  bool operator==(const host_flag& other) const = default;

 private:
  std::string bytes_;
};

// The kinds of field the record tables name.
enum class field_kind { flag, character, text, date, word, signed_word, byte, real };

struct field_info {
  const char* name;
  std::size_t offset;
  std::size_t width;
  field_kind kind;
};

// The C++ type that holds each kind of field.
using flag_value = host_flag;
using character_value = char;
using text_value = std::string;
using date_value = std::string;
using word_value = uint16_t;
using signed_word_value = int16_t;
using byte_value = uint8_t;
using real_value = int64_t;  // a byte count, stored as an MBF real

// Writers into a record image. Text is cut at the width and padded with
// blanks; words are little-endian; reals are MBF encodings of a byte count.
void put_field(std::string& image, std::size_t offset, std::size_t width, const host_flag& v);
void put_field(std::string& image, std::size_t offset, std::size_t width, char v);
void put_field(std::string& image, std::size_t offset, std::size_t width, std::string_view v);
void put_field(std::string& image, std::size_t offset, std::size_t width, uint16_t v);
void put_field(std::string& image, std::size_t offset, std::size_t width, int16_t v);
void put_field(std::string& image, std::size_t offset, std::size_t width, uint8_t v);
void put_field(std::string& image, std::size_t offset, std::size_t width, int64_t v);

// Readers from a record image that is at least offset + width long. Text
// loses its trailing blanks only (a field padded with zero bytes keeps them),
// so reading back what put_field wrote gives the value that went in.
void get_field(std::string_view image, std::size_t offset, std::size_t width, host_flag& v);
void get_field(std::string_view image, std::size_t offset, std::size_t width, char& v);
void get_field(std::string_view image, std::size_t offset, std::size_t width, std::string& v);
void get_field(std::string_view image, std::size_t offset, std::size_t width, uint16_t& v);
void get_field(std::string_view image, std::size_t offset, std::size_t width, int16_t& v);
void get_field(std::string_view image, std::size_t offset, std::size_t width, uint8_t& v);
void get_field(std::string_view image, std::size_t offset, std::size_t width, int64_t& v);

// Microsoft Binary Format double: seven mantissa bytes, least significant
// first, the sign in the top bit of byte 6 (where the hidden leading one
// would be) and the exponent, biased by 128, in byte 7. Zero is all zeros.
std::string mbf_from_integer(int64_t value);
// The value truncated towards zero (what the host's readers do).
int64_t mbf_to_integer(std::string_view eight_bytes);

// Names of the fields (and "bytes N-M" for runs outside any field) in which
// two images differ, for messages that say what a written-back file changed.
std::string describe_differences(std::string_view expected, std::string_view actual,
                                 const field_info* table, std::size_t table_size);

}  // namespace testhost
