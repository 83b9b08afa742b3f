// The caller's record of the host's USERS file: one record read and written
// by its position, so a call costs the same whatever the size of the file.
#include "host/user_record.h"

#include "host/drop_file_state.h"
#include "host/errors.h"
#include "host/time_limits.h"
#include "support/run_state.h"
#include "support/strings.h"

namespace host {

namespace {

using support::board;
namespace sys = support::sys;
namespace usr = support::usr;

constexpr uint16_t record_size = sizeof(support::user_rec::bytes);
constexpr uint16_t unlimited_kbytes = 32767;

// Record numbers count from 1 in PCBOARD.SYS and from 0 in the file; 0 so
// becomes 65535, which no USERS file reaches.
uint16_t file_record(uint16_t number) { return static_cast<uint16_t>(number - 1); }

bool expired(const support::user_rec& user) {
  std::string_view expiration = user.text(usr::expiration_date);
  return board.dat.expiration_enforced && expiration[0] != '0' &&
         expiration < support::today_yymmdd().view();
}

}  // namespace

void read_user_rec(support::user_rec& buffer, uint16_t number) {
  read_record_file(board.dat.users_path.view(), file_record(number), buffer.bytes, record_size);
}

void write_user_rec(const support::user_rec& buffer, uint16_t number) {
  write_record_file(board.dat.users_path.view(), file_record(number), buffer.bytes, record_size);
}

void load_user() {
  // A drop file's caller has no USERS record: the record made from the
  // drop file at start-up stays what it is, also after a program ran.
  if (caller_from_drop_file()) return;
  support::user_rec& user = board.user;
  read_user_rec(user, board.pcb.word(sys::user_number));
  support::run_state& run = support::run;
  run.caller_security = expired(user) ? user.byte(usr::expired_security) : user.byte(usr::security_level);
  uint8_t conference = user.byte(usr::last_conference);
  run.caller_conference = conference != 0 && conference != 255
                              ? conference
                              : static_cast<int16_t>(user.word(usr::conference_word));
  run.caller_full_name = board.pcb.text(sys::full_name_field);
  support::trim_right(run.caller_full_name);
}

void save_user() {
  settle_time();
  support::run.caller_conference = 0;
  if (caller_from_drop_file()) return;
  write_user_rec(board.user, board.pcb.word(sys::user_number));
}

uint16_t kbytes_left() {
  const auto& pcb = board.pcb;
  const auto& user = board.user;
  uint16_t allowed = pcb.word(sys::kbytes_allowed);
  int32_t today = allowed == unlimited_kbytes ? 0 : support::mbf_double_to_long(user.at(usr::bytes_today));
  int32_t limit = (static_cast<int32_t>(allowed) + user.word(usr::extra_kbytes)) * 1024;
  // A wild counter in a damaged record must not overflow the difference.
  int64_t result = (int64_t{limit} - today) / 1024;
  return static_cast<uint16_t>(result < 0 ? 0 : result > 65535 ? 65535 : result);
}

}  // namespace host
