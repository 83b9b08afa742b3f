// Any file through display_file in each of its modes: it must end and touch
// no memory outside its own. The first byte picks the mode, the graphics
// and a help topic; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_hooks.h"
#include "macros/display.h"
#include "platform/doubles/test_machine.h"
#include "platform/state_reset.h"
#include "support/dos_file.h"
#include "support/run_state.h"
#include "term/input.h"
#include "term/output.h"

namespace {

struct setting {
  platform::test_machine machine{platform::plain_files()};
  platform::temp_dir& dir = machine.drive;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static setting board;
  if (size == 0) return 0;
  uint8_t switches = data[0];
  board.dir.write("SCREEN", std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));

  platform::reset_all_state();
  fuzz_hooks::install();
  support::run.graphics_on = switches & 4;
  if (switches & 8) term::set_command_line("TOPIC");
  if (switches & 16) term::line_count().set_non_stop();
  static constexpr macros::display_mode modes[] = {macros::display_mode::plain, macros::display_mode::simple,
                                                   macros::display_mode::help, macros::display_mode::result};
  macros::display_file("SCREEN", modes[switches & 3]);
  return 0;
}
