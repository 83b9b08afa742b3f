// Loaded into the door with LD_PRELOAD by the end-to-end tests: every write
// to a regular file first waits E2E_SLOW_WRITE_MS milliseconds, as on a busy
// disk or a network file system, so that a test can stop the door while it
// is in the middle of writing a file, and so that many doors writing at once
// overlap for real.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace {

using write_fn = ssize_t (*)(int, const void*, size_t);

write_fn real_write() {
  static write_fn real = reinterpret_cast<write_fn>(dlsym(RTLD_NEXT, "write"));
  return real;
}

long delay_ms() {
  static long ms = [] {
    const char* value = std::getenv("E2E_SLOW_WRITE_MS");
    return value ? std::atol(value) : 0L;
  }();
  return ms;
}

}  // namespace

extern "C" ssize_t write(int fd, const void* buffer, size_t count) {
  const long ms = delay_ms();
  struct stat st;
  if (ms > 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    timespec rest{ms / 1000, (ms % 1000) * 1000000L};
    const int saved = errno;
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
    errno = saved;
  }
  return real_write()(fd, buffer, count);
}
