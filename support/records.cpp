// The buffered record reader: many fixed-size records per DOS read.
#include "support/records.h"

#include <cstring>

#include "platform/state_reset.h"
#include "support/dos_file.h"

namespace support {

namespace {

bool last_status = false;

[[maybe_unused]] const bool registered =
    platform::register_reset(platform::layer::support, [] { last_status = false; });

// The largest buffer the reader takes: a record size times a count that
// stays within one 64K segment with room to spare.
constexpr uint16_t max_buffer_bytes = 65024;

}  // namespace

void rf_open(record_file& file, std::string_view name, uint16_t records_per_buffer, uint16_t record_size) {
  file.name = name;
  file.handle = file_open(file.name, 2);
  // A record size of 0 holds no records rather than dividing by zero.
  uint16_t fit = record_size ? max_buffer_bytes / record_size : 0;
  file.records_per_buffer = records_per_buffer < fit ? records_per_buffer : fit;
  file.record_size = record_size;
  file.buffer_size = static_cast<uint16_t>(file.records_per_buffer * record_size);
  file.first_record = file.index = file.count = 0;
  file.buffer = nullptr;
  last_status = file.handle == -1;
  if (!last_status) dos_getmem(file.buffer, file.buffer_size);
}

void rf_read(record_file& file, void* destination) {
  if (file.index >= file.count) {
    file.first_record = static_cast<uint16_t>(file.first_record + file.count);
    file.index = 0;
    file.count = 0;
    if (file.buffer && file.record_size) {
      int32_t n = file_read(file.handle, file.buffer, file.buffer_size);
      // A trailing partial record is not a record; a failed read is none.
      file.count = static_cast<uint16_t>(n > 0 ? n / file.record_size : 0);
    }
    if (file.count == 0) {
      last_status = true;
      return;
    }
  }
  std::memcpy(destination, file.buffer + uint32_t{file.index} * file.record_size, file.record_size);
  ++file.index;
  last_status = false;
}

bool record_status() { return last_status; }

uint16_t rf_current(const record_file& file) { return static_cast<uint16_t>(file.first_record + file.index); }

void rf_close(record_file& file) {
  if (!file.buffer) return;
  if (file.handle != -1) file_close(file.handle);
  free_dos_block(file.buffer);
  file.handle = -1;
}

void make_empty_file(std::string_view name) {
  int16_t handle = file_create(name);
  if (handle != -1) file_close(handle);
}

}  // namespace support
