// Loaded into the door with LD_PRELOAD by the end-to-end tests: every write
// to a regular file first waits E2E_SLOW_WRITE_MS milliseconds, as on a busy
// disk or a network file system, so that a test can stop the door while it
// is in the middle of writing a file. With E2E_SLOW_WRITE_FILE set, only
// files whose path holds that text are slowed.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

const char* slowed_file() {
  static const char* part = std::getenv("E2E_SLOW_WRITE_FILE");
  return part;
}

bool slowed(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const char* part = slowed_file();
  if (!part || !*part) return true;
  char link[64], path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return false;
  path[n] = '\0';
  return std::strstr(path, part) != nullptr;
}

}  // namespace

extern "C" ssize_t write(int fd, const void* buffer, size_t count) {
  const long ms = delay_ms();
  if (ms > 0 && slowed(fd)) {
    timespec rest{ms / 1000, (ms % 1000) * 1000000L};
    const int saved = errno;
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
    errno = saved;
  }
  return real_write()(fd, buffer, count);
}
