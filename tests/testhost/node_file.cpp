/*
 * Turns node records into fixed 53-byte blocks and back, with the same offsets and widths in both
 * directions, and joins a list of records into one file image with no separator between them.
 */
#include "tests/testhost/node_file.h"

#include "tests/testhost/fields.h"

namespace testhost {

node_record node_record::for_node(int n, char status, std::string name, std::string city) {
  node_record r;
  r.status = status;
  r.number = std::to_string(n);
  r.name = std::move(name);
  r.city = std::move(city);
  return r;
}

std::string node_record::bytes() const {
  // The five fields cover the record without a gap (29 + 24 = 53), so a change to one width moves
  // every offset after it, here and in from_bytes().
  std::string out(record_size, ' ');
  put_field(out, 0, 1, status);
  put_field(out, 1, 1, unused);
  put_field(out, 2, 2, std::string_view(number));
  put_field(out, 4, 25, std::string_view(name));
  put_field(out, 29, 24, std::string_view(city));
  return out;
}

node_record node_record::from_bytes(std::string_view record) {
  node_record r;
  get_field(record, 0, 1, r.status);
  get_field(record, 1, 1, r.unused);
  get_field(record, 2, 2, r.number);
  get_field(record, 4, 25, r.name);
  get_field(record, 29, 24, r.city);
  return r;
}

std::string node_file_bytes(const std::vector<node_record>& records) {
  std::string out;
  for (const auto& r : records) out += r.bytes();
  return out;
}

}  // namespace testhost
