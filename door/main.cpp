// Quillet, the last-caller door.
#include "door/door.h"
#include "door/wiring.h"
#include "host/startup.h"
#include "platform/services.h"

int main(int argc, char** argv) {
  platform::install_posix_services(argc, argv);
  door::wire_layers();
  host::initialise_modules();
  // door_main does not return, so main needs no return statement of its own.
  door::door_main();
}
