// The board's node-status file: one 53-byte record per node, node 1 first.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace testhost {

struct node_record {
  static constexpr std::size_t record_size = 53;

  char status = ' ';    // offset 0: status letter, blank for no caller
  char unused = ' ';    // offset 1
  std::string number;   // offset 2, 2 bytes: node number text; blank marks an unused record
  std::string name;     // offset 4, 25 bytes
  std::string city;     // offset 29, 24 bytes

  // A record in use by node n. The number is left-aligned ("1 "), since a
  // blank first character marks a record as unused.
  static node_record for_node(int n, char status, std::string name, std::string city);
  static node_record unused_record() { return {}; }

  std::string bytes() const;  // exactly 53
  static node_record from_bytes(std::string_view record);
};

std::string node_file_bytes(const std::vector<node_record>& records);

}  // namespace testhost
