#include "platform/pc_hardware.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/doubles/fake_line.h"
#include "platform/doubles/program_double.h"
#include "platform/doubles/test_machine.h"
#include "platform/programs.h"

namespace {

using namespace platform;

// What the handlers saw, in order.
std::vector<int> taken;
bool acknowledge = true;  // whether the handler sends its EOI

void com1_handler() {
  taken.push_back(4);
  // Serve the UART as a driver would: read IIR until nothing is pending.
  while (!(port_in(0x3FA) & 0x01)) {
    port_in(0x3FD);
    port_in(0x3F8);
  }
  if (acknowledge) port_out(0x20, 0x20);
}

void com2_handler() {
  taken.push_back(3);
  while (!(port_in(0x2FA) & 0x01)) port_in(0x2F8);
  if (acknowledge) port_out(0x20, 0x20);
}

class PcHardware : public ::testing::Test {
 protected:
  void SetUp() override {
    taken.clear();
    acknowledge = true;
    reset_pc_hardware();
  }
  void TearDown() override { reset_pc_hardware(); }

  fake_line* attach(int com) {
    auto l = std::make_unique<fake_line>();
    fake_line* raw = l.get();
    EXPECT_TRUE(attach_line(com, std::move(l)));
    return raw;
  }
  // Received-data interrupts on, OUT2 set, the IRQ unmasked, a handler in place.
  void arm(uint16_t base, uint8_t irq, interrupt_handler handler) {
    set_vector(static_cast<uint8_t>(8 + irq), handler);
    port_out(base + 1, 0x01);
    port_out(base + 4, 0x0B);
    port_out(0x21, port_in(0x21) & ~(1 << irq));
  }

