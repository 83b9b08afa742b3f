// Any file as DOOR32.SYS, DOOR.SYS or DORINFO1.DEF: the reader must end,
// touch no memory outside its own, give the same answer from the file as
// from memory, and give nothing with a control byte in it (a message, a
// name, the texts of the images made from the caller). The first byte picks
// the format (its low two bits: 0 and 3 DOOR32.SYS, 1 DOOR.SYS, 2
// DORINFO1.DEF; the seed files begin with '0', '1' or '2'); the rest is the
// file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "host/drop_file.h"
#include "host/drop_file_state.h"
#include "platform/doubles/test_machine.h"
#include "platform/state_reset.h"
#include "support/dos_file.h"
#include "support/host_data.h"

namespace {

struct setting {
  platform::test_machine machine{platform::plain_files()};
  platform::temp_dir& dir = machine.drive;
};

bool has_control(std::string_view text) {
  for (char c : text)
    if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static setting board;
  if (size == 0) return 0;
  static constexpr host::drop_kind kinds[] = {host::drop_kind::door32_sys, host::drop_kind::door_sys,
                                              host::drop_kind::dorinfo, host::drop_kind::door32_sys};
  host::drop_kind kind = kinds[data[0] & 3];
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  host::drop_result from_memory = host::parse_drop_file(bytes, kind, host::drop_kind_name(kind));
  platform::reset_all_state();
  board.dir.write("DROP.TXT", bytes);
  host::drop_result from_file = host::read_drop_file("C:\\DROP.TXT", kind);

  // The file's own name labels its messages; the rest must agree.
  std::string expected = from_memory.error.message;
  std::string_view label = host::drop_kind_name(kind);
  if (expected.compare(0, label.size(), label) == 0) expected.replace(0, label.size(), "DROP.TXT");
  FUZZ_CHECK(from_file.error.message == expected);
  FUZZ_CHECK(from_file.error.line == from_memory.error.line);
  FUZZ_CHECK(!has_control(from_memory.error.message));
  if (!from_memory.ok()) return 0;

  const host::drop_caller& c = from_memory.caller;
  for (std::string_view text : {c.real_name.view(), c.alias.view(), c.first_name.view(), c.city.view(),
                                c.home_phone.view(), c.data_phone.view(), c.sysop_name.view(), c.bbs_name.view(),
                                c.event_time.view(), c.last_date_on.view(), c.expiry_date.view()})
    FUZZ_CHECK(!has_control(text));
  FUZZ_CHECK(c.real_name.size() + c.alias.size() > 0);
  FUZZ_CHECK(c.line.kind != host::drop_line_kind::descriptor ||
             (c.line.descriptor >= 0 && c.line.descriptor <= host::max_drop_descriptor));
  FUZZ_CHECK(c.line.kind != host::drop_line_kind::com_port || (c.line.com_port >= 1 && c.line.com_port <= 8));

  host::drop_caller_state state = host::caller_state_from(c, static_cast<uint16_t>(size % 1440));
  FUZZ_CHECK(!has_control(state.run.caller_full_name.view()));
  FUZZ_CHECK(!has_control(state.run.caller_first_name.view()));
  FUZZ_CHECK(!has_control(state.run.caller_speed.view()));
  FUZZ_CHECK(state.run.local_caller == (c.line.kind == host::drop_line_kind::local));
  FUZZ_CHECK(state.pcb.signed_word(support::sys::time_allowed) >= 0);
  return 0;
}
