/*
 * Points the upcall tables of the terminal and host layers at this layer's routines.
 */
#include "macros/install.h"

#include "host/upcalls.h"
#include "macros/display.h"
#include "macros/macros.h"
#include "macros/translate.h"
#include "term/upcalls.h"

namespace macros {

namespace {

// The host's pointer takes only a name, so the mode is fixed here.
void display_simple(std::string_view name) { display_file(name, display_mode::simple); }

}  // namespace

void install_upcalls() {
  term::up.expand_macros = expand_macros;
  term::up.translate = translate;
  term::up.show_help = show_help;
  // The three status line entries stay as they were; host::reset_upcalls() undoes these four.
  host::up.expand_macros = expand_macros;
  host::up.expand_command_macros = expand_command_macros;
  host::up.display_simple = display_simple;
  host::up.show_result_file = show_result_file;
}

}  // namespace macros
