// Any bytes through the local screen's ANSI interpreter (term::ansi_write)
// onto the virtual PC text screen, whole and cut into pieces at any points.
// What must hold: it ends; the cursor stays inside the caller's window and
// the hardware cursor on the screen after every piece; the pieces leave the
// same cells, cursor, attribute and interpreter state as the whole text (an
// escape sequence cut between two writes goes on in the next); and on a
// screen of 25 rows, where the window is the same either way, text written
// through the BIOS ends in the same cells as text written directly.
//
// The first byte picks the screen (its rows, colour or monochrome) and the
// way text reaches it (directly, or through the BIOS as under /BIO); the
// second seeds the cut points; the rest is the text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "platform/doubles/test_machine.h"
#include "platform/state_reset.h"
#include "platform/text_screen.h"
#include "term/local_screen.h"

namespace {

struct screen_setup {
  int rows;
  bool monochrome;
  bool bios;
};

struct snapshot {
  std::vector<platform::screen_cell> cells;
  int x, y;
  uint8_t attribute;
  uint32_t bells;
  int hw_row, hw_column;
  bool hw_shown;
  term::screen_state interpreter;

  bool same_screen(const snapshot& o) const {
    return cells == o.cells && x == o.x && y == o.y && attribute == o.attribute && bells == o.bells &&
           hw_row == o.hw_row && hw_column == o.hw_column && hw_shown == o.hw_shown;
  }
};

bool same_interpreter(const term::screen_state& a, const term::screen_state& b) {
  return a.bottom_row == b.bottom_row && a.direct_video == b.direct_video && a.ansi_fg == b.ansi_fg &&
         a.ansi_bg == b.ansi_bg && std::memcmp(a.ansi_params, b.ansi_params, sizeof a.ansi_params) == 0 &&
         a.ansi_count == b.ansi_count && a.ansi_number == b.ansi_number && a.ansi_digits == b.ansi_digits &&
         a.in_escape == b.in_escape && a.skip_after_escape == b.skip_after_escape && a.saved_x == b.saved_x &&
         a.saved_y == b.saved_y && a.cursor_moved == b.cursor_moved;
}

snapshot take() {
  const platform::text_screen& s = platform::pc_screen();
  snapshot shot;
  for (int row = 0; row < s.rows(); ++row)
    shot.cells.insert(shot.cells.end(), s.row_cells(row), s.row_cells(row) + platform::screen_columns);
  shot.x = s.cursor_x();
  shot.y = s.cursor_y();
  shot.attribute = s.attribute();
  shot.bells = s.bells();
  shot.hw_row = s.hardware_row();
  shot.hw_column = s.hardware_column();
  shot.hw_shown = s.hardware_cursor_shown();
  shot.interpreter = term::local_screen();
  return shot;
}

void check_cursor() {
  const platform::text_screen& s = platform::pc_screen();
  int window_height = s.window_bottom() - s.window_top() + 1;
  int window_width = s.window_right() - s.window_left() + 1;
  FUZZ_CHECK(s.cursor_x() >= 1 && s.cursor_x() <= window_width);
  FUZZ_CHECK(s.cursor_y() >= 1 && s.cursor_y() <= window_height);
  FUZZ_CHECK(s.window_bottom() <= s.rows());
  FUZZ_CHECK(s.hardware_row() >= 0 && s.hardware_row() < s.rows());
  FUZZ_CHECK(s.hardware_column() >= 0 && s.hardware_column() < platform::screen_columns);
}

void start(platform::test_machine& machine, const screen_setup& setup) {
  platform::reset_all_state();
  machine.console.written.clear();
  if (setup.bios)
    machine.env.variables["PCB"] = "/BIO";
  else
    machine.env.variables.erase("PCB");
  platform::pc_screen().reset(setup.rows, setup.monochrome);
  term::screen_init();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static platform::test_machine machine{platform::plain_files()};
  if (size < 2) return 0;
  static constexpr int row_choices[] = {25, 43, 50, 25};
  const screen_setup setup{row_choices[data[0] & 3], (data[0] & 4) != 0, (data[0] & 8) != 0};
  uint32_t cuts = data[1] * 2654435761u + 1;
  std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

  start(machine, setup);
  term::ansi_write(text);
  check_cursor();
  const snapshot whole = take();

  start(machine, setup);
  for (std::size_t at = 0; at < text.size();) {
    cuts = cuts * 1103515245u + 12345u;
    std::size_t piece = (cuts >> 16) % 9;  // empty pieces too
    piece = piece > text.size() - at ? text.size() - at : piece;
    term::ansi_write(text.substr(at, piece));
    check_cursor();
    at += piece;
  }
  const snapshot pieces = take();
  FUZZ_CHECK(pieces.same_screen(whole));
  FUZZ_CHECK(same_interpreter(pieces.interpreter, whole.interpreter));

  if (setup.rows == 25) {
    screen_setup other = setup;
    other.bios = !setup.bios;
    start(machine, other);
    term::ansi_write(text);
    check_cursor();
    FUZZ_CHECK(take().same_screen(whole));
  }
  return 0;
}
