#include "platform/services.h"
#include "support/host_data.h"
#include "support/macro_params.h"
#include "support/run_state.h"

namespace support {

run_state run;
host_records board;
macro_params params;

void reset_host_records() {
  board.pcb = pcboard_sys_rec{};
  board.user = user_rec{};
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

void reset_run_state() { run = run_state{}; }

}  // namespace support