  test_machine machine;
  fake_clock& clock = machine.clock;
  fake_environment& env = machine.env;
};

TEST_F(PcHardware, AnInterruptIsTakenOnlyWhenEverythingLetsItThrough) {
  fake_line* line = attach(1);
  struct {
    const char* what;
    bool out2, unmasked, handler, enabled;
  } cases[] = {
      {"all", true, true, true, true},
      {"no OUT2", false, true, true, true},
      {"masked", true, false, true, true},
      {"no handler", true, true, false, true},
      {"interrupts off", true, true, true, false},
  };
  for (const auto& c : cases) {
    reset_pc_hardware();
    line = attach(1);
    taken.clear();
    arm(0x3F8, 4, c.handler ? com1_handler : nullptr);
    if (!c.out2) port_out(0x3FC, 0x03);
    if (!c.unmasked) port_out(0x21, port_in(0x21) | 0x10);
    if (!c.enabled) interrupts_off();
    line->type("x");
    step_lines();
    EXPECT_EQ(taken.size(), c.out2 && c.unmasked && c.handler && c.enabled ? 1u : 0u) << c.what;
    interrupts_on();
  }
  // Turned on later, the pending one is taken at that moment.
  reset_pc_hardware();
  line = attach(1);
  taken.clear();
  arm(0x3F8, 4, com1_handler);
  interrupts_off();
  line->type("x");
  step_lines();
  EXPECT_TRUE(taken.empty());
  interrupts_on();
  EXPECT_EQ(taken.size(), 1u);
}

TEST_F(PcHardware, NoSecondInterruptBeforeTheEndOfInterrupt) {
  fake_line* line = attach(1);
  arm(0x3F8, 4, com1_handler);
  acknowledge = false;
  line->type("a");
  step_lines();
  line->type("b");
  step_lines();
  EXPECT_EQ(taken.size(), 1u);
  EXPECT_EQ(pc_pic().isr(), 0x10);
  acknowledge = true;
  port_out(0x20, 0x20);  // the EOI the handler forgot
  EXPECT_EQ(taken.size(), 2u);
  EXPECT_EQ(pc_pic().isr(), 0);
}

TEST_F(PcHardware, AHigherPriorityIrqNestsALowerOneWaits) {
  fake_line* com1 = attach(1);  // IRQ 4
  fake_line* com2 = attach(2);  // IRQ 3, higher priority
  arm(0x3F8, 4, com1_handler);
  arm(0x2F8, 3, com2_handler);
  acknowledge = false;
  com1->type("1");
  step_lines();
  com2->type("2");
  step_lines();  // IRQ 3 comes in while IRQ 4 is in service
  EXPECT_EQ(taken, (std::vector<int>{4, 3}));
  port_out(0x20, 0x20);  // ends IRQ 3, the highest in service
  EXPECT_EQ(pc_pic().isr(), 0x10);
  port_out(0x20, 0x20);
  com2->type("2");
  com1->type("1");
  taken.clear();
  acknowledge = true;
  interrupts_off();
  step_lines();
  interrupts_on();
  EXPECT_EQ(taken, (std::vector<int>{3, 4}));  // both waiting: IRQ 3 first
}

TEST_F(PcHardware, TheBiosHandlerMasksAnUnclaimedInterrupt) {
  fake_line* line = attach(1);
  ASSERT_NE(get_vector(8 + 4), nullptr);
  port_out(0x3F9, 0x01);
  port_out(0x3FC, 0x0B);
  port_out(0x21, 0x00);
  line->type("x");
  step_lines();
  EXPECT_EQ(port_in(0x21), 0x10);
  EXPECT_EQ(pc_pic().isr(), 0);
}

TEST_F(PcHardware, GiveUpSliceMovesTheLineAndTakesInterrupts) {
  fake_line* line = attach(1);
  arm(0x3F8, 4, com1_handler);
  port_out(0x3FA, 0xC1);  // with the FIFO on, one handler run takes them all
  line->type("hello");
  give_up_slice();
  EXPECT_EQ(taken.size(), 1u);
  EXPECT_FALSE(line->input_waiting());
}

// Nothing steps the lines while the door waits for a program (the sysop's
// shell): what the driver handed the UART before must be on its way by then,
// as a real UART sends it on its own.
TEST_F(PcHardware, WhatTheUartsHoldIsSentBeforeAProgramRuns) {
  fake_line* line = attach(1);
  port_out(0x3FA, 0xC1);
  for (char c : std::string("caller, wait")) port_out(0x3F8, static_cast<uint8_t>(c));
  ASSERT_GT(com_uart(1)->tx_held() + line->out_len, 0u) << "held in the UART or the line, not written";

  recording_programs programs;
  bool all_written = false;
  programs.action = [&](const recording_programs::call&) {
    all_written = com_uart(1)->tx_held() == 0 && line->out_len == 0 && line->received() == "caller, wait";
  };
  scoped_program_runner runner(programs);
  exec_program("", "");
  ASSERT_EQ(programs.calls.size(), 1u);
  EXPECT_TRUE(all_written) << "held " << int{com_uart(1)->tx_held()} << ", buffered " << line->out_len;
}

TEST_F(PcHardware, BiosServicesWorkTheSameUart) {
  fake_line* line = attach(2);
  line->type("\xC1z");
  serial_status s = serial_bios_status(1);
  EXPECT_EQ(s.line_status & 0x61, 0x61);
  EXPECT_EQ(s.modem_status & 0xF0, 0xB0);
  EXPECT_EQ(serial_bios_receive(1), 0xC1);
  EXPECT_EQ(serial_bios_receive(1), 'z');
  EXPECT_EQ(serial_bios_send(1, 'O') & 0x80, 0);
  EXPECT_EQ(serial_bios_send(1, 'K') & 0x80, 0);
  EXPECT_EQ(line->received(), "OK");

  // Nothing comes: the receive gives up after about a second of the clock.
  int64_t before = clock.ms_of_day();
  EXPECT_EQ(serial_bios_receive(1), 0);
  EXPECT_GE(clock.ms_of_day() - before, 900);

  // A line that takes nothing: the send times out rather than hang.
  line->stalled = true;
  uint8_t status = 0;
  for (int i = 0; i < 70 && !(status & 0x80); ++i) status = serial_bios_send(1, 'x');
  EXPECT_EQ(status & 0x80, 0x80);
}

}  // namespace
