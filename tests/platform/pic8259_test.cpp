#include "platform/pic8259.h"

#include <gtest/gtest.h>

namespace {

using platform::pic8259;
namespace port = platform::pic_port;

constexpr uint8_t eoi = 0x20;
uint8_t specific_eoi(int irq) { return static_cast<uint8_t>(0x60 | irq); }

// All lines open, as a driver leaves the ones it uses.
pic8259 unmasked() {
  pic8259 pic;
  pic.write(port::mask, 0x00);
  return pic;
}

TEST(Pic8259, StartsAsTheBiosLeavesIt) {
  pic8259 pic;
  EXPECT_EQ(pic.read(port::mask), 0xB8);
  EXPECT_EQ(pic.read(port::command), 0);  // IRR
  EXPECT_EQ(pic.next_irq(), -1);
  pic.raise(4);  // COM1, masked
  EXPECT_FALSE(pic.requesting());
  EXPECT_EQ(pic.next_irq(), -1);
  pic.raise(0);  // the timer is on
  EXPECT_TRUE(pic.requesting());
  EXPECT_EQ(pic.next_irq(), 0);
}

TEST(Pic8259, TheLowestNumberGoesFirstAndInServiceHoldsBackItselfAndBelow) {
  struct {
    const char* what;
    uint8_t raised;      // lines asserted
    uint8_t in_service;  // acknowledged before, no EOI yet
    int next;
  } cases[] = {
      {"nothing", 0x00, 0x00, -1},
      {"one line", 0x10, 0x00, 4},
      {"IRQ 3 before IRQ 4", 0x18, 0x00, 3},
      {"IRQ 4 in service holds itself back", 0x10, 0x10, -1},
      {"and a lower priority", 0x30, 0x10, -1},
      {"a higher priority nests", 0x18, 0x10, 3},
      {"IRQ 3 in service holds back IRQ 4", 0x10, 0x08, -1},
  };
  for (const auto& c : cases) {
    pic8259 pic = unmasked();
    for (int n = 0; n < 8; ++n) {
      if (c.in_service & (1 << n)) pic.acknowledge(n);
      if (c.raised & (1 << n)) pic.raise(static_cast<uint8_t>(n));
    }
    EXPECT_EQ(pic.next_irq(), c.next) << c.what;
  }
}

TEST(Pic8259, EndOfInterruptEndsTheHighestInServiceOrTheOneNamed) {
  pic8259 pic = unmasked();
  pic.acknowledge(4);
  pic.acknowledge(3);
  pic.write(port::command, eoi);
  EXPECT_EQ(pic.isr(), 0x10);  // the non-specific EOI ended IRQ 3
  pic.acknowledge(3);
  pic.write(port::command, specific_eoi(4));
  EXPECT_EQ(pic.isr(), 0x08);
  pic.write(port::command, specific_eoi(5));  // not in service: nothing changes
  EXPECT_EQ(pic.isr(), 0x08);

  pic.raise(4);
  EXPECT_EQ(pic.next_irq(), -1);
  pic.write(port::command, eoi);
  EXPECT_EQ(pic.isr(), 0);
  EXPECT_EQ(pic.next_irq(), 4);
}

TEST(Pic8259, TheMaskGatesRequestsWithoutLosingThem) {
  pic8259 pic = unmasked();
  pic.raise(3);
  pic.write(port::mask, 0x08);
  EXPECT_FALSE(pic.requesting());
  EXPECT_EQ(pic.next_irq(), -1);
  EXPECT_EQ(pic.irr(), 0x08);  // still asserted behind the mask
  pic.write(port::mask, 0x00);
  EXPECT_EQ(pic.next_irq(), 3);
}

TEST(Pic8259, SharedLinesRequestWhileAnyDeviceAssertsThem) {
  pic8259 pic = unmasked();
  pic.raise(4);  // COM1
  pic.raise(4);  // COM3 on the same line
  pic.lower(4);
  EXPECT_EQ(pic.irr(), 0x10);
  pic.lower(4);
  EXPECT_EQ(pic.irr(), 0x00);
  pic.lower(4);  // lowering a line nobody asserts leaves it down
  pic.raise(4);
  EXPECT_EQ(pic.irr(), 0x10);
}

TEST(Pic8259, Ocw3ChoosesWhatPort20hReadsAndIcw1StartsAfresh) {
  pic8259 pic = unmasked();
  pic.raise(4);
  pic.acknowledge(3);
  EXPECT_EQ(pic.read(port::command), 0x10);  // IRR
  pic.write(port::command, 0x0B);            // OCW3: read ISR
  EXPECT_EQ(pic.read(port::command), 0x08);
  pic.write(port::command, 0x08);            // OCW3 without its read bit: no change
  EXPECT_EQ(pic.read(port::command), 0x08);
  pic.write(port::command, 0x0A);            // read IRR
  EXPECT_EQ(pic.read(port::command), 0x10);

  pic.write(port::command, 0x0B);
  pic.write(port::mask, 0xFF);
  pic.write(port::command, 0x11);  // ICW1
  EXPECT_EQ(pic.isr(), 0);
  EXPECT_EQ(pic.imr(), 0);
  EXPECT_EQ(pic.read(port::command), 0x10);  // reads IRR again; the line is still up
}

}  // namespace
