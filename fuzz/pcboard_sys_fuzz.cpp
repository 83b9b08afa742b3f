// Any PCBOARD.SYS and any USERS file through the door's round trip of a
// call: host::load_pcboard_sys and host::load_user, the caller's download
// allowance (host::kbytes_left, from the record's counters), then
// host::save_user and host::write_pcboard_sys. What must hold: it ends, or
// ends the door as a fatal error, and then both files are as the host left
// them; a PCBOARD.SYS longer than 65535 bytes is refused; one the door
// takes comes back with its length and every byte the door does not own
// (all but the conference byte at 65 and word at 142, which come from the
// user record); USERS keeps its length and every record but the caller's.
//
// The first byte holds switches, the next two the length of PCBOARD.SYS;
// then PCBOARD.SYS, and USERS is the rest. With the top four bits of the
// first byte set, PCBOARD.SYS is padded to just below or above the longest
// the door carries through.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "fuzz_ending.h"
#include "host/pcboard_sys.h"
#include "host/user_record.h"
#include "platform/doubles/test_machine.h"
#include "platform/state_reset.h"
#include "support/host_data.h"
#include "support/run_state.h"
#include "support/strings.h"

namespace {

constexpr std::size_t record_size = 400;
constexpr std::size_t longest_sys = 65535;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static platform::test_machine machine{platform::plain_files()};
  if (size < 3) return 0;
  const uint8_t switches = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 3), size - 3);
  std::size_t sys_length = (data[1] | data[2] << 8) % (rest.size() + 1);
  std::string sys(rest.substr(0, sys_length));
  const std::string users(rest.substr(sys_length));
  if ((switches & 0xF0) == 0xF0) sys.resize(longest_sys - 7 + (switches & 0x0F), 'P');
  machine.drive.write("PCBOARD.SYS", sys);
  machine.drive.write("USERS", users);

  platform::reset_all_state();
  machine.console.written.clear();
  fuzz_ending::install(machine);
  support::run.system_dir = "C:\\";
  host::set_system_paths("C:\\");
  support::savestr(support::board.dat.users_path, "C:\\USERS");
  support::board.dat.expiration_enforced = switches & 1;

  try {
    host::load_pcboard_sys();
    host::load_user();
    host::kbytes_left();
    host::save_user();
    host::write_pcboard_sys();
  } catch (const fuzz_ending::door_ended&) {
    fuzz_ending::clean_up(machine);
    FUZZ_CHECK(machine.drive.read("PCBOARD.SYS") == sys);
    FUZZ_CHECK(machine.drive.read("USERS") == users);
    return 0;
  }

  FUZZ_CHECK(sys.size() <= longest_sys);
  const std::string sys_after = machine.drive.read("PCBOARD.SYS");
  FUZZ_CHECK(sys_after.size() == sys.size());
  const support::user_rec& user = support::board.user;
  for (std::size_t i = 0; i < sys.size(); ++i) {
    if (i == 65)
      FUZZ_CHECK(static_cast<uint8_t>(sys_after[i]) == user.byte(support::usr::last_conference));
    else if (i == 142 || i == 143)
      FUZZ_CHECK(static_cast<uint8_t>(sys_after[i]) == user.bytes[398 + i - 142]);
    else
      FUZZ_CHECK(sys_after[i] == sys[i]);
  }

  const std::string users_after = machine.drive.read("USERS");
  FUZZ_CHECK(users_after.size() == users.size());
  std::size_t record = static_cast<uint16_t>(support::board.pcb.word(support::sys::user_number) - 1);
  std::size_t first = record * record_size;
  FUZZ_CHECK(first + record_size <= users.size());
  FUZZ_CHECK(users_after.compare(0, first, users, 0, first) == 0);
  FUZZ_CHECK(users_after.compare(first + record_size, std::string::npos, users, first + record_size) == 0);
  FUZZ_CHECK(users_after.compare(first, record_size, reinterpret_cast<const char*>(user.bytes), record_size) == 0);
  return 0;
}
