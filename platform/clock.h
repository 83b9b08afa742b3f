// The one clock that every date, time, tick and wait of the door reads.
//
// TARVIK_CLOCK=YYYY-MM-DDTHH:MM:SS starts it at that moment; a suffix *N
// (also alone, "*N") makes it run N times faster, and every wait shrinks
// with it, so midnight, time limits and keyboard time-outs can be tried in
// seconds.
#pragma once

#include <cstdint>

namespace platform {

struct date_time {
  uint16_t year = 1992;
  uint8_t month = 1;    // 1-12
  uint8_t day = 1;      // 1-31
  uint8_t weekday = 0;  // 0 = Sunday
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
  uint8_t hundredths = 0;
};

class clock {
 public:
  virtual ~clock() = default;
  virtual date_time now() = 0;
  // BIOS timer ticks since midnight (about 18.2 a second, 1573040 a day).
  virtual uint32_t tick_count() = 0;
  // How many times faster than real time the clock runs (1 normally).
  virtual double speed() const = 0;
  // Sleeps for this many milliseconds of clock time (real time / speed).
  virtual void sleep_ms(uint32_t clock_ms) = 0;
  // Real milliseconds that pass while the clock moves clock_ms.
  virtual double real_ms(double clock_ms) const = 0;
};

}  // namespace platform
