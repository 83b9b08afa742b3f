// Any help file, any topic asked for and any answers to its topic
// questions through macros::show_help, over the real terminal and host, the
// caller at the console. What must hold: it ends (a caller who keeps being
// asked leaves after a while); and what the caller gets does not depend on
// how the file is read: with a read buffer of a few bytes (the door's DOS
// memory nearly all taken) the screen is the same as with the largest
// buffer, topic searches and the rewinds of "~~" and missing topics too.
//
// Bytes: switches (the small buffer's size, graphics), the lengths of the
// topic and of the answers; then the topic, the answers (a CR ends each)
// and the help file, which is the rest.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "fuzz_ending.h"
#include "fuzz_hooks.h"
#include "macros/display.h"
#include "macros/macros.h"
#include "platform/doubles/test_machine.h"
#include "platform/posix.h"
#include "platform/state_reset.h"
#include "support/host_data.h"
#include "support/run_state.h"
#include "term/input.h"

namespace {

std::string shown(platform::test_machine& machine, platform::dos_memory& memory, std::string_view topic,
                  const std::string& answers, bool graphics) {
  platform::reset_all_state();
  machine.console.written.clear();
  machine.at(10, 0);
  fuzz_ending::install(machine);
  platform::active().memory = &memory;
  // The answers, each ended by Enter, then only Enter.
  fuzz_hooks::install(answers);
  support::run.local_caller = true;
  support::run.graphics_on = graphics;
  support::run.caller_first_name = "JOHN";
  support::board.pcb.set_flag(support::sys::display_flag, true);
  term::set_command_line(topic);
  try {
    macros::show_help("HELP");
  } catch (const fuzz_ending::door_ended&) {
    FUZZ_CHECK(!"a help file never ends the door");
  }
  // The caller leaves at his fifty-first Enter; a display that went on
  // asking him after that would never end.
  FUZZ_CHECK(fuzz_hooks::prompts <= 52);
  return machine.console.written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static platform::test_machine machine{platform::plain_files()};
  static platform::dos_memory& roomy = machine.memory();
  if (size < 3) return 0;
  const uint8_t switches = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 3), size - 3);
  std::size_t topic_length = data[1] % 41 < rest.size() ? data[1] % 41 : rest.size();
  const std::string_view topic = rest.substr(0, topic_length);
  rest.remove_prefix(topic_length);
  std::size_t answers_length = data[2] % (rest.size() + 1);
  const std::string answers(rest.substr(0, answers_length));
  rest.remove_prefix(answers_length);
  machine.drive.write("HELP", rest);

  // The buffer is a quarter of the largest free block: 16 to 268 bytes here.
  std::unique_ptr<platform::dos_memory> tight =
      platform::make_dos_memory(std::to_string(16 * (4 + (switches & 63))));
  const bool graphics = switches & 64;
  const std::string with_room = shown(machine, roomy, topic, answers, graphics);
  const std::string with_little = shown(machine, *tight, topic, answers, graphics);
  FUZZ_CHECK(with_little == with_room);
  platform::active().memory = &roomy;
  return 0;
}
