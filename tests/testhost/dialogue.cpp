/*
 * Plays a scripted conversation against a running door and reports failures in terms of the step
 * that broke. The small factory functions pair the bytes to send with a description of them, and
 * the party functions bind a screen to the means of typing on it. dialogue::run then takes each
 * step in order: pick the party, wait for its text, send its keys. Parties hold pointers and
 * references to the runner or line they were made from, so those must outlive the dialogue.
 */
#include "tests/testhost/dialogue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <utility>

#include "support/false_alarms.h"
#include "tests/testhost/descriptors.h"
#include "tests/testhost/keys.h"

namespace testhost {

namespace {

// The name of an extended key as a keyboard shows it, for messages.
std::string key_name(uint8_t scan) {
  // Relies on the scan codes of a group being consecutive: keys::f1 + 2 gives 3, hence "F3".
  if (scan >= keys::f1 && scan <= keys::f10) return "F" + std::to_string(scan - keys::f1 + 1);
  if (scan >= keys::shift_f1 && scan <= keys::shift_f10) return "Shift-F" + std::to_string(scan - keys::shift_f1 + 1);
  static const std::pair<uint8_t, const char*> named[] = {
      {keys::home, "Home"}, {keys::up, "Up"},        {keys::page_up, "PgUp"},     {keys::left, "Left"},
      {keys::right, "Right"}, {keys::end_key, "End"}, {keys::down, "Down"},      {keys::page_down, "PgDn"},
  };
  for (const auto& [code, name] : named)
    if (code == scan) return name;
  // The Alt-letters, by the rows of the keyboard the scan codes follow.
  static const std::pair<uint8_t, const char*> rows[] = {
      {keys::alt_q, "QWERTYUIOP"}, {keys::alt_a, "ASDFGHJKL"}, {keys::alt_z, "ZXCVBNM"}};
  // The offset from the first key of a row indexes its letters: keys::alt_q + 4 is the fifth
  // letter, "Alt-T".
  for (const auto& [first, letters] : rows) {
    const std::string row = letters;
    if (scan >= first && scan < first + row.size()) return std::string("Alt-") + row[scan - first];
  }
  char hex[8];
  std::snprintf(hex, sizeof hex, "%02Xh", scan);
  return std::string("the extended key ") + hex;
}

// A step that awaits "uit ? " and answers "E" reads: the caller sees "uit ? ", then types the line
// "E". Without an awaited text, the action follows the name directly.
std::string describe(const step& s, const party& p) {
  std::string text = p.name;
  if (!s.sees.empty()) text += " sees \"" + printable(s.sees) + "\"";
  if (s.then.what != typing::kind::nothing) {
    text += s.sees.empty() ? " " : ", then ";
    text += s.then.description;
  }
  return text;
}

}  // namespace

typing answer(std::string_view text) {
  return {typing::kind::bytes, std::string(text) + keys::enter, "types the line \"" + printable(text) + "\""};
}

typing types(std::string_view bytes) {
  return {typing::kind::bytes, std::string(bytes), "types \"" + printable(bytes) + "\""};
}

// The bytes travel as a string with its length, so the leading NUL does not cut the key short.
typing press(uint8_t scan_code) {
  FALSE_ALARM_GCC_STRING_RESTRICT_BEGIN
  return {typing::kind::bytes, keys::extended(scan_code), "presses " + key_name(scan_code)};
  FALSE_ALARM_GCC_STRING_RESTRICT_END
}

typing control(char letter) {
  return {typing::kind::bytes, std::string(1, keys::ctrl(letter)), std::string("presses Ctrl-") + letter};
}

// The empty last member means that the console cannot hang up; run turns such a step into a test
// failure.
party console_of(door_runner& door) {
  return {"the console", &door.out(),
          [&door](std::string_view bytes, call_site where) { return door.type(bytes, where); }, nullptr};
}

party caller_of(caller_line& line) {
  return {"the caller", &line.received(),
          [&line](std::string_view bytes, call_site where) { return line.type(bytes, where); },
          [&line] { line.hang_up(); }};
}

party program_as_caller(door_runner& program, std::string name) {
  return {std::move(name), &program.out(),
          [&program](std::string_view bytes, call_site where) { return program.type(bytes, where); }, nullptr};
}

dialogue::dialogue(door_runner& door) : first_(console_of(door)) {}

dialogue::dialogue(door_runner& door, caller_line& line) : first_(caller_of(line)), console_(console_of(door)) {}

// Leaves console_ without a screen, which is how run notices a console step that has nobody to
// play it.
dialogue::dialogue(party first) : first_(std::move(first)) {}

dialogue::dialogue(party first, party console) : first_(std::move(first)), console_(std::move(console)) {}

bool dialogue::run(const std::vector<step>& steps, call_site where) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const step& s = steps[i];
    const party& p = s.who == side::console ? console_ : first_;
    if (!p.screen) {
      // Steps are counted from 1 in messages, while i starts at 0.
      ADD_FAILURE_AT(where.file, where.line)
          << "step " << i + 1 << " is the console's, and this dialogue has no console";
      return false;
    }
    ::testing::ScopedTrace trace(where.file, where.line,
                                 "step " + std::to_string(i + 1) + " of " + std::to_string(steps.size()) +
                                     " of this dialogue: " + describe(s, p));
    // The trace above lives until the end of this pass, so failures recorded inside wait_for, type
    // or hang_up carry the step's number and description. An empty text skips the wait.
    if (!s.sees.empty() && !p.screen->wait_for(s.sees, where)) return false;
    switch (s.then.what) {
      case typing::kind::nothing:
        break;
      case typing::kind::bytes:
        if (!p.type(s.then.bytes, where)) return false;
        break;
      case typing::kind::hang_up:
        if (!p.hang_up) {
          ADD_FAILURE_AT(where.file, where.line) << p.name << " cannot hang up";
          return false;
        }
        p.hang_up();
        break;
    }
  }
  return true;
}

}  // namespace testhost
