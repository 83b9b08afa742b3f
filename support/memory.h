// DOS memory blocks for the large buffers (line reader, display files, file
// copy, record reader): taken for one use and given back after it.
#pragma once

#include <cstdint>

namespace support {

using dos_block = uint8_t*;  // paragraph-aligned; null is "none"

uint32_t largest_free_block();
// Zero-filled memory of size bytes; on failure prints the reason on the
// local console, releases the serial port and ends the door with code 99.
void dos_getmem(dos_block& block, uint16_t size);
void free_dos_block(dos_block& block);

}  // namespace support
