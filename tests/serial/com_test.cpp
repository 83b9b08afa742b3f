/*
 * Tests opening, sending, receiving, pausing and closing a serial port with its two drivers: the
 * interrupt driver, which queues output and works through uart_isr, and the BIOS driver, which
 * sends directly and installs nothing. Tests compare the port's own state with what the simulated
 * chip, interrupt controller and line show. Loops over cases call start_over first and then choose
 * the driver and attach a line before com_open, because settings are taken up when the port opens.
 * The LineCaller tests at the end repeat the main path over real sockets and pseudo-terminals.
 */
#include "serial/com.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "caller_side.h"
#include "serial/com_driver.h"
#include "serial/uart_driver.h"
#include "serial_fixture.h"

namespace {

using namespace serial;
using platform::fake_line;
using serial_test::serial_fixture;
using support::run;

class Com : public serial_fixture {};

TEST_F(Com, SetupFindsTheBaseAndIrq) {
  struct {
    const char* combase;
    const char* comirq;
    uint16_t com;
    bool bios;
    uint16_t base, irq;
    // Vector and mask follow from the IRQ: the vector is the IRQ plus 8, and the mask is one bit
    // at the IRQ's place within its controller. IRQ 4 gives 12 and 10h; IRQ 10 gives 18 and, as
    // the third line of the second controller, 04h.
    uint8_t vector, mask;
    uint16_t port_after;  // 0: no port
  } cases[] = {
      {"", "", 1, false, 0x3F8, 4, 12, 0x10, 1},
      {"", "", 2, false, 0x2F8, 3, 11, 0x08, 2},     // COMIRQ unset on COM2
      {"1016", "", 2, false, 0x3F8, 3, 11, 0x08, 2},  // decimal 1016 is 3F8h
      {"3F8", "", 1, false, 38, 4, 12, 0x10, 1},      // only the digits 3 and 8 count
      {"", "", 7, false, 0x2E8, 5, 13, 0x20, 7},
      {"", "", 5, false, 0, 0, 0, 0, 0},              // COM5 has no default base
      {"1000", "IRQ 5", 5, false, 1000, 5, 13, 0x20, 5},
      {"", "0", 1, false, 0x3F8, 4, 12, 0x10, 1},     // zero means the default
      {"", "10", 1, false, 0x3F8, 10, 0, 0, 0},       // beyond the first 8259: refused
      {"", "10", 1, true, 0x3F8, 10, 18, 0x04, 1},    // the BIOS driver needs no IRQ
  };
  for (const auto& c : cases) {
    env.variables = {{"COMBASE", c.combase}, {"COMIRQ", c.comirq}};
    start_over(c.com);
    // Setup is called directly, without com_open, so only the choice of addresses is tested and no
    // handler is installed.
    uart_setup(c.bios ? int14_com_driver : uart_com_driver);
    SCOPED_TRACE(std::string("COM") + std::to_string(c.com) + " COMBASE=" + c.combase +
                 " COMIRQ=" + c.comirq);
    EXPECT_EQ(port().port_number, c.port_after);
    EXPECT_EQ(port().port_base, c.base);
    EXPECT_EQ(port().port_irq, c.irq);
    // A refused port still shows the base and IRQ that were worked out, as with IRQ 10, but its
    // vector and mask are not checked; the zeros in those columns are fillers.
    if (c.port_after) {
      EXPECT_EQ(port().irq_vector, c.vector);
      EXPECT_EQ(port().irq_mask, c.mask);
    }
  }
  start_over(0);  // "NONE" in PCBOARD.DAT
  uart_setup(uart_com_driver);
  EXPECT_EQ(port().port_number, 0);
  // Selecting no port leaves FFFFh as the base, unlike COM5 above, which was selected but has no
  // base and gets 0.
  EXPECT_EQ(port().port_base, 0xFFFF);
}

TEST_F(Com, SetupEmptiesTheQueuesAndRaisesDtrAndRts) {
  fake_line* line = attach();
  // Leftovers of an earlier use, put in by hand. Register 3FCh is the modem control register, so
  // writing zero lowers DTR and RTS and setup has to raise them again.
  driver_port().rx_queue.count = 5;
  driver_port().tx_queue.read_pos = 17;
  driver_port().tx_paused = true;
  platform::port_out(0x3FC, 0x00);
  uart_setup(uart_com_driver);
  EXPECT_EQ(port().rx_queue.count, 0);
  // An empty queue starts reading at position 1, not 0.
  EXPECT_EQ(port().tx_queue.read_pos, 1);
  EXPECT_FALSE(port().tx_paused);
  EXPECT_TRUE(line->dtr);
  EXPECT_TRUE(line->rts);
}

TEST_F(Com, InstallTakesOverTheVectorAndTheChip) {
  attach();
  com_open();
  platform::uart16550* u = platform::com_uart(1);
  EXPECT_EQ(platform::get_vector(12), uart_isr);
  EXPECT_NE(port().saved_vector, nullptr);
  // The two low bits enable the interrupts for received data and for an empty transmitter. In the
  // modem control register below, 0Bh is DTR, RTS and OUT2, which on a PC lets the chip's
  // interrupt through to the controller.
  EXPECT_EQ(u->peek_ier(), 0x03);
  EXPECT_EQ(u->peek_mcr() & 0x0B, 0x0B);
  // A clear bit in the controller's mask means enabled, so IRQ 4 must read as zero here.
  EXPECT_EQ(platform::pc_pic().imr() & 0x10, 0);
  EXPECT_TRUE(u->fifo_enabled());
  EXPECT_EQ(u->trigger_level(), 14);
}

TEST_F(Com, RemovalPutsBackEveryRegisterAndOnlyThePortsOwnMaskBit) {
  struct {
    const char* what;
    uint8_t lcr, mcr, ier, pic;
  } cases[] = {
      {"as a host leaves a port", 0x03, 0x0B, 0x00, 0xB8},
      {"7E1, DTR only, line interrupts", 0x1A, 0x01, 0x04, 0xA8},
      {"divisor latch left on", 0x83, 0x03, 0x01, 0xB8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    start_over(1);
    attach();
    platform::uart16550* u = platform::com_uart(1);
    u->set_divisor(0x0C);
    // Address 3F9h reaches the interrupt enable register only while the divisor latch bit is off.
    // The line control register therefore gets a plain value first and the case's own value after
    // that.
    platform::port_out(0x3FB, 0x03);
    platform::port_out(0x3F9, c.ier);
    platform::port_out(0x3FB, c.lcr);
    platform::port_out(0x3FC, c.mcr);
    platform::port_out(0x21, c.pic);
    platform::interrupt_handler before = platform::get_vector(12);

    com_open();
    // Opening switches the divisor latch off, since the driver needs the data and interrupt
    // registers behind it: 83h becomes 03h. Closing must bring the 83h back.
    EXPECT_EQ(u->peek_lcr(), c.lcr & 0x7F);
    // Flips the bits of IRQ 0 and IRQ 7. From B8h the mask must end as 39h, so close may restore
    // only bit 4 and not write back the whole byte it found. In the case with A8h that bit was
    // clear before opening and has to be clear again.
    platform::port_out(0x21, platform::port_in(0x21) ^ 0x81);  // someone else's IRQs change meanwhile
    com_close();

    EXPECT_EQ(u->peek_lcr(), c.lcr);
    EXPECT_EQ(u->peek_mcr(), c.mcr);
    EXPECT_EQ(u->peek_ier(), c.ier);
    EXPECT_EQ(u->divisor(), 0x0C);
    EXPECT_EQ(platform::pc_pic().imr(), static_cast<uint8_t>(c.pic ^ 0x81));
    EXPECT_EQ(platform::get_vector(12), before);
    EXPECT_FALSE(u->fifo_enabled());
    EXPECT_EQ(port().port_base, 0xFFFF);
    EXPECT_EQ(port().port_irq, 0xFFFF);
    EXPECT_EQ(port().saved_vector, nullptr);
  }
}

TEST_F(Com, No16550InAnyCaseLeavesTheFifoAlone) {
  struct {
    const char* value;
    // Only the word "on" counts, in either case of letters. With "yes" or "1" the driver still
    // takes the FIFO and sets its trigger level to 14.
    bool switch_on;
  } cases[] = {{"on", true}, {"ON", true}, {"oN", true}, {"", false}, {"yes", false}, {"1", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("NO16550=") + c.value);
    env.variables = {{"NO16550", c.value}};
    start_over(1);
    attach();
    platform::uart16550* u = platform::com_uart(1);
    platform::port_out(0x3FA, 0x81);  // a FIFO the host had on, trigger 8
    com_open();
    EXPECT_EQ(u->trigger_level(), c.switch_on ? 8 : 14);
    com_close();
    EXPECT_EQ(u->fifo_enabled(), c.switch_on);  // not switched off when told to leave it
  }
}

TEST_F(Com, CloseTwiceActsOnce) {
  attach();
  com_open();
  com_close();
  // Both values differ from what the first close left, so a second restore would overwrite them
  // and be noticed.
  platform::port_out(0x3FC, 0x1F);
  platform::set_vector(12, nullptr);
  com_close();
  EXPECT_EQ(platform::com_uart(1)->peek_mcr(), 0x1F);
  EXPECT_EQ(platform::get_vector(12), nullptr);
}

// COM5 has no default base, so opening it ends with no port. The calls must return at once all the
// same: com_get_char gives 227, its answer for a lost carrier, instead of waiting for a key.
TEST_F(Com, WithoutAPortNothingIsSentOrReceivedAndThereIsNoCarrier) {
  for (bool bios : {false, true}) {
    SCOPED_TRACE(bios ? "BIOS driver" : "interrupt driver");
    start_over(5);
    run.use_bios_driver = bios;
    com_open();
    EXPECT_EQ(port().port_number, 0);
    com_send("hello");
    com_flush();
    EXPECT_EQ(port().tx_queue.count, 0);
    EXPECT_FALSE(com_char_ready());
    EXPECT_FALSE(com_carrier());
    EXPECT_EQ(com_get_char(), 227);
    com_lower_dtr();
    com_close();
  }
}

TEST_F(Com, OutputArrivesWholeAndInOrderWithEitherDriver) {
  std::string text;
  // As 7 is odd, the values run through all 256 bytes before they repeat, so control characters
  // such as Ctrl-S and Ctrl-K are sent too and must pass as plain data.
  for (int i = 0; i < 10000; ++i) text.push_back(static_cast<char>(i * 7 % 256));
  for (bool bios : {false, true}) {
    SCOPED_TRACE(bios ? "BIOS driver" : "interrupt driver");
    start_over(1);
    run.use_bios_driver = bios;
    fake_line* line = attach();
    com_open();
    for (std::size_t at = 0; at < text.size(); at += 200) com_send(std::string_view(text).substr(at, 200));
    com_send(std::string(600, 'z'));  // longer than a text: taken in pieces
    com_flush();
    EXPECT_EQ(line->received(), text + std::string(600, 'z'));
    com_close();
  }
}

TEST_F(Com, CtrlSPausesOutputAndTheNextByteResumesUndelivered) {
  fake_line* line = attach();
  com_open();
  line->stalled = true;
  std::string text(255, '.');
  com_send(text);
  // What has left the queue by now is in the UART, where a pause can no longer hold it.
  uint16_t waiting = port().tx_queue.count;
  ASSERT_GT(waiting, 100);
  type(line, "\x13");
  EXPECT_TRUE(port().tx_paused);
  line->stalled = false;
  for (int i = 0; i < 10; ++i) platform::give_up_slice();
  std::size_t sent_while_paused = line->received().size();
  EXPECT_LE(sent_while_paused, text.size() - waiting + 1u);  // what the UART held, no more
  // Beyond the bytes the UART held, each one sent must have come from the queue. If 239 were
  // waiting, the UART held 16; should 17 arrive, the queue must have shrunk by one to 238.
  EXPECT_EQ(port().tx_queue.count, waiting - (sent_while_paused - (text.size() - waiting)));

  type(line, "x");
  EXPECT_FALSE(port().tx_paused);
  EXPECT_EQ(port().rx_queue.count, 0);  // the byte that resumed is not a key
  com_flush();
  EXPECT_EQ(line->received(), text);
}

TEST_F(Com, CtrlSIsAKeyWhileTheDoorWaitsForInput) {
  fake_line* line = attach();
  com_open();
  com_ctrl_s_as_key();  // as wait_key does before it waits
  type(line, "\x13");
  EXPECT_FALSE(port().tx_paused);
  ASSERT_TRUE(com_char_ready());
  EXPECT_EQ(com_get_char(), 19);
  // Output ends the wait for a key, so from here on a Ctrl-S pauses again.
  com_send("next");  // and sending puts the pause character back
  EXPECT_EQ(port().pause_char, 19);
}

// While the door waits for a key there is no pause character at all: a
// received 0FFh (a caller's ÿ, a telnet line's doubled IAC) is a key, and
// the Enter after it is not taken for the end of a pause.
TEST_F(Com, NoByteIsThePauseCharacterWhileTheDoorWaitsForInput) {
  fake_line* line = attach();
  com_open();
  com_ctrl_s_as_key();
  type(line, "\xFF\r");
  EXPECT_FALSE(port().tx_paused);
  std::string got;
  while (com_char_ready()) got.push_back(static_cast<char>(com_get_char()));
  EXPECT_EQ(got, "\xFF\r");
  com_send("shown at once");
  com_flush();
  EXPECT_EQ(line->received(), "shown at once");
}

// Recorded at the moment of the call, because the queues are already empty when the test gets to
// look.
struct cancel_seen {
  int calls = 0;
  bool inside_interrupt = false;
  std::string tx_before, rx_before;
} cancel;

void recording_cancel_output() {
  ++cancel.calls;
  // Bit 4 of the in-service register is set while IRQ 4 is being handled. With interrupts disabled
  // as well, this shows that the call came from inside the handler.
  cancel.inside_interrupt = (platform::pc_pic().isr() & 0x10) && !platform::interrupts_enabled();
  cancel.tx_before = std::to_string(port().tx_queue.count);
  cancel.rx_before = std::to_string(port().rx_queue.count);
  // The hook empties the queues itself; the test expects them empty after it, as it does when the
  // serial layer works alone.
  clear_queues();
}

TEST_F(Com, CtrlKEmptiesBothQueuesInsideTheInterrupt) {
  for (bool own_hook : {true, false}) {
    SCOPED_TRACE(own_hook ? "the output channel's cancel_output" : "the serial layer alone");
    start_over(1);
    cancel = {};
    if (own_hook) install_hooks({.cancel_output = recording_cancel_output});
    fake_line* line = attach();
    com_open();
    // Keeps output in the queue, so that there is something for Ctrl-K to discard.
    line->stalled = true;
    com_send(std::string(200, 'o'));
    type(line, "ab");
    ASSERT_EQ(port().rx_queue.count, 2);
    ASSERT_GT(port().tx_queue.count, 0);
    type(line, "\x0B");
    EXPECT_EQ(port().tx_queue.count, 0);
    EXPECT_EQ(port().rx_queue.count, 0);  // and Ctrl-K itself is no key
    if (own_hook) {
      EXPECT_EQ(cancel.calls, 1);
      EXPECT_TRUE(cancel.inside_interrupt);
      // Two keys were waiting when the hook ran, so Ctrl-K had not been queued behind them.
      EXPECT_EQ(cancel.rx_before, "2");
    }
    com_close();
  }
}

TEST_F(Com, ReceivedBytesAsEachDriverDeliversThem) {
  struct {
    bool bios;
    bool strip;
    // The literals are split after \xE3 because a hex escape takes in as many hex digits as
    // follow, and b is one. Stripping clears the top bit, so C1h becomes 41h.
    std::string typed;
    std::string delivered;
  } cases[] = {
      {false, false, "a\xE3" "b", "ab"},          // 227 is reserved for a lost carrier
      {true, false, "a\xE3" "b", "a\xE3" "b"},    // the BIOS driver passes it on
      {false, true, "\xC1\x41", "\x41\x41"},      // 7-bit caller
      {true, true, "\xC1", "\xC1"},               // the BIOS driver does not strip
      {false, false, "\xC1", "\xC1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.bios ? "BIOS" : "interrupt") + (c.strip ? ", strip" : ""));
    start_over(1);
    run.use_bios_driver = c.bios;
    com_set_strip_high_bit(c.strip);
    fake_line* line = attach();
    com_open();
    type(line, c.typed);
    std::string got;
    while (com_char_ready()) got.push_back(static_cast<char>(com_get_char()));
    EXPECT_EQ(got, c.delivered);
    com_close();
  }
}

// A byte with a framing error and a break, which arrives as a zero byte, are both discarded. The
// good bytes around them show that reception goes on after an error.
TEST_F(Com, ReceiveErrorsDropTheByte) {
  fake_line* line = attach();
  com_open();
  line->type("a");
  line->type_with_error('x', platform::line_framing);
  line->type_with_error(0, platform::line_break);
  type(line, "b");
  std::string got;
  while (com_char_ready()) got.push_back(static_cast<char>(com_get_char()));
  EXPECT_EQ(got, "ab");
}

TEST_F(Com, CtsLowHoldsOutputUnlessIgnoreCtsIsSet) {
  for (bool ignore : {false, true}) {
    SCOPED_TRACE(ignore ? "ignore_cts" : "CTS obeyed");
    start_over(1);
    com_set_ignore_cts(ignore);
    fake_line* line = attach();
    // Lowered before the port opens, so that no byte can leave before the driver sees it.
    line->set_cts(false);
    com_open();
    com_send("held");
    for (int i = 0; i < 5; ++i) platform::give_up_slice();
    EXPECT_EQ(line->received(), ignore ? "held" : "");
    EXPECT_EQ(queued(port().tx_queue), ignore ? "" : "held");
    if (!ignore) {
      line->set_cts(true);
      com_send("!");  // the next output (or a drain) starts it again
      com_flush();
      EXPECT_EQ(line->received(), "held!");
    }
    com_close();
  }
}

// A lost carrier ends the drain at once; otherwise it gives up after stall_limit_ms. In the last
// case the text still goes out, because the drain ends the pause itself, while it can do nothing
// about a low CTS.
TEST_F(Com, ADrainThatCannotFinishGivesUp) {
  struct {
    const char* what;
    bool cts_low, paused, carrier_lost;
    int64_t min_ms, max_ms;  // clock time the drain took
    bool all_sent;
  } cases[] = {
      {"carrier gone while CTS is low", true, false, true, 0, 100, false},
      {"carrier gone during a pause", false, true, true, 0, 100, false},
      {"CTS low for a minute", true, false, false, stall_limit_ms, stall_limit_ms + 100, false},
      {"a pause the caller never ends", false, true, false, stall_limit_ms, stall_limit_ms + 100, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    start_over(1);
    fake_line* line = attach();
    com_open();
    if (c.cts_low) line->set_cts(false);
    if (c.paused) {
      // Stalled until the pause has arrived, or the text could be gone before there is anything to
      // hold.
      line->stalled = true;
      com_send(std::string(100, 'p'));
      type(line, "\x13");
      line->stalled = false;
    } else {
      com_send(std::string(100, 'p'));
    }
    if (c.carrier_lost) line->set_carrier(false);
    int64_t before = clock.ms_of_day();
    com_flush();
    int64_t took = clock.ms_of_day() - before;
    EXPECT_GE(took, c.min_ms);
    EXPECT_LE(took, c.max_ms);
    // Works in both directions: where all_sent is false, a complete text is a failure as well.
    EXPECT_EQ(line->received().size() == 100, c.all_sent);
  }
}

TEST_F(Com, ALostCarrierEndsAWaitForAKeyAndClearsThePause) {
  for (bool bios : {false, true}) {
    SCOPED_TRACE(bios ? "BIOS driver" : "interrupt driver");
    start_over(1);
    run.use_bios_driver = bios;
    fake_line* line = attach();
    com_open();
    driver_port().tx_paused = true;
    line->set_carrier(false);
    // No key was typed, so only the lost carrier can end this wait.
    EXPECT_EQ(com_get_char(), 227);
    if (!bios) {
      EXPECT_FALSE(port().tx_paused);
    }
    com_close();
  }
}

// The driver is chosen when the port opens and serves it until it is
// opened again, whatever the setting says meanwhile.
TEST_F(Com, TheDriverChosenAtOpenServesThePortUntilItOpensAgain) {
  fake_line* line = attach();
  com_open();
  // Changed while the port is open. The next lines show that neither sending nor closing looks at
  // it again.
  run.use_bios_driver = true;
  EXPECT_EQ(platform::get_vector(12), uart_isr);
  const std::string text(255, 'q');
  line->stalled = true;
  com_send(text);
  EXPECT_GT(port().tx_queue.count, 0);  // the interrupt driver queues
  // Close has to send what is queued before the driver is removed. Nothing flushes here, so the
  // complete text below depends on that.
  line->stalled = false;
  com_close();
  EXPECT_NE(platform::get_vector(12), uart_isr);  // and removes itself
  EXPECT_EQ(line->received(), text);

  com_open();  // now the BIOS driver
  com_send("direct");
  EXPECT_EQ(port().tx_queue.count, 0);
  EXPECT_EQ(line->received(), text + "direct");
  EXPECT_NE(platform::get_vector(12), uart_isr);
}

TEST_F(Com, ThrottleWaitsForTheInterruptDriversQueueOnly) {
  for (bool bios : {false, true}) {
    SCOPED_TRACE(bios ? "BIOS driver" : "interrupt driver");
    start_over(1);
    run.use_bios_driver = bios;
    fake_line* line = attach();
    com_open();
    line->stalled = !bios;  // the BIOS would give up on a line that takes nothing
    // Ten texts make 2550 bytes, enough to leave more than throttle_to waiting on the stalled
    // line.
    for (int i = 0; i < 10; ++i) com_send(std::string(255, 't'));
    if (!bios) {
      ASSERT_GT(port().tx_queue.count, throttle_to);
    }
    line->stalled = false;
    int64_t before = clock.ms_of_day();
    com_throttle();
    // Throttling stops at the threshold rather than at an empty queue, so the flush below is still
    // needed for the rest.
    EXPECT_LE(port().tx_queue.count, throttle_to);
    if (bios) {
      EXPECT_EQ(clock.ms_of_day(), before);  // nothing queued, nothing to wait for
    }
    com_flush();
    EXPECT_EQ(line->received(), std::string(2550, 't'));
    com_close();
  }
}

TEST_F(Com, ResumeEndsAPauseAndSendsWhatWaited) {
  fake_line* line = attach();
  com_open();
  const std::string text(255, 'w');
  line->stalled = true;
  com_send(text);
  type(line, "\x13");
  ASSERT_TRUE(port().tx_paused);
  line->stalled = false;
  platform::give_up_slice();
  std::size_t before = line->received().size();
  ASSERT_LT(before, text.size());
  com_resume();
  EXPECT_FALSE(port().tx_paused);
  // Counts what has arrived together with what the line still holds on its way out, as the resumed
  // bytes need not have been delivered yet.
  EXPECT_GT(line->received().size() + line->out_len, before);  // sending again at once
  com_flush();
  EXPECT_EQ(line->received(), text);
}

TEST_F(Com, TheBiosDriverInstallsNothing) {
  run.use_bios_driver = true;
  fake_line* line = attach();
  platform::interrupt_handler before = platform::get_vector(12);
  com_open();
  EXPECT_EQ(platform::get_vector(12), before);
  EXPECT_EQ(platform::com_uart(1)->peek_ier(), 0);
  com_send("hi");
  // No flush is needed, since nothing was queued.
  EXPECT_EQ(line->received(), "hi");
  EXPECT_TRUE(com_carrier());
  com_lower_dtr();  // direct register access in both modes
  EXPECT_FALSE(line->dtr);
  com_raise_dtr();
  EXPECT_TRUE(line->dtr);
  com_close();
  // The interrupt driver would have set this to FFFFh when it removed itself.
  EXPECT_EQ(port().port_base, 0x3F8);  // nothing to remove
}

// The whole way: TARVIK_COM1 names the door's end of a socket pair (fd:N)
// or a pseudo-terminal (its device path), the caller holds the other.
using serial_test::caller_side;
struct line_case {
  bool bios;
  caller_side::kind kind;
};

class LineCaller : public serial_fixture, public ::testing::WithParamInterface<line_case> {
 protected:
  void SetUp() override {
    serial_fixture::SetUp();
    ASSERT_TRUE(caller.ok());
    // The variable is set before the hardware is reset and the port opened, so that COM1 gets this
    // line. A socket end has no name, so its descriptor number is passed; the pseudo-terminal is
    // given by its path.
    env.variables["TARVIK_COM1"] = GetParam().kind == caller_side::kind::socket_pair
                                       ? "fd:" + std::to_string(caller.door_fd())
                                       : caller.device();
    run.use_bios_driver = GetParam().bios;
    platform::reset_pc_hardware();
  }
  bool socket() const { return GetParam().kind == caller_side::kind::socket_pair; }
  // Created with the fixture, before SetUp needs its descriptor or path, and destroyed only after
  // TearDown.
  caller_side caller{GetParam().kind};
};

TEST_P(LineCaller, SendsReceivesAndNoticesTheHangUp) {
  com_open();
  ASSERT_TRUE(com_carrier());
  com_send("Welcome\r\n");
  com_flush();
  platform::give_up_slice();  // the line writes its block before the wait
  EXPECT_EQ(caller.read_until("\n"), "Welcome\r\n");

  caller.type("E\x13");
  // Has to come before the first slice of the loop, so that the Ctrl-S is read as a key and not as
  // a pause.
  com_ctrl_s_as_key();
  std::string keys;
  // Real descriptors deliver in their own time, so several rounds may be needed. The limit turns a
  // lost byte into a failed comparison instead of an endless loop.
  for (int i = 0; i < 1000 && keys.size() < 2; ++i) {
    platform::give_up_slice();
    while (com_char_ready()) keys.push_back(static_cast<char>(com_get_char()));
  }
  EXPECT_EQ(keys, "E\x13");

  caller.hang_up();
  for (int i = 0; i < 500 && com_carrier(); ++i) {
    platform::give_up_slice();
    usleep(1000);  // a pseudo-terminal reports the hang-up a moment later
  }
  EXPECT_FALSE(com_carrier());
  EXPECT_EQ(com_get_char(), 227);
  com_close();
}

TEST_P(LineCaller, LoweringDtrHangsUpASocket) {
  com_open();
  com_send("bye");
  com_flush();
  com_lower_dtr();
  platform::give_up_slice();
  // Hanging up must not discard what was sent before it: the text arrives first, and only then
  // does the socket report its end.
  EXPECT_EQ(caller.read_until("bye"), "bye");
  if (socket()) {
    EXPECT_TRUE(caller.read_to_end());
    EXPECT_FALSE(com_carrier());
  } else {
    EXPECT_TRUE(com_carrier());  // a pseudo-terminal has no modem to hang up
  }
  com_close();
}

INSTANTIATE_TEST_SUITE_P(Lines, LineCaller,
                         ::testing::Values(line_case{false, caller_side::kind::socket_pair},
                                           line_case{true, caller_side::kind::socket_pair},
                                           line_case{false, caller_side::kind::pseudo_terminal},
                                           line_case{true, caller_side::kind::pseudo_terminal}),
                         [](const auto& info) {
                           // Test names within a suite must be unique, so both the driver and the
                           // kind of line go into them, as in BiosSocket or InterruptPty.
                           return std::string(info.param.bios ? "Bios" : "Interrupt") +
                                  (info.param.kind == caller_side::kind::socket_pair ? "Socket" : "Pty");
                         });

}  // namespace
