// The door's services on a POSIX host, wired together at start-up.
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

// A caller line on standard input and output (TARVIK_COMn=stdio) leaves no
// room there for the local console: it is shown only on a terminal named
// by its path.
std::string console_setting(environment& env) {
  std::string setting = env.get("TARVIK_CONSOLE");
  if (!setting.empty() && setting.front() == '/') return setting;
  return serial_line_on_stdio(env) ? "none" : setting;
}

// With the caller on standard input the sysop has no local keys: the bytes
// there are the caller's.
class no_local_keys final : public keyboard {
 public:
  bool key_pressed() override { return false; }
  uint8_t read_key() override { return 0; }
  int wait_fd() override { return -1; }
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
  if (serial_line_on_stdio(*made.env))
    made.keys = std::make_unique<no_local_keys>();
  else
    made.keys = make_posix_keyboard(STDIN_FILENO);
  configure_pc_screen(*made.env);
  made.screen_out = make_posix_console(console_setting(*made.env), STDOUT_FILENO);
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
