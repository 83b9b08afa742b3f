// Any text through expand_macros: it must end, stay within 255 characters
// and touch no memory outside its own. The first byte sets the graphics,
// the capture switch and the parameter texts.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "fuzz_hooks.h"
#include "macros/macros.h"
#include "platform/doubles/test_machine.h"
#include "platform/state_reset.h"
#include "support/host_data.h"
#include "support/macro_params.h"
#include "support/run_state.h"
#include "term/output.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static platform::test_machine machine{platform::plain_files()};
  if (size == 0) return 0;
  uint8_t switches = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

  platform::reset_all_state();
  fuzz_hooks::install();
  support::run.graphics_on = switches & 1;
  support::run.capture_on = switches & 2;
  support::board.pcb.set_text(support::sys::language_field, switches & 4 ? ".SPA" : "    ");
  // The parameters and the caller's name may hold macro names themselves.
  if (switches & 8) {
    support::params.p2 = rest.substr(0, 40);
    support::params.p3 = rest.substr(rest.size() / 2, 40);
    support::run.caller_full_name = rest.substr(rest.size() / 3, 30);
    support::run.caller_first_name = rest.substr(rest.size() / 4, 20);
  }
  if (switches & 16) support::params.membership_table[119] = 0x80;
  support::board.dat.highest_conf = switches >> 5;

  support::counted_str<255> text = rest;
  macros::expand_macros(text);
  FUZZ_CHECK(text.size() <= 255);
  return 0;
}
