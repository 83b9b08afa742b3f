// Factories of the POSIX implementations, configured from the TARVIK_
// settings. install_posix_services() wires them together for the door;
// tests use them one by one.
//
// A setting that cannot be read is reported once on standard error and its
// default is used.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/services.h"

namespace platform {

// argv[0] and the words after it.
std::unique_ptr<environment> make_posix_environment(int argc, char** argv);
// Drive letters from TARVIK_DRIVE_A .. TARVIK_DRIVE_Z; C: defaults to the
// directory the door was started in.
std::unique_ptr<file_system> make_posix_file_system(environment& env);
// How long an open waits for another holder's lock before it gives up with
// a sharing violation (real time, polled). Tests shorten it.
struct posix_file_options {
  uint32_t lock_wait_ms = 1000;
  uint32_t lock_poll_ms = 5;
};
std::unique_ptr<file_system> make_posix_file_system(environment& env, posix_file_options options);
// TARVIK_CLOCK ("" for the real local time).
std::unique_ptr<clock> make_posix_clock(std::string_view setting);

// A TARVIK_CLOCK value taken apart: "" (the real local time),
// "YYYY-MM-DDTHH:MM:SS" (a moment from 1980 to 2107, as a DOS clock holds),
// either of them followed by "*N", or "*N" alone. N is a speed from 0.001 to
// 1000000, digits with an optional fraction ("60", "2.5").
struct clock_setting {
  bool has_start = false;  // a starting moment was given
  date_time start;         // its fields; the weekday is not read
  double speed = 1.0;
};
// False when the text is malformed; the setting is then left as it was.
bool parse_clock_setting(std::string_view text, clock_setting& setting);

// The local keyboard on a descriptor (standard input), in raw mode when it
// is a terminal; the terminal is put back by an exit hook.
std::unique_ptr<keyboard> make_posix_keyboard(int fd);
// How long an ESC waits for the rest of a key sequence before it counts as
// the Esc key itself.
inline constexpr int escape_wait_ms = 25;
// For handing the terminal to another program (a shell) and taking it back:
// the terminal modes the keyboard found, then raw mode again. Both do
// nothing when the keyboard did not put a terminal into raw mode.
void release_local_terminal();
void retake_local_terminal();

// TARVIK_CONSOLE: "plain", "none", "tty" or a terminal path ("" picks tty
// when fd is a terminal, plain otherwise). tty and a path draw pc_screen()
// (local_console.h); "tty" draws on fd whatever it is.
std::unique_ptr<console> make_posix_console(std::string_view setting, int fd);
// TARVIK_DOS_MEMORY ("" for the default size, 512K): bytes, or kilobytes
// with a K; rounded down to whole paragraphs; at most 1048576K.
std::unique_ptr<dos_memory> make_dos_memory(std::string_view setting);
// Also settles the signals, once: Ctrl-C, Ctrl-\, SIGPIPE, SIGXFSZ and
// SIGTSTP do nothing; SIGTTIN and SIGTTOU are ignored; SIGHUP and SIGTERM
// request the ending (services.h); a fatal signal goes to the failure handler
// (216 bad memory access or instruction, 200 division, 204 abort) and,
// without one or on a second fatal signal, to the exit hooks and 99. The
// exit hooks also run when the program ends through exit() or main.
std::unique_ptr<process> make_posix_process();

}  // namespace platform
