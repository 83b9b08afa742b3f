// Stand-in for the door module until its own routines land: every routine
// answers with the plainest safe result, so that the layers link.
#include "door/door.h"
#include "platform/services.h"

namespace door {

door_settings settings;

void reset_settings() { settings = door_settings{}; }
[[noreturn]] void door_main() { platform::exit_program(99); }
void read_door_config() { }
void show_welcome() { }
void door_menu() { }
void enter_message() { }
void show_report() { }
void show_closing() { }
void write_reports() { }

}  // namespace door
