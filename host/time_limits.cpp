// Time limits and events.
//
// Every figure here is a minute of the day on the local clock, and a call
// may run across midnight: a moment before the logon minute belongs to the
// next day. The results are 16-bit, as the host keeps them in PCBOARD.SYS.
#include "host/time_limits.h"

#include "host/exit_log.h"
#include "host/hooks.h"
#include "platform/state_reset.h"
#include "support/host_data.h"
#include "support/macro_params.h"
#include "support/run_state.h"
#include "support/strings.h"
#include "term/output.h"

namespace host {

namespace {

time_state state;

[[maybe_unused]] const bool registered =
    platform::register_reset(platform::layer::host, [] { state = time_state{}; });

constexpr int minutes_per_day = 1440;
constexpr int32_t seconds_per_day = 86400;
constexpr int16_t no_event = 9999;

// The minute of the day now, moved into the next day when the call began
// before midnight and the clock has passed it.
int minute_of_call(int logon) {
  int now = support::mins_since_midnight();
  if (now < logon) now += minutes_per_day;
  return now;
}

int logon_minute() { return support::board.pcb.word(support::sys::logon_minute); }

// A two-digit part of the event time: the host's own programs read it as a
// number and take 0 for anything that is not one.
int time_part(std::string_view text, std::size_t from) {
  if (from >= text.size()) return 0;
  std::string_view part = text.substr(from, 2);
  while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
  if (part.empty()) return 0;
  int value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

const time_state& times() { return state; }

void init_time_classes() {
  state = time_state{};
  state.reference_seconds = support::secs_since_midnight();
}

int16_t minutes_used() {
  int logon = logon_minute();
  return static_cast<int16_t>(minute_of_call(logon) - logon);
}

int16_t minutes_left() {
  using namespace support;
  int32_t since_reference = secs_since_midnight() - state.reference_seconds;
  if (since_reference > 60) settle_time();
  auto& pcb = board.pcb;
  int left = pcb.signed_word(sys::time_allowed) - minutes_used() + pcb.signed_word(sys::event_adjust) +
             pcb.signed_word(sys::credit_minutes) + pcb.signed_word(sys::added_minutes);
  pcb.set_word(sys::minutes_left_field, static_cast<uint16_t>(left));
  return static_cast<int16_t>(left);
}

void settle_time() {
  int32_t now = support::secs_since_midnight();
  int32_t reference = state.reference_seconds;
  // Set first: the credit below computes the minutes left, which settles
  // again when the reference is old.
  state.reference_seconds = now;
  if (state.current.factor1 != 1.0) {
    if (now < reference) reference -= seconds_per_day;
    // A class charged at another rate gives back (or takes) the difference
    // between the time that passed and the time charged for it.
    double elapsed = static_cast<double>(now - reference);
    credit_time(static_cast<int32_t>(elapsed * (1.0 - state.current.factor1)));
  }
}

int16_t minutes_to_event() {
  const auto& dat = support::board.dat;
  if (!dat.event_active) return no_event;
  int logon = logon_minute();
  int event = time_part(dat.event_time, 0) * 60 + time_part(dat.event_time, 3);
  if (event < logon) event += minutes_per_day;
  int now = minute_of_call(logon) + dat.minutes_before_event;
  return static_cast<int16_t>(event - now);
}

bool check_event(int mode) {
  using namespace support;
  const auto& dat = board.dat;
  if (!dat.event_active) return false;
  if (!dat.no_event_shorten && minutes_to_event() < minutes_left()) {
    if (state.event_warning_pending) {
      // An event whose margin has already begun is "in 0 minutes", not in
      // the 65 thousand an unsigned slot would make of a negative count.
      int16_t to_event = minutes_to_event();
      support::params.p5w = static_cast<uint16_t>(to_event < 0 ? 0 : to_event);
      // $TIME$ still shows the time left before it is cut to the event.
      term::out_line_mac("$WHITE$Time limit reduced from ($TIME$) because an event is scheduled in $5W$ minutes.");
      state.event_warning_pending = false;
    }
    auto& pcb = board.pcb;
    int adjust = pcb.signed_word(sys::event_adjust) + minutes_to_event() - pcb.signed_word(sys::minutes_left_field);
    pcb.set_word(sys::event_adjust, static_cast<uint16_t>(adjust));
  }
  if (mode == 1) return minutes_left() >= minutes_to_event();
  if (mode == 0) return minutes_to_event() + dat.minutes_before_event < 1;
  return false;
}

void check_time_limit() {
  if (state.check_time_limit_busy) return;
  state.check_time_limit_busy = true;
  auto& run = support::run;
  if (support::time_limit_enforced(run.run_mode) && !run.chat_active && minutes_left() <= 0 &&
      !run.logoff_requested) {
    support::request_logoff();
    term::out_newline();
    log_event("Time Limit Exceeded!", true);
  }
  state.check_time_limit_busy = false;
}

void show_time_status() { term::out_text_mac("$YELLOW$($RED$@TIMELEFT@ left$YELLOW$) "); }

void credit_time(int32_t seconds) {
  if (state.credit_time_busy) return;
  state.credit_time_busy = true;
  using namespace support;
  auto& pcb = board.pcb;
  int32_t minutes = seconds / 60;
  pcb.set_word(sys::credit_minutes, static_cast<uint16_t>(pcb.signed_word(sys::credit_minutes) + minutes));
  // Minutes given never reach past the host's event.
  if (minutes > 0) check_event(1);
  state.credit_time_busy = false;
}

char current_time_class() { return state.current_class; }

void select_time_class(char time_class) {
  if (time_class < '0' || time_class > '[') return;
  if (time_class == state.current_class) return;
  settle_time();
  state.current_class = time_class;
  state.current = state.classes[time_class - '0'];
  draw_status_line(support::status_mode::normal);
}

}  // namespace host
