/*
 * Writes and reads the 144-byte record by expanding one field list into a lookup table, a run of
 * writes and a run of reads, so the three cannot disagree on an offset. image() works in layers,
 * first `other`, then the named fields, then `raw`, and a later layer covers an earlier one.
 * bytes() cuts that image to `length` and adds the tail to a full record only.
 */
#include "tests/testhost/pcboard_sys.h"

#include <gtest/gtest.h>

namespace testhost {

const field_info pcboard_sys::fields[] = {
#define TESTHOST_INFO(kind, name, offset, width, init) {#name, offset, width, field_kind::kind},
    TESTHOST_PCBOARD_SYS_FIELDS(TESTHOST_INFO)
#undef TESTHOST_INFO
};
const std::size_t pcboard_sys::field_count = sizeof(fields) / sizeof(fields[0]);

pcboard_sys& pcboard_sys::set_raw(std::size_t offset, std::string bytes) {
  raw.emplace_back(offset, std::move(bytes));
  return *this;
}

pcboard_sys& pcboard_sys::local_caller() {
  connect_text = "Local";
  return *this;
}

std::string pcboard_sys::image() const {
  std::string out = other;
  out.resize(record_size, ' ');
#define TESTHOST_PUT(kind, name, offset, width, init) put_field(out, offset, width, name);
  TESTHOST_PCBOARD_SYS_FIELDS(TESTHOST_PUT)
#undef TESTHOST_PUT
  for (const auto& [offset, bytes] : raw) {
    if (offset + bytes.size() > record_size) {
      ADD_FAILURE() << "PCBOARD.SYS raw bytes at " << offset << " run past the 144-byte record";
      continue;
    }
    out.replace(offset, bytes.size(), bytes);
  }
  return out;
}

std::string pcboard_sys::bytes() const {
  if (length > record_size) {
    ADD_FAILURE() << "PCBOARD.SYS length " << length << ": bytes after the record go in `tail`";
  }
  if (!tail.empty() && length != record_size) {
    ADD_FAILURE() << "PCBOARD.SYS has a tail but only " << length << " bytes of its record";
  }
  // At the default length of 128 the conference word at offset 142 is not written.
  std::string out = image().substr(0, std::min(length, record_size));
  if (length == record_size) out += tail;
  return out;
}

pcboard_sys pcboard_sys::from_bytes(std::string_view file) {
  pcboard_sys sys;
  sys.length = std::min(file.size(), record_size);
  std::string image(file.substr(0, sys.length));
  // Filled with zeros, not blanks, so a number beyond the end of a short file reads as 0.
  image.resize(record_size, '\0');
  if (file.size() > record_size) sys.tail.assign(file.substr(record_size));
  // Holds the bytes between the fields too, such as offset 12, which bytes() needs to give the
  // same file back.
  sys.other = image;
#define TESTHOST_GET(kind, name, offset, width, init) get_field(image, offset, width, sys.name);
  TESTHOST_PCBOARD_SYS_FIELDS(TESTHOST_GET)
#undef TESTHOST_GET
  return sys;
}

}  // namespace testhost
