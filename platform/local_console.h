// The local screen on a POSIX host: the PC's virtual text screen, sized from
// the settings, drawn full-screen on a terminal, and dumped when the door
// ends.
//
//   TARVIK_SCREEN_ROWS   25 (the default) to 50: the screen's rows; 43 and
//                        50 stand for an EGA and a VGA with more rows.
//   TARVIK_SCREEN_MODE   "color" (the default) or "mono": a monochrome
//                        adapter in mode 7, which the door's colours obey.
//   TARVIK_SCREEN_DUMP   FILE: when the door ends, FILE receives the
//                        screen's rows, FILE.attr their attributes
//                        (write_screen_dump).
//   TARVIK_CONSOLE       "tty", or the path of a terminal: the screen drawn
//                        on it (make_tty_console).
#pragma once

#include <memory>

#include "platform/system.h"
#include "platform/text_screen.h"

namespace platform {

// Sizes and modes pc_screen() from TARVIK_SCREEN_ROWS and TARVIK_SCREEN_MODE
// and arranges the screen dump of TARVIK_SCREEN_DUMP at exit. A value that
// cannot be read is reported once on standard error and its default used.
void configure_pc_screen(environment& env);

// The dump of a screen, in two files:
// - path: one line per screen row, top to bottom, each the row's 80
//   characters as bytes of the PC character set, trailing blanks kept,
//   followed by LF; so the cell at row r, column c (from 0) is byte
//   r * 81 + c.
// - path + ".attr": one line per row, each the row's 80 attributes as two
//   upper-case hexadecimal digits apiece (160 digits), followed by LF.
// Written with plain system calls, so that it can run while the process
// ends on a fatal signal. False when a file could not be written.
bool write_screen_dump(const text_screen& screen, const char* path);

// The full-screen console: the screen drawn on fd, changed cells only, at
// every wait of the door (give_up_slice), when a flush asks for it and, in
// a long burst of output, every few hundredths of a second; never per
// write. The bytes written to it are not shown: the cells are.
//
// While it holds the terminal, the terminal is in the alternate screen with
// autowrap off; an exit hook gives it back as it was (also on a fatal
// signal), and so does destroying the console. Then, as a PC leaves the
// door's last screen standing, the text of the screen's rows in use is
// written below what the terminal showed before (without colours). When fd is the terminal of
// standard output or standard error, those point at a holding file
// meanwhile, so that nothing else is written to the terminal behind the
// drawing's back; what they received is shown once the terminal is given
// back. An interactive program run by exec_program gets the terminal as
// it is (the door's screen, attributes reset, autowrap on, cursor shown);
// afterwards the screen is repainted. A terminal is asked its size (and
// again after it changes);
// anything else is drawn on as a terminal of the screen's size.
// owns_fd: fd is closed with the console.
std::unique_ptr<console> make_tty_console(int fd, bool owns_fd, text_screen& screen);

}  // namespace platform
