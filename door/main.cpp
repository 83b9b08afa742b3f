// Quillet, the last-caller door.
#include "door/door.h"
#include "host/install.h"
#include "host/startup.h"
#include "macros/install.h"
#include "platform/services.h"
#include "serial/install.h"
#include "sysop/install.h"
#include "term/install.h"

int main(int argc, char** argv) {
  platform::install_posix_services(argc, argv);
  // Each layer hands its routines to the layers below it, bottom first.
  serial::install_upcalls();
  term::install_upcalls();
  host::install_upcalls();
  macros::install_upcalls();
  sysop::install_upcalls();
  host::initialise_modules();
  door::door_main();
}
