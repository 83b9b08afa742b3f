// Stand-in for the time_limits module until its own routines land: every routine
// answers with the plainest safe result, so that the layers link.
#include "host/time_limits.h"
#include "support/host_data.h"
#include "support/strings.h"
#include "platform/services.h"

namespace host {

time_state times;

void reset_times() { times = time_state{}; }
int16_t minutes_used() {
  int now = support::mins_since_midnight();
  int logon = support::board.pcb.word(support::sys::logon_minute);
  if (now < logon) now += 1440;
  return static_cast<int16_t>(now - logon);
}
int16_t minutes_left() {
  using namespace support;
  auto& pcb = board.pcb;
  int left = pcb.signed_word(sys::time_allowed) - minutes_used() + pcb.signed_word(sys::event_adjust) +
             pcb.signed_word(sys::credit_minutes) + pcb.signed_word(sys::added_minutes);
  pcb.set_word(sys::minutes_left_field, static_cast<uint16_t>(left));
  return static_cast<int16_t>(left);
}
int16_t minutes_to_event() { return 9999; }
bool check_event(int) { return false; }
void check_time_limit() { }
void show_time_status() { }
void credit_time(int32_t) { }
void settle_time() { }
void select_time_class(char) { }

}  // namespace host
