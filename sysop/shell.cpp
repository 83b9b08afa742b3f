// The sysop's shell, lock-out, disconnect and input fed from a file.
//
// The caller stays on the line through all of these: the serial driver stays
// installed while the shell runs, and the ends of a call (lock-out,
// disconnect) only ask for the logoff, which the door carries out at its
// next check.
#include "sysop/shell.h"

#include <string>

#include "host/exit_log.h"
#include "macros/display.h"
#include "platform/programs.h"
#include "platform/services.h"
#include "platform/state_reset.h"
#include "serial/com.h"
#include "support/dos_file.h"
#include "support/hooks.h"
#include "support/host_data.h"
#include "support/run_state.h"
#include "term/input.h"
#include "term/local_screen.h"
#include "term/output.h"
#include "term/prompts.h"

namespace sysop {

namespace {

struct shell_state {
  bool redirect_on = false;
  support::text_file redirect_file;
};
shell_state shell;

void reset_shell() {
  if (shell.redirect_on) support::text_close(shell.redirect_file);
  shell = shell_state{};
}

[[maybe_unused]] const bool registered = platform::register_reset(platform::layer::sysop, reset_shell);

}  // namespace

bool input_file_open() { return shell.redirect_on; }

namespace {

using support::board;
using support::run;

constexpr uint16_t path_not_found = 3;

// The door's relative file names mean its own directory again; a door
// that cannot get back there cannot go on.
void return_home() {
  platform::file_system* fs = platform::active().files;
  platform::dos_result r = fs ? fs->change_dir(run.home_dir) : platform::dos_result{-1, path_not_found};
  if (!r.ok()) support::runtime_failure(r.error ? r.error : path_not_found);
}

void stop_redirection() {
  support::text_close(shell.redirect_file);
  shell.redirect_on = false;
}

}  // namespace

void sysop_shell() {
  term::full_window();
  term::clear_screen();
  term::out_newline();
  term::out_newline();
  host::log_event("Sysop exited to DOS at @SYSTIME@", true);
  // The caller waits with everything sent; the line itself stays up.
  serial::com_flush();

  std::string note = "\r\nType EXIT to return to ";
  note += run.program_name.view();
  note += "\r\n";
  support::console_write(note);

  // A shell that cannot be started returns at once; the door goes on.
  platform::exec_program(run.comspec, "");
  return_home();

  term::clear_screen();
  term::line_count().start_page();
  term::out_newline();
  term::out_newline();
  host::log_event("Sysop back from DOS at @SYSTIME@", true);
  term::out_newline();
  term::request_redisplay();
}

void lock_out() {
  if (run.local_caller) return;
  // The record written back at exit keeps the caller out from now on.
  board.user.set_byte(support::usr::security_level, 0);
  host::log_event("Automatic Lock-Out completed!", true);
  support::request_logoff();
}

void auto_disconnect() {
  host::log_event("Automatic Disconnect Completed!", false);
  macros::show_file("VEXDUMP");
  support::request_logoff();
}

void input_from_file() {
  if (shell.redirect_on) {
    stop_redirection();
    return;
  }
  term::out_newline();
  // The prompt reaches the caller too; only an answer the sysop gave at the
  // local keyboard names a file, so the caller cannot feed the door (and
  // see echoed) a file of his choosing.
  term::forget_key_source();
  support::counted_str<255> name = term::ask("Input from what file:", "(Enter)=none? ");
  bool sysops_answer = !term::input().waiting_remote && !run.logoff_requested;
  // A file name is no command for the door.
  term::clear_command_line();
  if (!sysops_answer || name.empty()) return;

  if (support::file_exists(name)) {
    support::text_assign(shell.redirect_file, name);
    shell.redirect_on = support::text_reset(shell.redirect_file) == 0;
  }
}

bool redirected_key(uint8_t& key) {
  if (!shell.redirect_on) return false;
  support::text_file& file = shell.redirect_file;
  if (support::text_eof(file)) {
    stop_redirection();
    return false;
  }
  key = static_cast<uint8_t>(file.buffer[file.buffer_pos++]);
  return true;
}

}  // namespace sysop
