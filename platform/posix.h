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
// The local keyboard on a descriptor (standard input), in raw mode when it
// is a terminal; the terminal is put back by an exit hook.
std::unique_ptr<keyboard> make_posix_keyboard(int fd);
// TARVIK_CONSOLE: "plain", "none" ("" picks plain; the full-screen tty form
// comes with the local screen).
std::unique_ptr<console> make_posix_console(std::string_view setting, int fd);
// TARVIK_DOS_MEMORY ("" for the default size, 512K): bytes, or kilobytes
// with a K; rounded down to whole paragraphs; at most 1048576K.
std::unique_ptr<dos_memory> make_dos_memory(std::string_view setting);
std::unique_ptr<process> make_posix_process();

}  // namespace platform
