/*
 * Checks the DOS block calls against a 100K arena: sizes rounded up to 16-byte paragraphs, zero
 * filling, blocks given back, and the exit with code 99 when a request does not fit. The room left
 * is measured through largest_free_block. The failing requests run in death tests, whose child
 * process writes its message to standard error, where it is matched.
 */
#include "support/memory.h"

#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "platform/doubles/fakes.h"
#include "platform/posix.h"
#include "platform/state_reset.h"
#include "support/dos_file.h"
#include "support/hooks.h"

namespace {

using namespace support;

// A console that writes to standard error, where a death test can see it.
class stderr_console : public platform::console {
 public:
  // The :: picks the system call, which the member of the same name would hide. A short write
  // counts as a failure.
  bool write(std::string_view bytes) override {
    return ::write(2, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  void flush() override {}
};

class memory_blocks : public ::testing::Test {
 protected:
  std::unique_ptr<platform::dos_memory> arena = platform::make_dos_memory("100K");
  stderr_console console;
  // Declared last so that it is destroyed first, while the arena and the console it was given
  // still exist.
  std::unique_ptr<platform::scoped_services> installed;

  void SetUp() override {
    platform::services s;
    s.memory = arena.get();
    s.screen_out = &console;
    installed = std::make_unique<platform::scoped_services>(s);
    platform::reset_all_state();
  }
};

TEST_F(memory_blocks, BlocksAreZeroFilledWholeParagraphs) {
  // Leave old bytes where the next block will be.
  dos_block dirty = nullptr;
  dos_getmem(dirty, 64);
  std::memset(dirty, 0xEE, 64);
  free_dos_block(dirty);
  EXPECT_EQ(dirty, nullptr);

  dos_block one = nullptr;
  dos_getmem(one, 1);
  EXPECT_EQ(largest_free_block(), 102400u - 16);
  EXPECT_EQ(one[0], 0);
  EXPECT_EQ(one[1], 0xEE);  // only the size asked for is zeroed

  dos_block none = nullptr;
  // No paragraph is taken for 0 bytes, yet the pointer is not null.
  dos_getmem(none, 0);
  EXPECT_NE(none, nullptr);
  EXPECT_EQ(largest_free_block(), 102400u - 16);

  dos_block big = nullptr;
  dos_getmem(big, 65535);  // 4096 paragraphs
  EXPECT_EQ(largest_free_block(), 102400u - 16 - 65536);
  free_dos_block(big);
  free_dos_block(none);
  free_dos_block(one);
  free_dos_block(one);  // none: nothing happens
  EXPECT_EQ(largest_free_block(), 102400u);
}

// The ! is there because GCC still warns about an unused result under a plain cast to void.
void port_released() { (void)!::write(2, "[port released]", 15); }

TEST_F(memory_blocks, AFailedAllocationNamesTheLargestFreeBlockAndEndsTheDoor) {
  dos_block taken = nullptr;
  // 40000 bytes are exactly 2500 paragraphs, which leaves 102400 - 40000 = 62400, the number in
  // the message.
  dos_getmem(taken, 40000);
  install_hooks({.release_port = port_released});
  EXPECT_EXIT(
      {
        dos_block more = nullptr;
        dos_getmem(more, 65000);
      },
      ::testing::ExitedWithCode(99),
      ::testing::HasSubstr("\r\ndos_getmem: Can't allocate 65000 bytes.\r\n"
                           "Largest available block is 62400 bytes.[port released]"));
  // The exit happened in the child process, so this one still has the hook installed and must take
  // it out.
  install_hooks({});
  free_dos_block(taken);
}

TEST_F(memory_blocks, WithoutAnArenaThereIsNoMemory) {
  platform::active().memory = nullptr;
  EXPECT_EQ(largest_free_block(), 0u);
  EXPECT_EXIT(
      {
        dos_block b = nullptr;
        dos_getmem(b, 16);
      },
      ::testing::ExitedWithCode(99), ::testing::HasSubstr("Largest available block is 0 bytes."));
}

}  // namespace
