// A reader of fixed-size records that fetches many records per DOS read
// (the host's node file: 20 records of 53 bytes at a time).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/counted_str.h"
#include "support/memory.h"

namespace support {

struct record_file {
  std::string name;  // whole, as given
  int16_t handle = -1;
  uint16_t records_per_buffer = 0;
  uint16_t record_size = 0;
  uint16_t buffer_size = 0;
  dos_block buffer = nullptr;
  uint16_t first_record = 0;
  uint16_t index = 0;
  uint16_t count = 0;
};

// True after an open that failed and after a read that found no record.
bool record_status();

void rf_open(record_file& file, std::string_view name, uint16_t records_per_buffer,
             uint16_t record_size);
void rf_read(record_file& file, void* destination);
uint16_t rf_current(const record_file& file);
void rf_close(record_file& file);

void make_empty_file(std::string_view name);

}  // namespace support
