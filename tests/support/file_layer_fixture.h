// The file layer on the test machine: a board directory on drive C: (also
// the current directory) behind the POSIX file system and the
// fault-injecting double, a fake clock that makes the three-second pauses
// take no time, and a console that keeps what the layer printed.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/doubles/test_machine.h"
#include "platform/state_reset.h"
#include "support/dos_file.h"

class file_layer_test : public ::testing::Test {
 protected:
  platform::test_machine machine;
  platform::temp_dir& board = machine.drive;
  platform::fake_environment& env = machine.env;
  platform::fake_clock& clock = machine.clock;
  platform::fake_console& console = machine.console;
  platform::fault_injecting_files* const faults = machine.faults();

  void SetUp() override {
    // At this moment the 16-bit millisecond count of the pause is 0, so no
    // pause of a test ends early at its wrap.
    machine.at(11, 59, 55, 17);
    platform::reset_all_state();
  }

  void TearDown() override { platform::reset_all_state(); }

  // The retry count as RETRY_COUNT gives it.
  void use_retry_count(int count) {
    env.variables["RETRY_COUNT"] = std::to_string(count);
    support::load_retry_count();
  }

  // Makes the file system again with another bound on lock waits; the
  // fault double starts over.
  void use_lock_wait(uint32_t ms) { machine.use_lock_wait(ms); }

  // Whole pauses of about three seconds taken so far.
  int64_t pauses() const { return clock.slept_ms() / 3000; }

  // The lines printed on the console, without their line ends.
  std::vector<std::string> console_lines() const { return machine.console_lines(); }
};
