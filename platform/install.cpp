// The door's services on a POSIX host, wired together at start-up.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "platform/local_console.h"
#include "platform/posix.h"
#include "platform/posix_lines.h"

namespace platform {

namespace {

struct posix_installation {
  std::unique_ptr<environment> env;
  std::unique_ptr<process> proc;
  std::unique_ptr<file_system> files;
  std::unique_ptr<clock> time;
  std::unique_ptr<keyboard> keys;
  std::unique_ptr<console> screen_out;
  std::unique_ptr<dos_memory> memory;
};

// Never destroyed: code that runs while the process ends (exit hooks, the
// destructors of other modules) may still reach a service.
posix_installation& installation() {
  static auto* installed = new posix_installation;
  return *installed;
}

// Which of standard input and output a caller's line is on: TARVIK_COMn=
// stdio (both), fd:0 or fd:1, or a descriptor that is the same open file (a
// socket an inetd put on 0, 1 and 2 alike).
struct standard_use {
  bool input = false;
  bool output = false;
};

bool same_file(int a, int b) {
  struct stat sa, sb;
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

standard_use caller_on_standard_descriptors(environment& env) {
  standard_use use;
  for (int n = 1; n <= 8; ++n) {
    std::string text = env.get("TARVIK_COM" + std::to_string(n));
    line_setting s;
    std::string error;
    if (text.empty() || !parse_line_setting(text, s, error)) continue;
    if (s.form == line_setting::kind::stdio) use.input = use.output = true;
    if (s.form != line_setting::kind::fd) continue;
    if (s.fd == STDIN_FILENO || (s.fd == STDOUT_FILENO && same_file(STDIN_FILENO, STDOUT_FILENO))) use.input = true;
    if (s.fd == STDOUT_FILENO || (s.fd == STDIN_FILENO && same_file(STDIN_FILENO, STDOUT_FILENO))) use.output = true;
  }
  return use;
}

// A caller line on standard input or output leaves no room there for the
// local console (the caller would get the console's bytes as well): it is
// shown only on a terminal named by its path.
std::string console_setting(environment& env, const standard_use& caller) {
  std::string setting = env.get("TARVIK_CONSOLE");
  if (!setting.empty() && setting.front() == '/') return setting;
  return caller.input || caller.output ? "none" : setting;
}

// With the caller on standard input the sysop has no local keys: the bytes
// there are the caller's.
class no_local_keys final : public keyboard {
 public:
  bool key_pressed() override { return false; }
  uint8_t read_key() override { return 0; }
  int wait_fd() override { return -1; }
  bool attached() override { return false; }
};

}  // namespace

void install_posix_services(int argc, char** argv) {
  posix_installation made;
  made.env = make_posix_environment(argc, argv);
  // Signals are settled before the terminal is touched, so that setting up
  // the keyboard of a door in the background cannot stop it.
  made.proc = make_posix_process();
  made.files = make_posix_file_system(*made.env);
  made.time = make_posix_clock(made.env->get("TARVIK_CLOCK"));
  const standard_use caller = caller_on_standard_descriptors(*made.env);
  if (caller.input)
    made.keys = std::make_unique<no_local_keys>();
  else
    made.keys = make_posix_keyboard(STDIN_FILENO);
  configure_pc_screen(*made.env);
  made.screen_out = make_posix_console(console_setting(*made.env, caller), STDOUT_FILENO);
  made.memory = make_dos_memory(made.env->get("TARVIK_DOS_MEMORY"));

  services& s = active();
  s.env = made.env.get();
  s.proc = made.proc.get();
  s.files = made.files.get();
  s.time = made.time.get();
  s.keys = made.keys.get();
  s.screen_out = made.screen_out.get();
  s.memory = made.memory.get();
  // Services of an earlier installation go only now that none is in use.
  std::swap(installation(), made);
}

}  // namespace platform
