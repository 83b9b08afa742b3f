#include "support/hooks.h"

#include <cstdio>

#include "platform/services.h"
#include "platform/state_reset.h"

namespace support {

namespace {

support_hooks installed;

[[maybe_unused]] const bool registered =
    platform::register_reset(platform::layer::support, [] { installed = support_hooks{}; });

}  // namespace

void standalone::no_port_to_release() {}

void standalone::runtime_error_to_stderr(uint16_t failure_number) {
  std::fprintf(stderr, "Runtime error: %u\n", failure_number);
  // Through the exit service, so the terminal is put back on this way out too.
  platform::exit_program(99);
}

void install_hooks(const support_hooks& table) { installed = table; }
const support_hooks& hooks() { return installed; }

void release_port() { installed.release_port(); }

void runtime_failure(uint16_t failure_number) {
  installed.runtime_failure(failure_number);
  standalone::runtime_error_to_stderr(failure_number);
}

}  // namespace support
