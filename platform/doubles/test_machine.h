// The machine a unit test, a benchmark or a fuzz target runs the door's code
// on: a throw-away directory as drive C: (and the current directory) behind
// the POSIX file system and, between the two, the fault-injecting double; a
// fake environment, clock, console and keyboard; a DOS memory arena. All of
// it is installed as the active services for the life of the machine, and
// what was installed before is put back afterwards.
//
// A test that needs a double of its own kind (a console that keeps the time
// of each write, a keyboard two people type on, the real clock) puts it in
// place of the machine's with use_console, use_keyboard or use_clock; it
// stays in place when the machine installs itself again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/doubles/fakes.h"
#include "platform/doubles/file_faults.h"
#include "platform/doubles/temp_dir.h"
#include "platform/posix.h"
#include "platform/services.h"

namespace platform {

struct machine_settings {
  // How long an open waits for another holder's lock, and how often it
  // looks: short, so that a test of a held lock ends soon.
  posix_file_options lock_wait{50, 2};
  // The fault-injecting double between the code and the POSIX file system.
  // It keeps a record of every call, so benchmarks and fuzz targets, which
  // make millions of them, go without.
  bool fault_double = true;
  // TARVIK_DOS_MEMORY of the arena: "" for the default size.
  std::string memory = "";
};

// The files as the door has them, for benchmarks and fuzz targets: the
// POSIX file system with its usual lock wait, and nothing in between.
inline machine_settings plain_files() { return {.lock_wait = {}, .fault_double = false}; }

class test_machine {
 public:
  explicit test_machine(machine_settings settings = {});
  ~test_machine();
  test_machine(const test_machine&) = delete;
  test_machine& operator=(const test_machine&) = delete;

  // Drive C:, and the current directory while the machine lives.
  temp_dir drive;
  fake_environment env;
  fake_clock clock;
  fake_console console;
  fake_keyboard keys;

  // The fault double the code calls; null when made without one. The same
  // object for the life of the machine, started over when the file system
  // is made again.
  fault_injecting_files* faults() const { return faults_.get(); }
  // The POSIX file system under the double, for a look that no fault and
  // no count should see.
  file_system& posix_files() const { return *posix_; }
  dos_memory& memory() const { return *memory_; }

  // The file system made again, drives read again from the environment,
  // with this bound on lock waits; the double starts over: no fault armed,
  // no call counted.
  void use_lock_wait(uint32_t ms);
  void renew_files() { use_lock_wait(settings_.lock_wait.lock_wait_ms); }
  // A fresh DOS memory arena of this TARVIK_DOS_MEMORY setting.
  void use_memory(std::string_view setting);

  // A double of the test's own in place of the machine's. It must live as
  // long as the machine does.
  void use_console(platform::console& c);
  void use_keyboard(keyboard& k);
  void use_clock(platform::clock& c);
  // A fault double of the test's own kind (a fault_injecting_files with a
  // record of its own) over the POSIX file system, in place of the
  // machine's.
  template <typename Double>
  Double& use_file_double() {
    auto made = std::make_unique<Double>(*posix_);
    Double& mine = *made;
    faults_ = std::move(made);
    install();
    return mine;
  }

  // The fake clock at this time of 1992-05-26, the day the tests' calls
  // are made on.
  void at(int hour, int minute, int second = 0, int hundredths = 0);

  // What the machine's console shows, line by line without the CR LF
  // between lines; a last line without one is a line too.
  std::vector<std::string> console_lines() const;

 private:
  // Puts the machine's services in place of whatever is active.
  void install();

  machine_settings settings_;
  platform::console* console_ = &console;
  keyboard* keys_ = &keys;
  platform::clock* clock_ = &clock;
  std::unique_ptr<scoped_cwd> cwd_;
  std::unique_ptr<file_system> posix_;
  std::unique_ptr<fault_injecting_files> faults_;
  std::unique_ptr<dos_memory> memory_;
  std::unique_ptr<scoped_services> installed_;
};

}  // namespace platform
