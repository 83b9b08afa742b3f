// The shared state of the run, the host's records and the macro parameters:
// the places every layer reads, each reset as at start-up.
#include "platform/state_reset.h"
#include "support/host_data.h"
#include "support/macro_params.h"
#include "support/run_state.h"

namespace support {

run_state run;
host_records board;
macro_params params;

void clear_host_records() {
  board.pcb = pcboard_sys_rec{};
  board.user = user_rec{};
  // The two records above are replaced whole, but pcboard_dat holds saved_text members, whose
  // copying is deleted, so it is cleared field by field. A field added to it needs its own line
  // here, or it keeps its old value across a reset.
  pcboard_dat& d = board.dat;
  d.version_line.clear();
  freestr(d.sysop_name);
  freestr(d.users_path);
  freestr(d.caller_log_path);
  freestr(d.file_security_list);
  freestr(d.node_file);
  freestr(d.logoff_display);
  freestr(d.off_hook_command);
  freestr(d.node_text);
  freestr(d.board_name);
  for (auto& key : d.function_keys) freestr(key);
  d.local_graphics = d.ignore_cts = d.off_hook_after_logoff = d.all_characters = false;
  d.auto_exit = d.expiration_enforced = d.networked = d.event_active = d.no_event_shorten = false;
  d.keyboard_timeout = d.node_poll_interval = d.minutes_before_event = d.printer_port = 0;
  d.compressed_ext = ".ZIP";
  d.colour_second.clear();
  d.colour_first.clear();
  d.event_time.clear();
  d.highest_conf = 0;
}

namespace {

void reset_shared_state() {
  run = run_state{};
  clear_host_records();
  params = macro_params{};
}

// Initialising this constant is what registers the reset; its value is not read here.
[[maybe_unused]] const bool registered = platform::register_reset(platform::layer::support, reset_shared_state);

}  // namespace

// Only raises the flag and returns, so the calling code runs on until something tests it.
void request_logoff() { run.logoff_requested = true; }

bool capture_text(std::string_view text) {
  // The result is taken from the file's own flag, so it must be read after the write.
  text_write(run.capture_file, text);
  return !run.capture_file.write_failed;
}

bool capture_line(std::string_view text) {
  text_write_line(run.capture_file, text);
  return !run.capture_file.write_failed;
}

}  // namespace support
