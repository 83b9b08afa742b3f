// Time limits and events: minutes used and left across midnight, the host's
// scheduled event with its one-time warning, and the sysop's time credit.
#pragma once

#include <cstdint>

namespace host {

struct time_class {
  uint16_t count = 0;
  double factor1 = 1.0;
  double factor2 = 1.0;
};

struct time_state {
  bool event_warning_pending = true;
  bool check_time_limit_busy = false;
  bool credit_time_busy = false;
  int32_t reference_seconds = 0;  // for settle_time, seconds since midnight
  time_class classes[44];         // keyed '0' to '['
  char current_class = '0';
  time_class current;
};
// Read here; changed only by the routines below.
const time_state& times();
// The time classes as at start-up with class '0' current, and the
// reference time for settling elapsed time now.
void init_time_classes();

int16_t minutes_used();
int16_t minutes_left();
int16_t minutes_to_event();
bool check_event(int mode);
void check_time_limit();
void show_time_status();
void credit_time(int32_t seconds);
void settle_time();
void select_time_class(char time_class);
// The time class in force ('0' to '[').
char current_time_class();

}  // namespace host
