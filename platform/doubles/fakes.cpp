/*
 * Stands in for the platform services with state held in memory, so a test sets the input and
 * reads back the outcome. The clock keeps a day count from 1980-01-01 plus the milliseconds of
 * that day; time added by real_ms() waits in pending_ms_ until now(), tick_count() or advance_ms()
 * has normalise() fold it in. The keyboard is a byte queue, and a guard object lays chosen
 * services over the active set until it is destroyed.
 */
#include "platform/doubles/fakes.h"

#include <algorithm>

namespace platform {

namespace {

constexpr int64_t ms_per_day = 86'400'000;

bool leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }
int days_in_month(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap(year) ? 29 : days[month - 1];
}

}  // namespace

fake_clock::fake_clock() { set(1992, 5, 26, 12, 0); }

// Drops time still pending but keeps the slept total. 1992-05-26 12:00 becomes day 4529 and
// 43,200,000 ms.
void fake_clock::set(uint16_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute,
                     uint8_t second, uint8_t hundredths) {
  int64_t days = 0;
  for (int y = 1980; y < year; ++y) days += leap(y) ? 366 : 365;
  for (int m = 1; m < month; ++m) days += days_in_month(year, m);
  days += day - 1;
  days_ = days;
  ms_of_day_ = ((hour * 60 + minute) * 60 + second) * 1000 + hundredths * 10;
  pending_ms_ = 0;
}

void fake_clock::advance_ms(int64_t ms) {
  ms_of_day_ += ms;
  normalise();
}

void fake_clock::normalise() const {
  ms_of_day_ += pending_ms_;
  pending_ms_ = 0;
  while (ms_of_day_ >= ms_per_day) {
    ms_of_day_ -= ms_per_day;
    ++days_;
  }
  // A negative advance borrows from the day before: -1 ms becomes 86,399,999 ms of the previous
  // day.
  while (ms_of_day_ < 0) {
    ms_of_day_ += ms_per_day;
    --days_;
  }
}

date_time fake_clock::now() {
  normalise();
  date_time t;
  // Works on a copy, as days_ is still needed for the weekday. Day 4529 leaves 146 after the years
  // 1980 to 1991, then 25 after January to April 1992: May 26.
  int64_t days = days_;
  int year = 1980;
  while (days >= (leap(year) ? 366 : 365)) days -= leap(year++) ? 366 : 365;
  int month = 1;
  while (days >= days_in_month(year, month)) days -= days_in_month(year, month++);
  t.year = static_cast<uint16_t>(year);
  t.month = static_cast<uint8_t>(month);
  t.day = static_cast<uint8_t>(days + 1);
  t.weekday = static_cast<uint8_t>((days_ + 2) % 7);  // 1980-01-01 was a Tuesday
  int64_t ms = ms_of_day_;
  t.hour = static_cast<uint8_t>(ms / 3'600'000);
  t.minute = static_cast<uint8_t>(ms / 60'000 % 60);
  t.second = static_cast<uint8_t>(ms / 1000 % 60);
  t.hundredths = static_cast<uint8_t>(ms / 10 % 100);
  return t;
}

// Multiplies before dividing, in 64 bits, to keep the fraction: noon gives 786520.
uint32_t fake_clock::tick_count() {
  normalise();
  // 1573040 ticks a day, as the BIOS counts them.
  return static_cast<uint32_t>(ms_of_day_ * 1573040 / ms_per_day);
}

void fake_clock::sleep_ms(uint32_t clock_ms) {
  slept_ms_ += clock_ms;
  advance_ms(clock_ms);
}

double fake_clock::real_ms(double clock_ms) const {
  if (auto_advance) {
    // The cast drops fractions: 3.7 moves the clock 3 ms, 55.0 moves it 10.
    int64_t step = std::min(static_cast<int64_t>(clock_ms), longest_step_ms);
    pending_ms_ += step;
    slept_ms_ += step;
  }
  // No real time needs to pass: the waits of code under test end at once.
  return 0.0;
}

std::string fake_environment::get(std::string_view name) {
  auto it = variables.find(std::string(name));
  return it == variables.end() ? std::string() : it->second;
}

bool fake_environment::is_set(std::string_view name) {
  return variables.count(std::string(name)) != 0;
}

bool fake_console::write(std::string_view bytes) {
  if (fail_writes) return false;
  written.append(bytes);
  return true;
}

void fake_keyboard::type(std::string_view keys) {
  for (char c : keys) pending.push_back(static_cast<uint8_t>(c));
}

void fake_keyboard::type_extended(uint8_t scan_code) {
  pending.push_back(0);
  pending.push_back(scan_code);
}

uint8_t fake_keyboard::read_key() {
  // An empty queue gives the same 0 that starts an extended key; key_pressed() tells them apart.
  if (pending.empty()) return 0;
  uint8_t k = pending.front();
  pending.pop_front();
  return k;
}

// The whole active set is saved before the overlay, and a null member leaves that service as it
// was. Nested guards must therefore end in reverse order.
scoped_services::scoped_services(services replacement) : saved_(active()) {
  services& s = active();
  if (replacement.files) s.files = replacement.files;
  if (replacement.time) s.time = replacement.time;
  if (replacement.env) s.env = replacement.env;
  if (replacement.keys) s.keys = replacement.keys;
  if (replacement.screen_out) s.screen_out = replacement.screen_out;
  if (replacement.memory) s.memory = replacement.memory;
  if (replacement.proc) s.proc = replacement.proc;
}

scoped_services::~scoped_services() { active() = saved_; }

}  // namespace platform
