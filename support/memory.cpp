// DOS memory blocks: taken from the platform's paragraph arena.
#include "support/memory.h"

#include <cstring>
#include <string>

#include "platform/services.h"
#include "support/dos_file.h"
#include "support/hooks.h"

namespace support {

namespace {

constexpr uint32_t paragraph_bytes = 16;

}  // namespace

uint32_t largest_free_block() {
  platform::dos_memory* memory = platform::active().memory;
  // With no arena installed this is 0, so the failure message in dos_getmem can still be printed.
  return memory ? memory->largest_free_paragraphs() * paragraph_bytes : 0;
}

void dos_getmem(dos_block& block, uint16_t size) {
  // Rounded up to whole paragraphs: 17 bytes give (17 + 15) / 16 = 2. The sum is 32-bit, so sizes
  // near 65535 do not wrap.
  uint32_t paragraphs = (uint32_t{size} + paragraph_bytes - 1) / paragraph_bytes;
  platform::dos_memory* memory = platform::active().memory;
  uint8_t* granted = memory ? memory->allocate(paragraphs) : nullptr;
  if (!granted) {
    console_write("\r\ndos_getmem: Can't allocate " + std::to_string(size) +
                  " bytes.\r\nLargest available block is " + std::to_string(largest_free_block()) +
                  " bytes.");
    release_port();
    platform::exit_program(99);
  }
  // Clears the requested bytes only, not the rest of the last paragraph.
  std::memset(granted, 0, size);
  block = granted;
}

void free_dos_block(dos_block& block) {
  if (!block) return;
  if (platform::dos_memory* memory = platform::active().memory) memory->release(block);
  // Nulled through the reference, so a second call does nothing and rf_close sees the buffer as
  // gone.
  block = nullptr;
}

}  // namespace support
