// The door's one normal way out, and the host's caller log.
//
// The caller log is shared by every node and read by the host's own tools,
// which expect lines of exactly 62 characters and CR LF. It is opened for
// each line and closed again, so that no node holds it between lines.
#include "host/exit_log.h"

#include <string>

#include "host/drop_file_state.h"
#include "host/errors.h"
#include "host/file_services.h"
#include "host/hooks.h"
#include "host/pcboard_sys.h"
#include "host/time_limits.h"
#include "host/user_record.h"
#include "platform/services.h"
#include "platform/state_reset.h"
#include "serial/carrier.h"
#include "serial/com.h"
#include "support/dos_file.h"
#include "support/host_data.h"
#include "support/macro_params.h"
#include "support/records.h"
#include "support/run_state.h"
#include "support/strings.h"
#include "term/hooks.h"
#include "term/input.h"
#include "term/output.h"

namespace host {

namespace {

struct exit_state {
  bool event_ran = false;
};
exit_state exiting;

[[maybe_unused]] const bool registered =
    platform::register_reset(platform::layer::host, [] { exiting = exit_state{}; });

constexpr int16_t log_width = 62;
constexpr std::string_view asterisks = "**************************************************************";
static_assert(asterisks.size() == log_width);

bool pcb_g_set() {
  return !platform::environment_value("PCB-G").empty();
}

// What would break the log into other lines for every node after this one:
// the end-of-file mark, where the next append begins (over the rest of
// this line), and line ends. A caller's name or message can hold them.
void blank_line_breakers(support::counted_ref line) {
  for (std::size_t i = 0; i < line.size(); ++i)
    if (line[i] == '\x1a' || line[i] == '\r' || line[i] == '\n') line[i] = ' ';
}

}  // namespace

bool event_ran() { return exiting.event_ran; }

void log_entry(std::string_view text) {
  using namespace support;
  counted_str<255> line = text;
  term::expand_macros(line);
  if (board.pcb.flag(sys::printer_flag)) {
    counted_str<255> printed = line;
    printed += "\r\n";
    term::print_text(printed);
  }
  std::string_view path = board.dat.caller_log_path.view();
  if (path.empty()) return;
  counted_str<255> entry = pad_to(line, log_width);
  blank_line_breakers(entry);
  text_file log;
  text_assign(log, path);
  // A log the door cannot open costs the line, never the call; so does one
  // that cannot take it whole (the append is undone).
  if (text_append(log) != 0) return;
  text_write_line(log, entry);
  text_close(log);
}

void log_event(std::string_view text, bool shown) {
  support::counted_str<128> event = text;
  if (shown) {
    support::counted_str<255> line = "$WHITE$";
    line += event;
    term::out_line_mac(line);
  }
  support::counted_str<255> entry = "      ";
  entry += event;
  log_entry(entry);
}

void log_off_lines(int16_t minutes) {
  using namespace support;
  term::out_newline();
  support::params.p5w = static_cast<uint16_t>(minutes);
  log_event("Minutes Used: $5W$", true);
  term::out_newline();
  term::out_text(term::color_code(term::default_color));
  std::string_view how = logoff_is_goodbye(run.run_mode) ? "Automatically" : "Abnormally";
  counted_str<255> line = "@SYSDATE@ (@SYSTIME@) ";
  if (board.dat.networked) line += "($NODE$)";
  line += " $NAME$ Off ";
  line += how;
  log_entry(line);
  log_entry(asterisks);
}

void log_caller_off() {
  using namespace support;
  // The host does its own logoff processing when PCB-G is set.
  if (pcb_g_set()) return;
  auto& pcb = board.pcb;
  auto& user = board.user;
  std::string_view command = term::command_line();
  bool goodbye = (!command.empty() && command[0] == 'Q') || logoff_is_goodbye(run.run_mode);

  counted_str<8> today = today_yymmdd();
  if (user.text(usr::last_date_on) != today.view()) {
    user.set_text(usr::last_date_on, today);
    user.set_word(usr::minutes_used_today, 0);
  }
  user.set_text(usr::last_time_on, pcb.text(sys::logon_time));

  int now = mins_since_midnight();
  int logon = pcb.word(sys::logon_minute);
  int used = now - logon + 1;
  int today_part = used;
  if (now < logon) {
    // Across midnight: only the minutes since midnight count for the new day.
    used += 1440;
    today_part = now + 1;
  }
  user.set_word(usr::minutes_used_today,
                static_cast<uint16_t>(user.word(usr::minutes_used_today) + today_part -
                                      pcb.signed_word(sys::credit_minutes)));

  term::line_count().set_goodbye_non_stop();
  if (goodbye)
    pcb.set_text(sys::connect_text, pcb.text(sys::baud_text));
  else
    hooks().show_logoff_screen(board.dat.logoff_display.view());
  log_off_lines(static_cast<int16_t>(used));

  // EVENT.SYS and ENDPCB are how a PCBoard host hears of its event and of
  // the sysop's exit; a board that handed over a drop file has neither, and
  // its files are its own.
  const bool pcboard_host = !caller_from_drop_file();
  if (pcboard_host && check_event(0)) {
    log_event("Scheduled Event ran at @SYSTIME@", false);
    log_entry(asterisks);
    move_file(join_path(run.system_dir, "EVENT.SYS"), join_path(run.system_dir, "EVENT.BAT"));
    exiting.event_ran = true;
  }
  run.logoff_state = support::logoff_state::logged_off;

  if (pcboard_host && pcb.ch(sys::sysop_flag) == 'X') {
    make_empty_file(run.system_dir + "\\ENDPCB");
  }
  if (board.dat.auto_exit && pcb.ch(sys::sysop_flag) == ' ') pcb.set_ch(sys::sysop_flag, 'X');
}

[[noreturn]] void close_door() {
  using namespace support;
  if (!run.local_run && run.logoff_requested) {
    log_caller_off();
    serial::drop_carrier();
    if (exiting.event_ran || board.dat.off_hook_after_logoff) serial::modem_off_hook();
  }
  save_user();
  if (run.local_run) {
    hooks().close_status_line();
  } else if (caller_from_drop_file()) {
    // The drop file is the host's, and read-only: nothing is handed back.
  } else if (run.logoff_requested) {
    clear_pcboard_sys();
  } else {
    write_pcboard_sys();
  }
  serial::com_close();
  if (run.capture_on) close_capture();
  platform::exit_program(0);
}

}  // namespace host
