// Stand-in for the user_record module until its own routines land: every routine
// answers with the plainest safe result, so that the layers link.
#include "host/user_record.h"
#include "support/strings.h"
#include "platform/services.h"

namespace host {

void read_user_rec(support::user_rec&, uint16_t) { }
void write_user_rec(const support::user_rec&, uint16_t) { }
void load_user() { }
void save_user() { }
uint16_t kbytes_left() {
  using namespace support;
  const auto& pcb = board.pcb;
  const auto& user = board.user;
  int32_t today = pcb.word(sys::kbytes_allowed) == 32767 ? 0 : mbf_double_to_long(user.at(usr::bytes_today));
  int32_t limit = (static_cast<int32_t>(pcb.word(sys::kbytes_allowed)) + user.word(usr::extra_kbytes)) * 1024;
  int32_t result = (limit - today) / 1024;
  return static_cast<uint16_t>(result < 0 ? 0 : result > 65535 ? 65535 : result);
}

}  // namespace host
