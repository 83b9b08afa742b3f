// Loaded into the door with LD_PRELOAD by the end-to-end tests: gives one
// descriptor, a pseudo-terminal, the modem lines of a serial port, which a
// pseudo-terminal does not have. The door then takes it for a serial line
// with modem control, so a test sees what the door does to DTR and RTS and
// can drop the carrier without closing the line.
//
//   E2E_MODEM_FD   the descriptor (the door's TARVIK_COM1=fd:N)
//   E2E_MODEM_LOG  every change of DTR or RTS is appended as a line:
//                  "+DTR", "-DTR", "+RTS", "-RTS"
//   E2E_MODEM_DCD  carrier detect is on while this file exists; like a
//                  modem hanging up, lowering DTR removes it
//
// DTR and RTS start raised, as the host hands over a port in a call; CTS
// and DSR are always on.
#include <dlfcn.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

using ioctl_fn = int (*)(int, unsigned long, ...);

struct modem_lines {
  bool read_settings = false;
  int fd = -1;
  const char* log = nullptr;
  const char* dcd = nullptr;
  int outputs = TIOCM_DTR | TIOCM_RTS;
};
modem_lines lines;

void settings() {
  if (lines.read_settings) return;
  lines.read_settings = true;
  if (const char* fd = std::getenv("E2E_MODEM_FD")) lines.fd = std::atoi(fd);
  lines.log = std::getenv("E2E_MODEM_LOG");
  lines.dcd = std::getenv("E2E_MODEM_DCD");
}

void note(const char* change) {
  if (!lines.log) return;
  if (std::FILE* f = std::fopen(lines.log, "a")) {
    std::fprintf(f, "%s\n", change);
    std::fclose(f);
  }
}

void set_outputs(int bits) {
  const int changed = (bits ^ lines.outputs) & (TIOCM_DTR | TIOCM_RTS);
  if (changed & TIOCM_DTR) {
    note(bits & TIOCM_DTR ? "+DTR" : "-DTR");
    if (!(bits & TIOCM_DTR) && lines.dcd) unlink(lines.dcd);
  }
  if (changed & TIOCM_RTS) note(bits & TIOCM_RTS ? "+RTS" : "-RTS");
  lines.outputs = bits & (TIOCM_DTR | TIOCM_RTS);
}

int modem_bits() {
  int bits = lines.outputs | TIOCM_CTS | TIOCM_DSR;
  if (lines.dcd && access(lines.dcd, F_OK) == 0) bits |= TIOCM_CD;
  return bits;
}

}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) __THROW {
  va_list args;
  va_start(args, request);
  void* arg = va_arg(args, void*);
  va_end(args);
  settings();
  if (fd == lines.fd && arg) {
    int* bits = static_cast<int*>(arg);
    switch (request) {
      case TIOCMGET:
        *bits = modem_bits();
        return 0;
      case TIOCMSET:
        set_outputs(*bits);
        return 0;
      case TIOCMBIS:
        set_outputs(lines.outputs | *bits);
        return 0;
      case TIOCMBIC:
        set_outputs(lines.outputs & ~*bits);
        return 0;
      default:
        break;
    }
  }
  static ioctl_fn next = reinterpret_cast<ioctl_fn>(dlsym(RTLD_NEXT, "ioctl"));
  return next ? next(fd, request, arg) : -1;
}
