// Any file-security list, any requested file name and any typed password
// through host::check_file_access, over the real macros and terminal. What
// must hold: it ends, without a fatal ending; a DOS name is one file in any
// case, so the name with its letters' case turned over gets the same
// answer; a caller who gets a file still gets it with a higher security
// level; and the text of a wrong password reaches neither the screen nor
// the caller log: two wrong answers of the same length leave the same.
//
// Bytes: the caller's security, a raw boost of it, the lengths of the name
// and of the typed answer; then the name, the answer (printable only, as
// typed at a prompt) and the list, which is the rest.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "fuzz_ending.h"
#include "fuzz_hooks.h"
#include "host/file_services.h"
#include "platform/doubles/test_machine.h"
#include "platform/state_reset.h"
#include "support/host_data.h"
#include "support/run_state.h"
#include "support/strings.h"

namespace {

struct outcome {
  bool granted;
  std::string screen;
  std::string log;
};

outcome check(platform::test_machine& machine, const std::string& name, int16_t security,
              const std::string& answer) {
  platform::reset_all_state();
  machine.console.written.clear();
  machine.at(10, 0);
  machine.drive.write("CALLER", "");
  fuzz_ending::install(machine);
  // The answer at the first prompt, then Enter.
  fuzz_hooks::install(answer);
  support::run.local_caller = true;
  support::run.caller_security = security;
  support::board.pcb.set_flag(support::sys::display_flag, true);
  support::savestr(support::board.dat.caller_log_path, "C:\\CALLER");
  bool granted = false;
  try {
    granted = host::check_file_access(name, "C:\\FSEC");
  } catch (const fuzz_ending::door_ended&) {
    FUZZ_CHECK(!"a list that opens never ends the door");
  }
  std::string log = machine.drive.read("CALLER");
  return {granted, machine.console.written, log};
}

std::string case_turned(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Printable ASCII, and a second text of the same length with every
// character another one (in upper case too).
char printable(uint8_t b) { return static_cast<char>(0x21 + b % 94); }
char other_printable(char c) { return static_cast<char>(0x21 + (c - 0x21 + 47) % 94); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static platform::test_machine machine{platform::plain_files()};
  if (size < 4) return 0;
  const auto security = static_cast<int16_t>(static_cast<int8_t>(data[0]) * 4);
  const int16_t boost = data[1];
  std::string_view rest(reinterpret_cast<const char*>(data + 4), size - 4);
  std::size_t name_length = data[2] % (rest.size() + 1);
  const std::string name(rest.substr(0, name_length));
  rest.remove_prefix(name_length);
  std::size_t answer_length = (data[3] % 21) < rest.size() ? data[3] % 21 : rest.size();
  std::string answer, other_answer;
  for (char c : rest.substr(0, answer_length)) {
    answer += printable(static_cast<uint8_t>(c));
    other_answer += other_printable(answer.back());
  }
  rest.remove_prefix(answer_length);
  machine.drive.write("FSEC", rest);

  const outcome first = check(machine, name, security, answer);
  FUZZ_CHECK(check(machine, case_turned(name), security, answer).granted == first.granted);
  if (first.granted) FUZZ_CHECK(check(machine, name, static_cast<int16_t>(security + boost), answer).granted);
  const outcome other = check(machine, name, security, other_answer);
  if (!first.granted && !other.granted) {
    FUZZ_CHECK(other.screen == first.screen);
    FUZZ_CHECK(other.log == first.log);
  }
  return 0;
}
