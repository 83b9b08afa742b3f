// The platform services the rest of the program calls, and nothing else.
//
// main() installs the POSIX implementations; a test installs doubles for the
// services it wants to control and keeps the others.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/system.h"

namespace platform {

struct services {
  file_system* files = nullptr;
  clock* time = nullptr;
  environment* env = nullptr;
  keyboard* keys = nullptr;
  console* screen_out = nullptr;
  dos_memory* memory = nullptr;
  process* proc = nullptr;
};

// The services in use. Before anything is installed every member is null.
services& active();

// Installs the POSIX implementations, configured from the TARVIK_ settings
// of the environment, for a program started with these arguments.
void install_posix_services(int argc, char** argv);

// One step of the DOS clock (it reads in hundredths): the longest a wait
// lasts when its caller gives no time of its own.
inline constexpr double clock_step_ms = 10.0;

// Waits in one poll() until something can happen: the local keyboard or a
// watched descriptor (a line, the console's terminal) has something, a
// source's own time comes (wake_within), or `clock_ms` of the door's clock
// have passed (real time is that divided by the clock's speed); whichever
// is first. A caller that waits for a moment of the clock passes the time
// until it, so that an idle door sleeps instead of looking again and
// again. Slice hooks run around the wait (the virtual UART moves its bytes
// and delivers its interrupts there; the tty console draws).
void give_up_slice(double clock_ms = clock_step_ms);

// Descriptors give_up_slice wakes for besides the local keyboard, with
// the events looked for (0: only a hang-up or an error). Whoever watches
// a descriptor takes in what makes it ready (or stops watching it, as
// after a hang-up), so that a ready descriptor never turns the wait into
// a busy loop.
void watch_fd(int fd, short poll_events);
void unwatch_fd(int fd);

// Asks the next wait to end within this many real milliseconds at the
// latest (a paced line's next byte, the rest of a key sequence). Asked
// before a wait, or after one for the next.
void wake_within(double real_ms);

// What the last wait found for a descriptor: whether it was watched, and
// the events poll() reported for it. A source takes in only what a wait
// reported, so an idle wait costs no read or poll of its own; wait_count
// tells it whether a wait has happened since it last looked (a source
// used without waits, as a test steps the machine, looks for itself).
struct wait_report {
  bool watched = false;
  short events = 0;
};
wait_report last_wait_report(int fd);
uint64_t wait_count();

// Called at every give_up_slice, before and after the wait.
using slice_hook = void (*)();
void add_slice_hook(slice_hook before_wait, slice_hook after_wait);

// The value of an environment variable; empty when it is not set or no
// environment is installed.
std::string environment_value(std::string_view name);

// Ends the program through the installed process service (exit hooks run
// first); without one, runs the exit hooks and exits.
[[noreturn]] void exit_program(int code);

// Where a fatal signal goes: a run-time failure number in DOS custom (200
// division by zero, 216 bad memory access) and the code address. The
// handler ends the program; the door installs its run-time failure path.
using failure_handler = void (*)(uint16_t failure_number, uintptr_t code_address);
void set_failure_handler(failure_handler handler);
failure_handler current_failure_handler();

// An ending asked for from outside: SIGHUP (the terminal or the line went
// away) and SIGTERM (the BBS or the system stops the node) end the call as a
// lost carrier does. The signal only notes it here; the call notices it
// where it notices a lost carrier, and every wait of the door ends early
// once it is set. request_ending may be called from a signal handler; a
// second request changes nothing.
void request_ending();
bool ending_requested();
// A descriptor that turns readable when the ending is requested (the read
// end of a pipe the request writes a byte to), or -1 before the process
// service made it. A wait that may sleep longer than a clock step polls it
// too, so that a request during the wait ends the wait; once the request
// is there it stays readable, so it is left out of waits after that.
int ending_fd();
// For tests: forget a request (the descriptor is emptied again).
void forget_ending_request();
// Made by the process service, once: the pipe behind ending_fd.
void make_ending_pipe();

// Run by the exit service, last added first, before the process ends; also
// on fatal signals. The local screen puts the terminal back here.
using exit_hook = void (*)();
void add_exit_hook(exit_hook hook);
void run_exit_hooks();

}  // namespace platform
