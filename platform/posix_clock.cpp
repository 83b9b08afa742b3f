// The door's clock on a POSIX host.
//
// The clock is a starting moment plus the time elapsed since, read from the
// monotonic clock and multiplied by the speed. So a system clock that is set
// or stepped while the door runs does not make the door's time jump (time
// limits and keyboard time-outs would otherwise fire or stretch), and a
// sped-up clock is the same arithmetic with another factor.
//
// Without a moment the start is the real time, shown as local time (so a
// summer-time change during a call shows as it does on the wall). A moment
// from TARVIK_CLOCK is plain calendar time with no time zone, so every
// moment of every day exists and midnight comes exactly when it should.
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/posix.h"

namespace platform {

namespace {

constexpr int64_t ns_per_second = 1'000'000'000;
constexpr int64_t ms_per_day = 86'400'000;
// Timer ticks in a day, as the BIOS counts them (about 18.2065 a second).
constexpr int64_t ticks_per_day = 1'573'040;

constexpr double slowest_speed = 0.001;
constexpr double fastest_speed = 1'000'000.0;

int64_t monotonic_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * ns_per_second + ts.tv_nsec;
}

bool leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap(year) ? 29 : days[month - 1];
}

// Reads exactly `width` decimal digits at text[pos].
bool fixed_digits(std::string_view text, std::size_t pos, std::size_t width, int& value) {
  if (pos + width > text.size()) return false;
  value = 0;
  for (std::size_t i = pos; i < pos + width; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// "YYYY-MM-DDTHH:MM:SS", a moment that exists on the calendar.
bool parse_moment(std::string_view text, date_time& moment) {
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':')
    return false;
  int year, month, day, hour, minute, second;
  if (!fixed_digits(text, 0, 4, year) || !fixed_digits(text, 5, 2, month) ||
      !fixed_digits(text, 8, 2, day) || !fixed_digits(text, 11, 2, hour) ||
      !fixed_digits(text, 14, 2, minute) || !fixed_digits(text, 17, 2, second))
    return false;
  if (year < 1980 || year > 2107 || month < 1 || month > 12 || day < 1 ||
      day > days_in_month(year, month) || hour > 23 || minute > 59 || second > 59)
    return false;
  moment = date_time{};
  moment.year = static_cast<uint16_t>(year);
  moment.month = static_cast<uint8_t>(month);
  moment.day = static_cast<uint8_t>(day);
  moment.hour = static_cast<uint8_t>(hour);
  moment.minute = static_cast<uint8_t>(minute);
  moment.second = static_cast<uint8_t>(second);
  return true;
}

// Digits with an optional fraction: "60", "2.5", "0.25".
bool parse_speed(std::string_view text, double& speed) {
  std::size_t dot = text.find('.');
  std::string_view whole = text.substr(0, dot);
  std::string_view fraction = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  if (whole.empty() || (dot != std::string_view::npos && fraction.empty())) return false;
  for (std::string_view part : {whole, fraction})
    for (char c : part)
      if (c < '0' || c > '9') return false;
  double value = 0;
  for (char c : whole) value = value * 10 + (c - '0');
  double scale = 0.1;
  for (char c : fraction) {
    value += (c - '0') * scale;
    scale /= 10;
  }
  if (!(value >= slowest_speed && value <= fastest_speed)) return false;
  speed = value;
  return true;
}

class posix_clock : public clock {
 public:
  // start_ns: the starting moment in ns since 1970. local: it is real time
  // and shown as local time; otherwise calendar time without a zone.
  posix_clock(int64_t start_ns, bool local, double speed)
      : start_ns_(start_ns), local_(local), speed_(speed), monotonic_start_ns_(monotonic_ns()) {}

  date_time now() override {
    int64_t ns_of_second;
    tm parts = broken_down(ns_of_second);
    date_time t;
    t.year = static_cast<uint16_t>(parts.tm_year + 1900);
    t.month = static_cast<uint8_t>(parts.tm_mon + 1);
    t.day = static_cast<uint8_t>(parts.tm_mday);
    t.weekday = static_cast<uint8_t>(parts.tm_wday);
    t.hour = static_cast<uint8_t>(parts.tm_hour);
    t.minute = static_cast<uint8_t>(parts.tm_min);
    // A leap second shown by the zone data stays within the minute.
    t.second = static_cast<uint8_t>(parts.tm_sec > 59 ? 59 : parts.tm_sec);
    t.hundredths = static_cast<uint8_t>(ns_of_second / 10'000'000);
    return t;
  }

  uint32_t tick_count() override {
    int64_t ns_of_second;
    tm parts = broken_down(ns_of_second);
    int64_t ms = ((parts.tm_hour * 60 + parts.tm_min) * 60 + std::min(parts.tm_sec, 59)) * 1000 +
                 ns_of_second / 1'000'000;
    return static_cast<uint32_t>(ms * ticks_per_day / ms_per_day);
  }

  double speed() const override { return speed_; }

  void sleep_ms(uint32_t clock_ms) override {
    if (clock_ms == 0) return;
    int64_t real_ns = static_cast<int64_t>(std::llround(clock_ms * 1e6 / speed_));
    int64_t deadline = monotonic_ns() + real_ns;
    timespec until{static_cast<time_t>(deadline / ns_per_second),
                   static_cast<long>(deadline % ns_per_second)};
    // An absolute deadline, so a signal that interrupts the sleep does not
    // lengthen it when it is resumed.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
  }

  double real_ms(double clock_ms) const override { return clock_ms / speed_; }

 private:
  int64_t current_ns() const {
    double elapsed = static_cast<double>(monotonic_ns() - monotonic_start_ns_) * speed_;
    return start_ns_ + static_cast<int64_t>(elapsed);
  }

  tm broken_down(int64_t& ns_of_second) const {
    int64_t ns = current_ns();
    int64_t seconds = ns / ns_per_second;
    ns_of_second = ns % ns_per_second;
    if (ns_of_second < 0) {
      ns_of_second += ns_per_second;
      --seconds;
    }
    // The calendar of a second is worked out once: the door reads the clock
    // several times for every line it shows.
    if (seconds != cached_second_) {
      time_t whole = static_cast<time_t>(seconds);
      cached_parts_ = tm{};
      if (local_)
        localtime_r(&whole, &cached_parts_);
      else
        gmtime_r(&whole, &cached_parts_);
      cached_second_ = seconds;
    }
    return cached_parts_;
  }

  int64_t start_ns_;
  bool local_;
  double speed_;
  int64_t monotonic_start_ns_;
  mutable int64_t cached_second_ = INT64_MIN;
  mutable tm cached_parts_{};
};

int64_t real_time_ns() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * ns_per_second + ts.tv_nsec;
}

}  // namespace

