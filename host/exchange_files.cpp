// The names of the small exchange files, and the command line a program run
// from the door may leave in $DOOR.CMD.
#include "host/exchange_files.h"

#include "host/pcboard_dat.h"
#include "platform/services.h"
#include "platform/state_reset.h"
#include "support/dos_file.h"
#include "support/host_data.h"
#include "support/run_state.h"
#include "support/strings.h"
#include "term/input.h"

namespace host {

namespace {

door_names names;

[[maybe_unused]] const bool registered =
    platform::register_reset(platform::layer::host, [] { names = door_names{}; });

}  // namespace

const door_names& door_file_names() { return names; }

void load_door_names() {
  using support::board;
  names.scratch_name = support::word_to_text(board.user.byte(support::usr::file_name_number));
  names.scratch_name += board.dat.compressed_ext;
  names.door_result_path = support::join_path("", "$DOOR.RES");
  names.mail_name = names.scratch_name;

  std::string capture = platform::environment_value("CAPFILE");
  if (capture.empty()) {
    capture = "DEBUG";
    if (board.dat.networked) capture += board.dat.node_text.view();
    capture += ".OUT";
  }
  names.capture_name = capture;
}

void read_door_cmd() {
  term::clear_command_line();
  const std::string path = support::join_path(support::run.system_dir, "$DOOR.CMD");
  if (!support::file_exists(path)) return;
  open_line_file(path);
  if (line_file_open()) {
    term::set_command_line(read_line_field(254));
    close_line_file();
  }
  // Gone even when it could not be read, so an old command is never taken
  // for the next program's.
  support::file_delete(path);
}

}  // namespace host
