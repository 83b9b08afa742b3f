// A fatal ending of the door (a damaged host file, a failure to open one)
// is a proper answer to some inputs, not a finding: the exit is turned into
// an exception the target catches, so the fuzzer goes on with the next
// input in the same process.
#pragma once

#include <cstdio>

#include "platform/doubles/test_machine.h"
#include "platform/services.h"
#include "platform/system.h"

namespace fuzz_ending {

struct door_ended {
  int code;
};

class throwing_process : public platform::process {
 public:
  [[noreturn]] void exit(int code) override { throw door_ended{code}; }
};

// Installed again after anything that installs the machine's services
// anew. Without a keyboard the fatal sequence does not wait for the sysop.
inline void install(platform::test_machine& machine) {
  static throwing_process process;
  machine.keys.present = false;
  platform::active().proc = &process;
}

// After an ending: the handles it left open go with the file system, and
// the error log it appended to goes too, so that it does not grow from
// one input to the next.
inline void clean_up(platform::test_machine& machine) {
  machine.renew_files();
  install(machine);
  std::remove((machine.drive / "$door.err").c_str());
  std::remove((machine.drive / "$DOOR.ERR").c_str());
}

}  // namespace fuzz_ending
