#include "platform/uart16550.h"

#include <gtest/gtest.h>

#include "platform/doubles/fake_line.h"

namespace {

using platform::fake_line;
using platform::uart16550;
using platform::uart_chip;
namespace reg = platform::uart_reg;

class Uart : public ::testing::Test {
 protected:
  void SetUp() override { attach(); }
  void attach(uint32_t out_capacity = 64) {
    auto l = std::make_unique<fake_line>(out_capacity);
    line = l.get();
    u.attach(std::move(l));
  }
  uint8_t iir() { return u.read(reg::iir); }

  uart16550 u{0x3F8, 4};
  fake_line* line = nullptr;
};

TEST_F(Uart, FifoShowsDataAtTheTriggerLevelAndTheTimeOutBelowIt) {
  u.write(reg::ier, 0x01);
  struct {
    uint8_t fcr;
    int bytes;
    uint8_t expected_iir;
  } cases[] = {
      {0xC1, 5, 0xCC},   // below 14: character time-out
      {0xC1, 14, 0xC4},  // at the trigger: received data
      {0xC1, 20, 0xC4},  // the FIFO holds 16, the rest waits on the line
      {0x41, 4, 0xC4},   // trigger 4
      {0x01, 1, 0xC4},   // trigger 1
      {0x00, 3, 0x04},   // FIFO off: one byte, no FIFO bits
  };
  for (const auto& c : cases) {
    u.write(reg::iir, c.fcr | 0x02);  // clear what the last case left
    while (line->input_waiting()) line->pop_input();
    line->type(std::string(c.bytes, 'x'));
    u.step_receive();
    EXPECT_EQ(iir(), c.expected_iir) << "FCR " << int(c.fcr) << ", " << c.bytes << " bytes";
    EXPECT_EQ(u.rx_count(), std::min(c.bytes, c.fcr & 1 ? 16 : 1));
    while (u.read(reg::lsr) & 0x01) u.read(reg::data);
    EXPECT_EQ(iir() & 0x0F, 0x01);
  }
}

TEST_F(Uart, A16450IgnoresTheFifoControlRegister) {
  uart16550 old{0x2F8, 3, uart_chip::ns16450};
  auto l = std::make_unique<fake_line>();
  fake_line* old_line = l.get();
  old.attach(std::move(l));
  old.write(reg::iir, 0xC1);
  old.write(reg::ier, 0x01);
  old_line->type("abc");
  old.step_receive();
  EXPECT_FALSE(old.fifo_enabled());
  EXPECT_EQ(old.read(reg::iir), 0x04);  // no FIFO bits
  EXPECT_EQ(old.read(reg::data), 'a');
  EXPECT_EQ(old.read(reg::lsr) & 0x01, 0);  // one byte at a time
}

TEST_F(Uart, LineStatusComesFirstAndReadingLsrClearsIt) {
  u.write(reg::iir, 0xC1);
  u.write(reg::ier, 0x07);
  line->type_with_error('p', platform::line_parity);
  line->type("ok");
  u.step_receive();
  EXPECT_EQ(iir(), 0xC6);
  uint8_t lsr = u.read(reg::lsr);
  EXPECT_EQ(lsr & 0x1F, 0x05);  // data ready + parity error
  EXPECT_EQ(lsr & 0x80, 0x80);  // an error in the FIFO
  EXPECT_EQ(iir(), 0xCC);       // the data is still there
  EXPECT_EQ(u.read(reg::data), 'p');
  EXPECT_EQ(u.read(reg::lsr) & 0x9E, 0);  // the good bytes carry no error
}

TEST_F(Uart, TransmitHoldingRegisterEmptyInterrupt) {
  u.write(reg::ier, 0x02);
  EXPECT_EQ(iir(), 0x02);  // enabling it while empty raises it
  EXPECT_EQ(iir(), 0x01);  // reading IIR acknowledged it
  u.write(reg::data, 'A');
  EXPECT_EQ(line->received(), "A");
  EXPECT_EQ(u.read(reg::lsr) & 0x60, 0x60);
  EXPECT_EQ(iir(), 0x02);  // one interrupt per byte
}

TEST_F(Uart, ALineThatTakesNothingKeepsTheHoldingRegisterFull) {
  attach(4);
  line->stalled = true;
  u.write(reg::ier, 0x02);
  iir();
  for (char c : std::string("abcd")) u.write(reg::data, static_cast<uint8_t>(c));
  EXPECT_EQ(u.tx_held(), 0);
  u.write(reg::data, 'e');
  EXPECT_EQ(u.tx_held(), 1);
  EXPECT_EQ(u.read(reg::lsr) & 0x60, 0);
  EXPECT_EQ(iir(), 0x01);  // no THRE until the line takes the byte
  EXPECT_FALSE(u.step_transmit());

  line->stalled = false;
  line->flush();
  EXPECT_TRUE(u.step_transmit());
  EXPECT_EQ(u.read(reg::lsr) & 0x60, 0x60);
  EXPECT_EQ(iir(), 0x02);
  EXPECT_EQ(line->received(), "abcde");
}

TEST_F(Uart, ModemStatusDeltasAndTheirInterrupt) {
  u.write(reg::ier, 0x08);
  EXPECT_EQ(u.read(reg::msr), 0xB0);  // CTS, DSR, DCD; the caller was already on line
  line->set_carrier(false);
  line->set_ring(true);
  u.sync_modem();
  EXPECT_EQ(iir(), 0x00);
  EXPECT_EQ(u.read(reg::msr), 0x78);  // RI on, DCD off, delta DCD
  EXPECT_EQ(iir(), 0x01);
  line->set_ring(false);
  u.sync_modem();
  EXPECT_EQ(u.read(reg::msr), 0x34);  // trailing edge of RI
  line->set_cts(false);
  u.sync_modem();
  EXPECT_EQ(u.read(reg::msr), 0x21);
}

TEST_F(Uart, DivisorLatchSharesTheFirstTwoPorts) {
  u.write(reg::ier, 0x03);
  u.write(reg::lcr, 0x83);
  u.write(reg::data, 0x30);
  u.write(reg::ier, 0x00);
  EXPECT_EQ(u.divisor(), 0x30);
  EXPECT_EQ(u.read(reg::ier), 0x00);  // DLM
  EXPECT_EQ(line->received(), "");    // nothing was transmitted
  u.write(reg::lcr, 0x03);
  EXPECT_EQ(u.read(reg::ier), 0x03);
}

TEST_F(Uart, Out2GatesTheInterruptAndLoopBackCutsIt) {
  u.write(reg::ier, 0x02);
  EXPECT_FALSE(u.irq_asserted());
  u.write(reg::mcr, 0x0B);
  EXPECT_TRUE(u.irq_asserted());
  u.write(reg::mcr, 0x1B);
  EXPECT_FALSE(u.irq_asserted());
}

// Wired to the 8259, the output raises and lowers the UART's IRQ line as
// it changes; a UART sharing the line keeps it up while it asks too.
TEST_F(Uart, TheWiredOutputDrivesItsIrqLineSharedOrNot) {
  platform::pic8259 pic;
  uart16550 com3{0x3E8, 4};
  com3.attach(std::make_unique<fake_line>());
  u.wire_irq(&pic);
  com3.wire_irq(&pic);
  for (uart16550* each : {&u, &com3}) {
    each->write(reg::ier, 0x01);
    each->write(reg::mcr, 0x0B);
  }
  line->type("a");
  u.step_receive();
  EXPECT_EQ(pic.irr(), 0x10);
  static_cast<fake_line*>(com3.line())->type("b");
  com3.step_receive();
  u.read(reg::data);
  EXPECT_EQ(pic.irr(), 0x10);  // COM3 still asks
  com3.read(reg::data);
  EXPECT_EQ(pic.irr(), 0x00);

  uart16550 high{0x2E8, 10};  // beyond the first 8259: reaches no input
  high.wire_irq(&pic);
  high.attach(std::make_unique<fake_line>());
  high.write(reg::ier, 0x02);
  high.write(reg::mcr, 0x08);
  EXPECT_TRUE(high.irq_asserted());
  EXPECT_EQ(pic.irr(), 0x00);
}

TEST_F(Uart, LoopBackReturnsWhatIsSentAndLeavesTheLineAlone) {
  EXPECT_TRUE(line->dtr);
  u.write(reg::mcr, 0x10 | 0x02 | 0x08);  // loop, RTS, OUT2
  EXPECT_TRUE(line->dtr);                 // the caller's DTR stays up
  EXPECT_EQ(u.read(reg::msr) & 0xF0, 0x90);  // CTS from RTS, DCD from OUT2
  u.write(reg::data, 'L');
  u.write(reg::data, 'M');  // no FIFO: the second overruns the first
  EXPECT_EQ(line->received(), "");
  EXPECT_EQ(u.read(reg::lsr) & 0x03, 0x03);
  EXPECT_EQ(u.read(reg::data), 'M');
}

TEST_F(Uart, DtrAndRtsReachTheLine) {
  u.write(reg::mcr, 0x02);
  EXPECT_FALSE(line->dtr);
  EXPECT_TRUE(line->rts);
  EXPECT_EQ(line->dtr_drops, 1);
  u.write(reg::mcr, 0x0B);
  EXPECT_TRUE(line->dtr);
}

}  // namespace
