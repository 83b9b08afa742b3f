/*
 * Tests an arena that hands out memory in 16-byte paragraphs and takes its size from a text
 * setting. The layout is judged from the returned pointers and the largest free run. Blocks lie
 * back to back, the lowest hole that fits is used, freed neighbours merge, and releasing a pointer
 * that starts no live block changes nothing.
 */
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "platform/posix.h"

namespace {

using platform::make_dos_memory;

TEST(dos_arena, TheSettingGivesTheArenaSize) {
  // Sizes round down to whole paragraphs: 1000 bytes make 62, or 992 bytes. Text that does not
  // parse, or a size above 1 GiB such as 1048577K, gives the 524288 of the empty setting.
  struct {
    const char* setting;
    uint32_t bytes;
  } cases[] = {
      {"", 524288},     {"1000", 992},          {"512K", 524288},     {"64k", 65536},
      {" 100K ", 102400}, {"0", 0},             {"12X", 524288},      {"-5", 524288},
      {"K", 524288},    {"1048576K", 1u << 30}, {"1048577K", 524288}, {"99999999999", 524288},
  };
  for (const auto& c : cases)
    EXPECT_EQ(make_dos_memory(c.setting)->largest_free_paragraphs() * 16, c.bytes) << '"' << c.setting << '"';
}

TEST(dos_arena, BlocksCostExactlyTheirParagraphs) {
  auto arena = make_dos_memory("160");  // ten paragraphs
  uint8_t* a = arena->allocate(3);
  uint8_t* b = arena->allocate(3);
  uint8_t* c = arena->allocate(4);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(c, nullptr);
  // No header between blocks, every block on a paragraph.
  EXPECT_EQ(b - a, 48);
  EXPECT_EQ(c - b, 48);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
  EXPECT_EQ(arena->largest_free_paragraphs(), 0u);
  EXPECT_EQ(arena->allocate(1), nullptr);
  std::memset(a, 0xAA, 160);  // the whole arena is usable
}

TEST(dos_arena, FirstFitAndFreedNeighboursMerge) {
  auto arena = make_dos_memory("160");
  uint8_t* a = arena->allocate(4);
  uint8_t* b = arena->allocate(2);
  uint8_t* c = arena->allocate(2);
  arena->release(a);  // hole of 4 at the start, 2 free at the end
  EXPECT_EQ(arena->largest_free_paragraphs(), 4u);
  EXPECT_EQ(arena->allocate(2), a);  // first fit, not best fit
  arena->release(a);
  arena->release(b);
  // a and b merge to 4 + 2 = 6; c still separates them from the 2 at the end. Releasing c later
  // joins both sides: 6 + 2 + 2 = 10.
  EXPECT_EQ(arena->largest_free_paragraphs(), 6u);
  EXPECT_EQ(arena->allocate(5), a);
  arena->release(a);
  arena->release(c);
  EXPECT_EQ(arena->largest_free_paragraphs(), 10u);
}

TEST(dos_arena, BlocksOfNoParagraphsAndForeignPointersCostNothing) {
  auto arena = make_dos_memory("0");
  // Even an empty arena grants a block of no paragraphs, so null keeps meaning that memory ran
  // out.
  uint8_t* none = arena->allocate(0);
  EXPECT_NE(none, nullptr);
  arena->release(none);
  arena->release(none);

  auto other = make_dos_memory("64");
  uint8_t* a = other->allocate(2);
  uint8_t local[16];
  other->release(local);
  other->release(a + 16);  // inside a block, not its start
  // 64 bytes are four paragraphs with two in use, so 2 shows that neither bad pointer freed
  // anything.
  EXPECT_EQ(other->largest_free_paragraphs(), 2u);
  other->release(a);
  other->release(a);  // twice: the second is refused
  EXPECT_EQ(other->largest_free_paragraphs(), 4u);
  EXPECT_EQ(other->allocate(4), a);
}

}  // namespace
