// Quillet, the last-caller door.
#include <cstdio>

int main() {
  // The door's own steps land with the local call; until then the program
  // only says so.
  std::puts("Quillet v1.20: the door's steps are not built yet.");
  return 0;
}
