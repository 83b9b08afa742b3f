// Puts the terminal's state where a test starts from, where the door gets
// there only by a long way: the source of the last key (a key from the
// line, in tests without one), a cursor that an escape sequence positioned.
// The door itself changes these only through the terminal's own routines.
#pragma once

#include "term/input.h"
#include "term/local_screen.h"
#include "term/output.h"

inline void set_waiting_remote(bool on) { const_cast<term::input_state&>(term::input()).waiting_remote = on; }

inline void set_cursor_moved(bool moved) {
  const_cast<term::screen_state&>(term::local_screen()).cursor_moved = moved;
}

// Through the sysop's own switch (Alt-P).
inline void set_printer_echo(bool on) {
  if (term::output().printer_echo != on) term::toggle_printer_echo();
}
