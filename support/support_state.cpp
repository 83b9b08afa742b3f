#include "platform/services.h"
#include "support/host_data.h"
#include "support/run_state.h"
#include "support/upcalls.h"

#include <cstdio>
#include <cstdlib>

namespace support {

run_state run;
host_records host;
support_upcalls up{release_port_stand_in, runtime_failure_stand_in};

void release_port_stand_in() {}

void runtime_failure_stand_in(uint16_t failure_number) {
  std::fprintf(stderr, "Runtime error: %u\n", failure_number);
  // Through the exit service, so the terminal is put back on this way out too.
  platform::exit_program(99);
}

void runtime_failure(uint16_t failure_number) {
  up.runtime_failure(failure_number);
  runtime_failure_stand_in(failure_number);
}

}  // namespace support
