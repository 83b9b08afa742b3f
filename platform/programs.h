// Running another program, as DOS runs one through its command processor:
// the door waits until it ends and gets its exit status.
#pragma once

#include <string_view>

namespace platform {

// Runs the command processor at path (COMSPEC; a POSIX shell, /bin/sh, when
// it is empty; a DOS name is turned into its host path) and waits for it.
// The arguments take the DOS forms:
// - "/e:N /c LINE" (the /e part optional, case ignored): LINE is run by the
//   shell's -c; the environment size N means nothing here.
// - "" (blanks only): an interactive shell. The local terminal is handed to
//   it (the handover hooks below, then the keyboard's cooked modes) and
//   taken back when it ends.
// - anything else: the words, split at blanks, as the program's arguments.
// The program gets the door's environment, current directory and standard
// descriptors; every signal the door catches or ignores is at its default
// there and none is blocked. The door's own files are closed on exec. It
// leads a process group of its own, the terminal's foreground while it runs
// when the door was. When the door's ending is requested (services.h) while
// it runs, the program's group gets SIGTERM, and SIGKILL after 200 ms for
// whatever is left; the call then goes on to its end.
// Returns the exit status, 128 + the signal number for a program ended by a
// signal, or -1 when the program could not be started.
int exec_program(std::string_view path, std::string_view arguments);

// Whoever draws on the local terminal registers here: release leaves the
// terminal as a plain one (the full-screen drawing steps aside) before an
// interactive program gets it; retake draws the screen again after. Releases
// run last-added first, retakes in the order added.
using terminal_hook = void (*)();
void add_terminal_handover(terminal_hook release, terminal_hook retake);
void remove_terminal_handover(terminal_hook release, terminal_hook retake);

// The program runner in use; a test installs a double that records what the
// door ran instead of running it.
class program_runner {
 public:
  virtual ~program_runner() = default;
  virtual int run(std::string_view path, std::string_view arguments) = 0;
};
// Installs a runner (null: the POSIX one) and returns the one it replaced.
program_runner* install_program_runner(program_runner* runner);
// The POSIX runner, for tests that decorate it.
program_runner& posix_program_runner();

}  // namespace platform
