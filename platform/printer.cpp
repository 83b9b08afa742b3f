#include "platform/printer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/services.h"

namespace platform {

namespace {

struct printer_file {
  std::string path;
  int fd = -1;
};

// Never destroyed: the caller log may print while the process ends.
printer_file& printer() {
  static printer_file& p = *new printer_file;
  return p;
}

}  // namespace

uint8_t printer_put(uint8_t, uint8_t ch) {
  std::string path = environment_value("TARVIK_PRINTER");
  printer_file& p = printer();
  if (path != p.path) {
    if (p.fd >= 0) ::close(p.fd);
    p.fd = -1;
    p.path = path;
  }
  // An open that failed is tried again at the next character: the sysop may
  // switch printing back on once the file can be written.
  if (p.fd < 0 && !p.path.empty())
    p.fd = ::open(p.path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (p.fd < 0) return printer_timed_out;
  ssize_t n;
  do {
    n = ::write(p.fd, &ch, 1);
  } while (n < 0 && errno == EINTR);
  return n == 1 ? printer_ready : printer_timed_out;
}

}  // namespace platform
