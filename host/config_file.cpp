/*
 * Caches the configuration lines in one shared state, so later reads cost nothing; a reset empties
 * it, and the next read_config_file then opens the file again.
 */
#include "host/config_file.h"

#include "platform/state_reset.h"
#include "support/dos_file.h"
#include "support/run_state.h"

namespace host {

namespace {

struct config_state {
  config_lines lines;
  bool read = false;
};
config_state config;

[[maybe_unused]] const bool registered =
    platform::register_reset(platform::layer::host, [] { config = config_state{}; });

}  // namespace

uint16_t read_config_file() {
  if (config.read) return 0;
  support::text_file file;
  support::text_assign(file, support::run.config_file);
  // A failed open leaves the read flag false, so the next call tries again.
  if (uint16_t result = support::text_reset(file); result != 0) return result;
  for (auto& line : config.lines.line)
    if (!support::text_read_line(file, line)) line.clear();
  support::text_close(file);
  config.read = true;
  return 0;
}

const config_lines& config_file() { return config.lines; }

}  // namespace host
