// A board directory on drive C: (also the current directory) behind the
// POSIX file system and a fault-injecting double, a fake clock that makes
// the three-second pauses take no time, and a console that keeps what the
// layer printed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/doubles/fakes.h"
#include "platform/doubles/file_faults.h"
#include "platform/doubles/temp_dir.h"
#include "platform/posix.h"
#include "platform/state_reset.h"
#include "support/dos_file.h"

class file_layer_test : public ::testing::Test {
 protected:
  platform::temp_dir board;
  platform::fake_environment env;
  platform::fake_clock clock;
  platform::fake_console console;
  std::unique_ptr<platform::scoped_cwd> cwd;
  std::unique_ptr<platform::file_system> posix;
  std::unique_ptr<platform::fault_injecting_files> faults;
  std::unique_ptr<platform::scoped_services> installed;

  void SetUp() override {
    env.variables["TARVIK_DRIVE_C"] = board.path();
    cwd = std::make_unique<platform::scoped_cwd>(board.path());
    // At this moment the 16-bit millisecond count of the pause is 0, so no
    // pause of a test ends early at its wrap.
    clock.set(1992, 5, 26, 11, 59, 55, 17);
    use_lock_wait(50);
    platform::reset_all_state();
  }

  void TearDown() override { platform::reset_all_state(); }

  // The retry count as RETRY_COUNT gives it.
  void use_retry_count(int count) {
    env.variables["RETRY_COUNT"] = std::to_string(count);
    support::load_retry_count();
  }

  // Rebuilds the file system with another bound on lock waits.
  void use_lock_wait(uint32_t ms) {
    installed.reset();
    faults.reset();
    posix = platform::make_posix_file_system(env, platform::posix_file_options{ms, 2});
    faults = std::make_unique<platform::fault_injecting_files>(*posix);
    platform::services s;
    s.files = faults.get();
    s.time = &clock;
    s.env = &env;
    s.screen_out = &console;
    installed = std::make_unique<platform::scoped_services>(s);
  }

  // Whole pauses of about three seconds taken so far.
  int64_t pauses() const { return clock.slept_ms() / 3000; }

  // The lines printed on the console, without their line ends.
  std::vector<std::string> console_lines() const {
    std::vector<std::string> lines;
    std::string_view rest = console.written;
    while (!rest.empty()) {
      auto end = rest.find("\r\n");
      lines.emplace_back(rest.substr(0, end));
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 2);
    }
    return lines;
  }
};
