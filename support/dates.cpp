// Dates and times in the host's formats, and the waiting primitive.
//
// Every routine reads the platform clock when it is called, so a clock run
// fast or set by a test moves them all together.
#include <algorithm>
#include <cstdio>

#include "platform/services.h"
#include "platform/state_reset.h"
#include "support/strings.h"

namespace support {

namespace {

constexpr uint8_t multitasker_unknown = 3;
uint8_t found_multitasker = multitasker_unknown;

[[maybe_unused]] const bool registered =
    platform::register_reset(platform::layer::support, [] { found_multitasker = multitasker_unknown; });

// Without a clock there is no time to tell; saying so once beats a crash or
// a wait that never ends.
platform::clock* the_clock() {
  platform::clock* c = platform::active().time;
  static bool reported = false;
  if (!c && !reported) {
    reported = true;
    std::fputs("tarvik: no clock is installed; dates and times read as midnight, 1 Jan 1992\n",
               stderr);
  }
  return c;
}

platform::date_time now() {
  platform::clock* c = the_clock();
  return c ? c->now() : platform::date_time{};
}

// The multitaskers a DOS door gives its slices to do not exist here.
constexpr uint8_t multitasker_none = 2;

}  // namespace

counted_str<8> today_mmddyy() {
  platform::date_time t = now();
  counted_str<8> text = two_digits(t.month);
  text += "-";
  text += two_digits(t.day);
  text += "-";
  text += two_digits(static_cast<int16_t>(t.year - 1900));
  return text;
}

counted_str<8> today_yymmdd() {
  platform::date_time t = now();
  counted_str<8> text = two_digits(static_cast<int16_t>(t.year - 1900));
  text += two_digits(t.month);
  text += two_digits(t.day);
  return text;
}

counted_str<8> now_hhmm() {
  platform::date_time t = now();
  counted_str<8> text = two_digits(t.hour);
  text += ":";
  text += two_digits(t.minute);
  return text;
}

counted_str<8> yymmdd_to_mmddyy(std::string_view yymmdd) {
  // A shorter text gives what it has of each part.
  auto part = [&](std::size_t from) {
    return from < yymmdd.size() ? yymmdd.substr(from, 2) : std::string_view();
  };
  counted_str<8> text = part(2);
  text += "-";
  text += part(4);
  text += "-";
  text += part(0);
  return text;
}

int32_t secs_since_midnight() {
  platform::date_time t = now();
  return t.hour * 3600 + t.minute * 60 + t.second;
}

uint16_t mins_since_midnight() {
  platform::date_time t = now();
  return static_cast<uint16_t>(t.hour * 60 + t.minute);
}

int32_t ms_since_midnight() {
  platform::date_time t = now();
  return t.hour * 3'600'000 + t.minute * 60'000 + t.second * 1000 + t.hundredths * 10;
}

uint8_t multitasker() { return found_multitasker; }

void give_up_slice(double clock_ms) {
  if (found_multitasker == multitasker_unknown) found_multitasker = multitasker_none;
  platform::give_up_slice(clock_ms);
}

// The clock reads in hundredths: from a reading r the real moment lies
// within the next 10 ms, so a wait of (moment - r) never ends before the
// moment, and ends at most a hundredth after it.
void give_up_slice_to_next_second() {
  give_up_slice(1000 - ms_since_midnight() % 1000);
}

void delay_ms(int32_t ms) {
  if (!the_clock()) return;  // nothing could ever end the wait
  constexpr int32_t ms_per_day = 86'400'000;
  int32_t start = ms_since_midnight();
  int64_t end = int64_t{start} + ms;
  // The first reading past the end; and a wait never sleeps through
  // midnight, where the delay ends early.
  int64_t past_end = (end < 0 ? 0 : end / 10 * 10) + 10;
  int32_t now_ms = start;
  do {
    // A door being ended from outside (SIGHUP, SIGTERM) waits for nothing:
    // it has about a second to log the caller off and write back.
    if (platform::ending_requested()) return;
    give_up_slice(static_cast<double>(std::min<int64_t>(past_end, ms_per_day) - now_ms));
    now_ms = ms_since_midnight();
  } while (!(now_ms > end || now_ms < start));  // past the end, or midnight passed
}

}  // namespace support
