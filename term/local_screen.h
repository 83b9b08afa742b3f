// The sysop's local screen: an ANSI interpreter in front of the console
// output, the caller's window above the two status rows, and the local
// keyboard.
#pragma once

#include <cstdint>
#include <string_view>

namespace term {

struct screen_state {
  uint8_t bottom_row = 23;  // last row of the caller's window: screen rows - 2
  bool direct_video = true;
  uint8_t ansi_fg = 7;
  uint8_t ansi_bg = 0;
  uint8_t ansi_params[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  uint16_t ansi_count = 0;
  uint8_t ansi_number = 0;
  bool ansi_digits = false;
  bool in_escape = false;
  // ESC ended the last write: the character after it, which is skipped
  // unseen, comes first in the next one.
  bool skip_after_escape = false;
  uint8_t saved_x = 1;
  uint8_t saved_y = 1;
  bool cursor_moved = false;
  // The attribute save_attr kept, for restore_attr and the @XFF code.
  uint8_t remembered_attr = 0;
};
// Read here; changed only by the routines of this header.
const screen_state& local_screen();
// Forgets that an escape sequence positioned the cursor (a new listing or
// line input starts counting its lines afresh).
void forget_cursor_moved();

void screen_init();
// The console output's write routine: every byte to the platform console
// (plain copies them), plain text to the screen at the cursor, escape
// sequences carried out. False when the platform console failed the write.
bool ansi_write(std::string_view text);
void full_window();
void set_window_rows(uint8_t rows);
void goto_xy(int x, int y);
uint8_t where_x();
uint8_t where_y();
void clear_screen();
void clear_eol();
void hw_cursor_to(int x, int y);
void status_cursor();
void color_white_on_black();
void color_black_on_gray();
void color_blink_black_on_gray();
uint8_t text_attribute();
void set_text_attribute(uint8_t attribute);
void save_attr();
void restore_attr();
bool key_pressed();
uint8_t read_key();

}  // namespace term
