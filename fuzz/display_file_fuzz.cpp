// Any file through display_file in each of its modes: it must end and touch
// no memory outside its own. The first byte picks the mode, the graphics
// and a help topic; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz_hooks.h"
#include "macros/display.h"
#include "platform/doubles/fakes.h"
#include "platform/doubles/temp_dir.h"
#include "platform/posix.h"
#include "platform/services.h"
#include "platform/state_reset.h"
#include "support/dos_file.h"
#include "support/run_state.h"
#include "term/input.h"
#include "term/output.h"

namespace {

struct setting {
  platform::temp_dir dir;
  platform::fake_environment env;
  platform::fake_clock clock;
  platform::fake_console console;
  std::unique_ptr<platform::scoped_cwd> cwd;
  std::unique_ptr<platform::file_system> files;
  std::unique_ptr<platform::dos_memory> memory;

  setting() {
    env.variables["TARVIK_DRIVE_C"] = dir.path();
    cwd = std::make_unique<platform::scoped_cwd>(dir.path());
    files = platform::make_posix_file_system(env);
    memory = platform::make_dos_memory("");
    platform::services& s = platform::active();
    s.files = files.get();
    s.time = &clock;
    s.env = &env;
    s.screen_out = &console;
    s.memory = memory.get();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static setting board;
  if (size == 0) return 0;
  uint8_t switches = data[0];
  board.dir.write("SCREEN", std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));

  platform::reset_all_state();
  fuzz_hooks::install();
  fuzz_hooks::prompts = 0;
  support::run.graphics_on = switches & 4;
  if (switches & 8) term::set_command_line("TOPIC");
  if (switches & 16) term::line_count().set_non_stop();
  static constexpr macros::display_mode modes[] = {macros::display_mode::plain, macros::display_mode::simple,
                                                   macros::display_mode::help, macros::display_mode::result};
  macros::display_file("SCREEN", modes[switches & 3]);
  return 0;
}
