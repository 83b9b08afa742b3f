// The serial layer on a virtual PC: COM1 with a fake line, the test
// machine's clock, environment and console, and every module's state reset
// around a test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/doubles/fake_line.h"
#include "platform/doubles/test_machine.h"
#include "platform/pc_hardware.h"
#include "serial/carrier.h"
#include "serial/com.h"
#include "serial/hooks.h"
#include "support/host_data.h"
#include "support/run_state.h"
#include "platform/state_reset.h"

namespace serial_test {

class serial_fixture : public ::testing::Test {
 protected:
  void SetUp() override { start_over(); }

  // Every module as at start-up, then a remote caller on COM n with the
  // interrupt driver.
  static void start_over(uint16_t com = 1) {
    platform::reset_all_state();
    support::run.use_bios_driver = false;
    support::run.local_caller = false;
    serial::com_select_port(com);
  }
  void TearDown() override {
    platform::reset_all_state();
  }

  // Puts a line on COM n (the caller's modem); the caller's bytes reach the
  // door at the next slice.
  template <typename Line = platform::fake_line, typename... Args>
  Line* attach(int com = 1, Args&&... args) {
    auto l = std::make_unique<Line>(std::forward<Args>(args)...);
    Line* raw = l.get();
    EXPECT_TRUE(platform::attach_line(com, std::move(l)));
    return raw;
  }
  void type(platform::fake_line* line, std::string_view bytes) {
    line->type(bytes);
    platform::give_up_slice();
  }
  // What queue reads next, without taking it.
  static std::string queued(const serial::byte_queue& q) {
    std::string s;
    uint16_t pos = q.read_pos;
    for (uint16_t i = 0; i < q.count; ++i) {
      s.push_back(static_cast<char>(q.bytes[pos - 1]));
      pos = pos == serial::queue_size ? 1 : static_cast<uint16_t>(pos + 1);
    }
    return s;
  }
  uint8_t uart(uint16_t offset) { return platform::port_in(static_cast<uint16_t>(0x3F8 + offset)); }

  platform::test_machine machine;
  platform::fake_clock& clock = machine.clock;
  platform::fake_environment& env = machine.env;
  platform::fake_console& console = machine.console;
};

}  // namespace serial_test
