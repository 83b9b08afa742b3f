// Stand-in for the local screen until the virtual text screen lands: bytes
// go to the platform console as written, and the cursor is followed well
// enough for line input (column) and the More prompt (row). Escape
// sequences are passed on but not interpreted.
#include "platform/services.h"
#include "support/dos_file.h"
#include "term/local_screen.h"
#include "term/output.h"

namespace term {

screen_state screen;

namespace {

struct stand_in_screen {
  int x = 1;
  int y = 1;
  int window_rows = 23;
  uint8_t attribute = 0x07;
  bool in_escape = false;
};
stand_in_screen stand_in;

// Serves as both the write and the flush routine of the console text file. Resetting buffer_pos to
// 0 marks the buffer as drained, as otherwise the same bytes would go out again next time.
uint16_t console_ops_stand_in(support::text_file& file) {
  ansi_write(std::string_view(file.buffer, file.buffer_pos));
  file.buffer_pos = 0;
  return 0;
}

}  // namespace

void reset_screen() {
  screen = screen_state{};
  stand_in = stand_in_screen{};
}

void screen_init() {
  support::text_file& console = support::console_text();
  console.inout_op = console_ops_stand_in;
  console.flush_op = console_ops_stand_in;
  full_window();
}

// The console gets the whole text first, and the loop then only follows the cursor. in_escape
// outlives the call, so a sequence split over two writes is still skipped.
void ansi_write(std::string_view text) {
  if (platform::console* c = platform::active().screen_out) c->write(text);
  for (char ch : text) {
    if (stand_in.in_escape) {
      // The first letter ends a sequence: in ESC [0;1;33m the bracket, digits and semicolons are
      // passed over and the m closes it.
      if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z')) stand_in.in_escape = false;
      continue;
    }
    switch (ch) {
      case '\x1b': stand_in.in_escape = true; break;
      case '\r': stand_in.x = 1; break;
      case '\n':
        if (stand_in.y < stand_in.window_rows) ++stand_in.y;
        break;
      case '\b':
        if (stand_in.x > 1) --stand_in.x;
        break;
      case '\a': break;
      default:
        // A character in column 80 wraps at once: x becomes 81, then 1, one row down unless the
        // cursor is on the window's last row.
        if (++stand_in.x > 80) {
          stand_in.x = 1;
          if (stand_in.y < stand_in.window_rows) ++stand_in.y;
        }
    }
  }
}

// With bottom_row at 23 this gives 25 rows, the status rows included.
void full_window() { stand_in.window_rows = screen.bottom_row + 2; }
void set_window_rows(uint8_t rows) { stand_in.window_rows = rows; }
// Values below 1 are raised to 1, but a column above 80 or a row below the window leaves the
// cursor where it was.
void goto_xy(int x, int y) {
  if (x < 1) x = 1;
  if (y < 1) y = 1;
  if (x > 80 || y > stand_in.window_rows) return;
  stand_in.x = x;
  stand_in.y = y;
}
uint8_t where_x() { return static_cast<uint8_t>(stand_in.x); }
uint8_t where_y() { return static_cast<uint8_t>(stand_in.y); }
void clear_screen() { stand_in.x = stand_in.y = 1; }
void clear_eol() {}
void hw_cursor_to(int, int) {}
void status_cursor() {}
void color_white_on_black() { stand_in.attribute = 0x0F; }
void color_black_on_gray() { stand_in.attribute = 0x70; }
void color_blink_black_on_gray() { stand_in.attribute = 0xF0; }
uint8_t text_attribute() { return stand_in.attribute; }
void set_text_attribute(uint8_t attribute) { stand_in.attribute = attribute; }
void save_attr() { out.remembered_attr = stand_in.attribute; }
void restore_attr() { stand_in.attribute = out.remembered_attr; }

bool key_pressed() {
  platform::keyboard* k = platform::active().keys;
  return k && k->key_pressed();
}

// Without a keyboard the answer is 0, which poll_local_keyboard would take for the prefix of a
// sysop key, so key_pressed is asked first.
uint8_t read_key() {
  platform::keyboard* k = platform::active().keys;
  return k ? k->read_key() : 0;
}

}  // namespace term
