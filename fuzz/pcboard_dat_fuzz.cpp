// Any file as PCBOARD.DAT through host::load_pcboard_dat. What must hold:
// it ends (or ends the door as a fatal error would); no setting that is
// shown to the caller or the sysop, sent to the modem or typed for the
// caller, nor a path of a file the door opens, nor the extension given to
// programs, nor the default colour sent to the console, holds the
// end-of-file mark 1Ah; and the settings go by line number, whatever the
// lengths of the lines before them: the texts of lines 2, 29, 33, 41, 91,
// 94 and 97-106 are those lines as the file has them (their first 254
// characters; empty past the end of the file).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_ending.h"
#include "host/pcboard_dat.h"
#include "platform/doubles/test_machine.h"
#include "platform/state_reset.h"
#include "support/host_data.h"
#include "support/run_state.h"
#include "term/output.h"

namespace {

constexpr char mark = 0x1A;

bool has_mark(std::string_view text) { return text.find(mark) != std::string_view::npos; }

// The file's lines as a DOS text reader sees them: CRs dropped, a line
// feed or an end-of-file mark ends a line; after the data, no lines. A
// line that is only a mark is no line either (null here).
struct file_line {
  bool present;
  std::string text;
};

std::vector<file_line> lines_of(std::string_view bytes) {
  std::vector<file_line> lines;
  std::string current;
  for (char c : bytes) {
    if (c == '\r') continue;
    if (c == '\n') {
      lines.push_back({true, current});
      current.clear();
    } else if (c == mark) {
      lines.push_back({!current.empty(), current});
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) lines.push_back({true, current});
  return lines;
}

// What a setting of this line must hold, as shown: its first 254 characters.
std::string shown_line(const std::vector<file_line>& lines, std::size_t number) {
  if (number > lines.size() || !lines[number - 1].present) return "";
  return lines[number - 1].text.substr(0, 254);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static platform::test_machine machine{platform::plain_files()};
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  machine.drive.write("PCBOARD.DAT", bytes);
  platform::reset_all_state();
  machine.console.written.clear();
  fuzz_ending::install(machine);
  support::run.system_dir = "C:\\";

  try {
    host::load_pcboard_dat();
  } catch (const fuzz_ending::door_ended&) {
    fuzz_ending::clean_up(machine);
    return 0;
  }

  const support::pcboard_dat& dat = support::board.dat;
  for (std::string_view shown : {dat.sysop_name.view(), dat.logoff_display.view(), dat.off_hook_command.view(),
                                 dat.node_text.view(), dat.board_name.view(), dat.event_time.view(),
                                 dat.compressed_ext.view(), dat.users_path.view(), dat.caller_log_path.view(),
                                 dat.file_security_list.view(), dat.node_file.view()})
    FUZZ_CHECK(!has_mark(shown));
  for (const support::saved_text& key : dat.function_keys) FUZZ_CHECK(!has_mark(key.view()));
  FUZZ_CHECK(!has_mark(term::colors().color_table[0].view()));
  FUZZ_CHECK(!has_mark(machine.console.written));

  // Lines past every line the door looks at have no bearing on it: only
  // where a line begins and ends matters, however long it is.
  std::vector<file_line> lines = lines_of(bytes);
  FUZZ_CHECK(dat.sysop_name.view() == shown_line(lines, 2));
  FUZZ_CHECK(dat.board_name.view() == shown_line(lines, 94));
  FUZZ_CHECK(dat.users_path.view() == shown_line(lines, 29));
  FUZZ_CHECK(dat.file_security_list.view() == shown_line(lines, 33));
  FUZZ_CHECK(dat.node_file.view() == shown_line(lines, 41));
  for (std::size_t key = 0; key < 10; ++key) FUZZ_CHECK(dat.function_keys[key].view() == shown_line(lines, 97 + key));
  FUZZ_CHECK(dat.node_text.view() == shown_line(lines, 91));
  return 0;
}
