// A drop file's caller as the PCBOARD.SYS image, the user record and the
// run's caller fields; what goes where is tabled in drop_file_state.h.
#include "host/drop_file_state.h"

#include <string>

#include "platform/state_reset.h"
#include "serial/com.h"
#include "support/run_state.h"
#include "support/strings.h"

namespace host {

namespace {

// A caller parsed from a drop file is converted here into two host records and a set of run
// fields, and then installed for the rest of the program. caller_state_from builds everything in a
// local value, filling the records first and reading the run fields back out of them, so both
// carry the same text and limits. take_caller_state then copies that value over the global board
// and run data, hands the 7-bit setting to the serial layer and raises the one flag kept here.
// caller_from_drop_file reports that flag, which is false until then and again after a reset.
struct drop_state {
  bool caller_taken = false;
};
drop_state taken;

// The variable exists for its initializer, which registers the reset before main code needs it.
[[maybe_unused]] const bool registered =
    platform::register_reset(platform::layer::host, [] { taken = drop_state{}; });

namespace sys = support::sys;
namespace usr = support::usr;

// The largest signed 16-bit value, so a count capped here stays positive when read as int16_t.
constexpr uint16_t most_minutes = 32767;
constexpr uint16_t unlimited_kbytes = 32767;
constexpr uint16_t most_security = 255;
constexpr uint32_t unknown_rate_shown = 38400;

template <std::size_t N>
support::counted_str<N> trimmed(std::string_view field) {
  support::counted_str<N> text = field;
  support::trim_right(text);
  return text;
}

// Minute 1439 gives 23 and 59, so "23:59"; the hour wraps at 24, so 1440 starts again at hour 0.
support::counted_str<5> hh_mm(uint16_t minute_of_day) {
  support::counted_str<5> text = support::two_digits(static_cast<int16_t>(minute_of_day / 60 % 24));
  text += ":";
  text += support::two_digits(static_cast<int16_t>(minute_of_day % 60));
  return text;
}

char graphics_letter(drop_graphics graphics) {
  switch (graphics) {
    case drop_graphics::ansi: return 'Y';
    case drop_graphics::seven_bit: return '7';
    default: return 'N';
  }
}

// The first word, as the host makes a first name of a full name.
std::string_view first_word(std::string_view name) { return name.substr(0, name.find(' ')); }

}  // namespace

// The view points into the caller's own text, so the caller must outlive it; do not pass a
// temporary and keep the result.
std::string_view shown_name(const drop_caller& caller) {
  return caller.alias.empty() ? caller.real_name.view() : caller.alias.view();
}

support::counted_str<5> speed_text(const drop_caller& caller) {
  // Tested before the rate, so a local caller's baud value is ignored.
  if (caller.line.kind == drop_line_kind::local) return "Local";
  uint32_t rate = caller.baud ? caller.baud : unknown_rate_shown;
  // Division drops the remainder instead of rounding: 230400 becomes "230K".
  std::string text = rate <= 99999      ? std::to_string(rate)
                     : rate <= 99999999 ? std::to_string(rate / 1000) + "K"
                                        : std::to_string(rate / 1000000) + "M";
  return support::counted_str<5>(text);
}

drop_caller_state caller_state_from(const drop_caller& caller, uint16_t minute_of_day) {
  drop_caller_state state;
  std::string_view name = shown_name(caller);
  support::counted_str<5> speed = speed_text(caller);
  uint16_t minutes = caller.minutes_left < most_minutes ? caller.minutes_left : most_minutes;
  // Capped before the narrowing cast: a level of 300 becomes 255, where the cast alone would wrap
  // it to 44.
  uint8_t security = static_cast<uint8_t>(caller.security < most_security ? caller.security : most_security);

  support::pcboard_sys_rec& pcb = state.pcb;
  // Must come before the fields are set. A word left as two blanks would read as 8224 (0x2020),
  // not 0, which is why zero words are written explicitly below.
  pcb.fill(' ');
  pcb.set_flag(sys::display_flag, caller.display_on);
  pcb.set_flag(sys::printer_flag, caller.printer_on);
  pcb.set_flag(sys::page_bell_flag, caller.page_bell_on);
  pcb.set_flag(sys::caller_alarm_flag, caller.caller_alarm_on);
  pcb.set_ch(sys::sysop_flag, ' ');
  pcb.set_flag(sys::e_flag, false);
  pcb.set_ch(sys::graphics_mode, graphics_letter(caller.graphics));
  // Alike, so that hanging up waits for no modem buffer at a lower speed.
  pcb.set_text(sys::baud_text, speed);
  pcb.set_text(sys::connect_text, speed);
  pcb.set_word(sys::user_number, caller.user_number);
  // A name without a space is taken whole.
  pcb.set_text(sys::first_name_field, first_word(name));
  // Wrapped like the hour in hh_mm, so the number and the text of the logon time agree: 1441 is
  // stored as 1.
  pcb.set_word(sys::logon_minute, static_cast<uint16_t>(minute_of_day % 1440));
  pcb.set_word(sys::added_minutes, 0);
  pcb.set_text(sys::logon_time, hh_mm(minute_of_day));
  pcb.set_word(sys::time_allowed, minutes);
  pcb.set_word(sys::kbytes_allowed, unlimited_kbytes);
  pcb.set_byte(sys::conference_byte, 0);
  pcb.set_word(sys::event_adjust, 0);
  pcb.set_word(sys::credit_minutes, 0);
  pcb.set_text(sys::language_field, "");
  pcb.set_text(sys::full_name_field, name);
  // Logon is now, so none of the allowance is used yet and both minute fields hold the same count.
  pcb.set_word(sys::minutes_left_field, minutes);
  pcb.set_word(sys::conference_word, 0);

  support::user_rec& user = state.user;
  // Zero suits the counts left unset; text fields without a value are still given an empty text
  // below.
  user.fill(0);
  user.set_text(usr::city, caller.city);
  user.set_text(usr::password, "");
  user.set_text(usr::data_phone, caller.data_phone);
  user.set_text(usr::home_phone, caller.home_phone);
  user.set_text(usr::last_date_on, caller.last_date_on);
  user.set_text(usr::last_time_on, "");
  user.set_ch(usr::expert_mode, caller.expert ? 'Y' : 'N');
  user.set_text(usr::display_date, caller.last_date_on);
  user.set_byte(usr::security_level, security);
  user.set_word(usr::times_on, caller.times_on);
  user.set_byte(usr::page_length, caller.page_length);
  user.set_text(usr::comment1, "");
  user.set_text(usr::comment2, "");
  user.set_text(usr::expiration_date, caller.expiry_date);
  user.set_byte(usr::expired_security, security);

  // What load_pcboard_sys and load_user make of the two images.
  drop_run_fields& run = state.run;
  // The first letter is enough, since every other speed text starts with a digit.
  run.local_caller = pcb.ch(sys::connect_text) == 'L';
  run.caller_speed = trimmed<8>(pcb.text(sys::connect_text));
  run.graphics_on = pcb.ch(sys::graphics_mode) == 'Y';
  run.strip_high_bit = pcb.ch(sys::graphics_mode) == '7';
  run.caller_first_name = trimmed<20>(pcb.text(sys::first_name_field));
  run.caller_language = trimmed<4>(pcb.text(sys::language_field));
  run.caller_full_name = trimmed<30>(pcb.text(sys::full_name_field));
  run.caller_security = user.byte(usr::security_level);
  run.caller_conference = 0;
  return state;
}

void take_caller_state(const drop_caller_state& state) {
  support::board.pcb = state.pcb;
  support::board.user = state.user;
  support::run_state& run = support::run;
  run.local_caller = state.run.local_caller;
  run.caller_speed = state.run.caller_speed;
  run.graphics_on = state.run.graphics_on;
  run.caller_first_name = state.run.caller_first_name;
  run.caller_language = state.run.caller_language;
  run.caller_full_name = state.run.caller_full_name;
  run.caller_security = state.run.caller_security;
  run.caller_conference = state.run.caller_conference;
  serial::com_set_strip_high_bit(state.run.strip_high_bit);
  taken.caller_taken = true;
}

bool caller_from_drop_file() { return taken.caller_taken; }

}  // namespace host