bool parse_clock_setting(std::string_view text, clock_setting& setting) {
  clock_setting parsed;
  std::size_t star = text.find('*');
  std::string_view moment = text.substr(0, star);
  if (!moment.empty()) {
    if (!parse_moment(moment, parsed.start)) return false;
    parsed.has_start = true;
  }
  if (star != std::string_view::npos && !parse_speed(text.substr(star + 1), parsed.speed))
    return false;
  setting = parsed;
  return true;
}

std::unique_ptr<clock> make_posix_clock(std::string_view setting) {
  clock_setting parsed;
  if (!parse_clock_setting(setting, parsed)) {
    std::fprintf(stderr,
                 "TARVIK_CLOCK=%s is not YYYY-MM-DDTHH:MM:SS, *N or both (N from 0.001 to "
                 "1000000); the real time is used\n",
                 std::string(setting).c_str());
    parsed = clock_setting{};
  }
  if (!parsed.has_start) return std::make_unique<posix_clock>(real_time_ns(), true, parsed.speed);

  tm parts{};
  parts.tm_year = parsed.start.year - 1900;
  parts.tm_mon = parsed.start.month - 1;
  parts.tm_mday = parsed.start.day;
  parts.tm_hour = parsed.start.hour;
  parts.tm_min = parsed.start.minute;
  parts.tm_sec = parsed.start.second;
  int64_t start_ns = static_cast<int64_t>(timegm(&parts)) * ns_per_second;
  return std::make_unique<posix_clock>(start_ns, false, parsed.speed);
}

}  // namespace platform
