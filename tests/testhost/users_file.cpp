/*
 * Turns user records into fixed-size byte images and back. One field list, expanded by macros,
 * drives the field table, the writing and the reading, so the three keep the same offsets and
 * widths. Bytes outside the listed fields, and a cut-off record at the end of a file, are carried
 * along too.
 */
#include "tests/testhost/users_file.h"

#include <gtest/gtest.h>

namespace testhost {

const field_info user_record::fields[] = {
#define TESTHOST_INFO(kind, name, offset, width, init) {#name, offset, width, field_kind::kind},
    TESTHOST_USER_FIELDS(TESTHOST_INFO)
#undef TESTHOST_INFO
};
const std::size_t user_record::field_count = sizeof(fields) / sizeof(fields[0]);

user_record& user_record::set_raw(std::size_t offset, std::string bytes) {
  // Only stored here; bytes() applies the entries in the order they were added, so a later one
  // wins where two overlap.
  raw.emplace_back(offset, std::move(bytes));
  return *this;
}

std::string user_record::bytes() const {
  // The layers go on in order: the kept image, the named fields, then the raw bytes, which can
  // thus override a field.
  std::string out = other;
  out.resize(record_size, '\0');
#define TESTHOST_PUT(kind, name, offset, width, init) put_field(out, offset, width, name);
  TESTHOST_USER_FIELDS(TESTHOST_PUT)
#undef TESTHOST_PUT
  for (const auto& [offset, bytes] : raw) {
    // Without this check replace() could lengthen the record and shift those after it: 3 bytes at
    // 397 just fit, at 398 they do not.
    if (offset + bytes.size() > record_size) {
      ADD_FAILURE() << "user record raw bytes at " << offset << " run past the 400-byte record";
      continue;
    }
    out.replace(offset, bytes.size(), bytes);
  }
  return out;
}

user_record user_record::from_bytes(std::string_view record) {
  user_record user;
  std::string image(record.substr(0, record_size));
  image.resize(record_size, '\0');
  // Keeps the bytes that no field covers, so that bytes() can write them back.
  user.other = image;
#define TESTHOST_GET(kind, name, offset, width, init) get_field(image, offset, width, user.name);
  TESTHOST_USER_FIELDS(TESTHOST_GET)
#undef TESTHOST_GET
  return user;
}

std::string users_file::bytes() const {
  std::string out;
  for (const auto& r : records) out += r.bytes();
  return out + partial;
}

users_file users_file::from_bytes(std::string_view file) {
  users_file users;
  std::size_t at = 0;
  for (; at + user_record::record_size <= file.size(); at += user_record::record_size) {
    users.records.push_back(user_record::from_bytes(file.substr(at, user_record::record_size)));
  }
  // A 900-byte file gives two records of 400 bytes and leaves 100 bytes here; with an exact
  // multiple this is empty.
  users.partial.assign(file.substr(at));
  return users;
}

user_record sysop_record() {
  user_record sysop;
  sysop.city = "BOARD ROOM";
  sysop.security = 110;
  sysop.times_on = 100;
  sysop.comment1 = "THE SYSOP";
  return sysop;
}

}  // namespace testhost
