// A call as a table: each step says what must arrive next on someone's
// screen, and what they then type. The runner waits for each text in turn
// (expect-style, as stream_collector::wait_for: found after the last
// match) and types the step's keys; at the first step that fails it stops.
// The test failure is recorded where the dialogue was run, with the step's
// number and what it was waiting for or typing, and what arrived instead.
//
//   dialogue(door).run({
//       {press_enter, enter},
//       {menu_line, answer("E")},
//       {entry_heading, answer("Hello")},
//       {confirmation("Hello"), enter},
//   });
//
// With a caller on the line the steps are the caller's unless they say
// on_console (the sysop at the local console):
//
//   dialogue(door, line).run({
//       {"uit ? ", answer("E")},
//       {on_console, "Caller: ", press(keys::f10)},
//   });
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/testhost/caller_line.h"
#include "tests/testhost/door_runner.h"
#include "tests/testhost/keys.h"
#include "tests/testhost/stream_collector.h"

namespace testhost {

// What is typed once a step's text has arrived.
struct typing {
  enum class kind : uint8_t { nothing, bytes, hang_up };
  kind what = kind::nothing;
  std::string bytes = "";
  std::string description = "";  // for failure messages: "types the line \"E\""
};

typing answer(std::string_view text);  // the text, then Enter
typing types(std::string_view bytes);  // the bytes as they stand
typing press(uint8_t scan_code);       // an extended key: NUL and its scan code (keys.h)
typing control(char letter);           // Ctrl and a letter: control('K') is 0Bh
// Inline, so that a table of steps at namespace scope finds them made.
inline const typing enter{typing::kind::bytes, std::string(1, keys::enter), "presses Enter"};
inline const typing hang_up{typing::kind::hang_up, "", "hangs up"};
inline const typing nothing{};  // nothing typed: the step only waits

// Someone at one end of the call: what arrives on their screen, their keys.
struct party {
  std::string name = "";  // "the caller", "the console"
  stream_collector* screen = nullptr;
  std::function<bool(std::string_view bytes, call_site where)> type = nullptr;
  std::function<void()> hang_up = nullptr;  // empty: this party cannot hang up
};
// The sysop: the door's standard output and its local keyboard.
party console_of(door_runner& door);
// The caller: what reaches the caller's end of the line, the caller's keys
// and hang-up.
party caller_of(caller_line& line);
// A program on the caller's side of the call (a telnet client): its
// standard output and standard input.
party program_as_caller(door_runner& program, std::string name);

// Whose step it is: the dialogue's first party, or the console.
enum class side : uint8_t { first, console };
inline constexpr side on_console = side::console;

struct step {
  step(std::string sees, typing then = nothing) : sees(std::move(sees)), then(std::move(then)) {}
  step(side who, std::string sees, typing then = nothing)
      : who(who), sees(std::move(sees)), then(std::move(then)) {}

  side who = side::first;
  std::string sees;  // empty: nothing awaited, the keys are typed at once
  typing then;
};

class dialogue {
 public:
  // The console alone (a local call).
  explicit dialogue(door_runner& door);
  // The caller on the line, and the console for the steps that say so.
  dialogue(door_runner& door, caller_line& line);
  // Any party, and a console when the steps need one.
  explicit dialogue(party first);
  dialogue(party first, party console);

  // Runs the steps in order; false at the first that fails (a test failure
  // is recorded, the steps after it are not run).
  bool run(const std::vector<step>& steps, call_site where = {});

 private:
  party first_;
  party console_;
};

}  // namespace testhost
