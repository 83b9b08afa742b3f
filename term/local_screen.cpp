// The local screen: an ANSI interpreter in front of the PC's text screen.
//
// The door's text for the caller carries ANSI escapes that the PC screen
// does not understand; every write to the console output is split here into
// plain text, which goes into the screen's cells at the cursor, and escape
// sequences, which move the cursor, clear or change the colour. The bytes
// themselves also go to the platform console, so that a plain console shows
// them as written.
#include "term/local_screen.h"

#include <string>

#include "platform/services.h"
#include "platform/state_reset.h"
#include "platform/text_screen.h"
#include "support/dos_file.h"
#include "term/output.h"

namespace term {

namespace {

screen_state screen;

constexpr char escape = '\x1b';
constexpr uint8_t ega_inactive = 0x08;  // bit 3 of the BIOS byte at 0040:0087

// ANSI colour number to PC attribute colour.
constexpr uint8_t ansi_to_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

platform::text_screen& video() { return platform::pc_screen(); }

void to_screen(std::string_view text) {
  if (text.empty()) return;
  video().write(text, screen.direct_video ? platform::video_write::direct : platform::video_write::bios);
}

void select_graphic_rendition() {
  // A sequence without a number stores no parameter: nothing to select, and
  // the attribute stays as it is, however it was set.
  if (screen.ansi_count == 0) return;
  uint8_t attribute = video().attribute();
  bool bold = (attribute & 0x08) != 0;
  bool blink = (attribute & 0x80) != 0;
  for (int i = 0; i < screen.ansi_count; ++i) {
    uint8_t v = screen.ansi_params[i];
    if (v == 0) {
      screen.ansi_fg = 7;
      screen.ansi_bg = 0;
      bold = blink = false;
    } else if (v == 1) {
      bold = true;
    } else if (v == 5) {
      blink = true;
    } else if (v >= 30 && v <= 37) {
      screen.ansi_fg = ansi_to_pc[v - 30];
    } else if (v >= 40 && v <= 47) {
      screen.ansi_bg = ansi_to_pc[v - 40];
    }
  }
  attribute = static_cast<uint8_t>(screen.ansi_fg + 16 * screen.ansi_bg);
  // A monochrome adapter shows a background only as reverse video, with
  // the foreground dark.
  if (screen.ansi_bg != 0 && video().video_mode() == platform::mono_text_mode) attribute &= 0xF0;
  if (bold) attribute |= 0x08;
  if (blink) attribute |= 0x80;
  video().set_attribute(attribute);
}

void move_by_escape(int x, int y) {
  goto_xy(x, y);
  screen.cursor_moved = true;
}

void carry_out(char command) {
  int p1 = screen.ansi_params[0];
  int p2 = screen.ansi_params[1];
  switch (command) {
    case 'A': move_by_escape(where_x(), where_y() - p1); break;
    case 'B': move_by_escape(where_x(), where_y() + p1); break;
    case 'C': move_by_escape(where_x() + p1, where_y()); break;
    case 'D': move_by_escape(where_x() - p1, where_y()); break;
    case 'H':
    case 'f': move_by_escape(p2, p1); break;
    case 'J': clear_screen(); break;
    case 'K': clear_eol(); break;
    case 'm': select_graphic_rendition(); break;
    case 's':
      screen.saved_x = where_x();
      screen.saved_y = where_y();
      break;
    case 'u': move_by_escape(screen.saved_x, screen.saved_y); break;
    default: break;
  }
}

void begin_sequence() {
  for (uint8_t& p : screen.ansi_params) p = 1;
  screen.ansi_count = 0;
  screen.ansi_number = 0;
  screen.ansi_digits = false;
  screen.in_escape = true;
  screen.skip_after_escape = true;
}

void parse(char c) {
  if (c >= '0' && c <= '9') {
    screen.ansi_number = static_cast<uint8_t>(screen.ansi_number * 10 + (c - '0'));
    screen.ansi_digits = true;
  } else if (c == ';') {
    if (screen.ansi_count < 10) {
      ++screen.ansi_count;
      if (screen.ansi_digits) {
        screen.ansi_params[screen.ansi_count - 1] = screen.ansi_number;
        screen.ansi_digits = false;
      }
      screen.ansi_number = 0;
    }
  } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
    if (screen.ansi_count < 10 && screen.ansi_digits) {
      ++screen.ansi_count;
      screen.ansi_params[screen.ansi_count - 1] = screen.ansi_number;
    }
    screen.in_escape = false;
    carry_out(c);
  }
}

// The console output's device: what is pending goes through ansi_write.
uint16_t console_device_write(support::text_file& file) {
  if (file.buffer_pos) {
    if (!ansi_write(std::string_view(file.buffer, file.buffer_pos))) file.write_failed = true;
  }
  file.buffer_pos = file.buffer_end = 0;
  return 0;
}

uint16_t console_device_open(support::text_file& file);

void route_console(support::text_file& file) {
  file.open_op = console_device_open;
  file.inout_op = console_device_write;
  file.flush_op = console_device_write;
  file.close_op = console_device_write;
  file.buffer_pos = file.buffer_end = 0;
}

uint16_t console_device_open(support::text_file& file) {
  route_console(file);
  return 0;
}

}  // namespace

namespace {

// The state back and the PC screen blanked (its size and mode kept).
void reset_screen() {
  screen = screen_state{};
  video().reset(video().rows(), video().monochrome());
}

[[maybe_unused]] const bool registered = platform::register_reset(platform::layer::term, reset_screen);

}  // namespace

const screen_state& local_screen() { return screen; }

void forget_cursor_moved() { screen.cursor_moved = false; }

void screen_init() {
  if (platform::environment_value("PCB").find("/BIO") != std::string::npos ||
      !platform::environment_value("OVCRT").empty())
    screen.direct_video = false;
  uint8_t attribute = video().attribute();
  screen.ansi_fg = attribute & 0x07;
  screen.ansi_bg = (attribute >> 4) & 0x07;
  // The rows are asked only where the screen is written directly: written
  // through the BIOS (under a multitasker, say) it is taken as 25 rows.
  if (screen.direct_video && (video().bios_video_info() & ega_inactive) == 0) {
    uint8_t rows_minus_one = 0;
    if (video().bios_font_info(rows_minus_one)) screen.bottom_row = static_cast<uint8_t>(rows_minus_one - 1);
  }
  full_window();
  route_console(support::console_text());
}

bool ansi_write(std::string_view s) {
  if (s.empty()) return true;
  std::size_t i = 0;
  while (i < s.size()) {
    if (!screen.in_escape) {
      std::size_t p = s.find(escape, i);
      if (p == std::string_view::npos) {
        to_screen(s.substr(i));
        break;
      }
      to_screen(s.substr(i, p - i));
      begin_sequence();
      i = p + 1;
    }
    if (screen.skip_after_escape) {
      if (i >= s.size()) break;
      screen.skip_after_escape = false;
      ++i;
    }
    while (screen.in_escape && i < s.size()) parse(s[i++]);
  }
  // The console learns of the bytes once the cells hold them, so that a
  // drawing console that draws now shows them.
  platform::console* c = platform::active().screen_out;
  return !c || c->write(s);
}

void full_window() { video().set_window(1, 1, platform::screen_columns, screen.bottom_row + 2); }

void set_window_rows(uint8_t rows) { video().set_window(1, 1, platform::screen_columns, rows); }

void goto_xy(int x, int y) {
  if (x < 1) x = 1;
  if (y < 1) y = 1;
  video().go_to(x, y);
}

// The cursor can stand outside a narrowed window; its place is still
// counted from the window's corner.
uint8_t where_x() {
  int x = video().cursor_x();
  return static_cast<uint8_t>(x < 0 ? 0 : x > 255 ? 255 : x);
}

uint8_t where_y() {
  int y = video().cursor_y();
  return static_cast<uint8_t>(y < 0 ? 0 : y > 255 ? 255 : y);
}

void clear_screen() { video().clear_window(); }
void clear_eol() { video().clear_to_end_of_line(); }

void hw_cursor_to(int x, int y) { video().set_hardware_cursor(y - 1, x - 1); }
void status_cursor() { hw_cursor_to(1, screen.bottom_row + 3); }

void color_white_on_black() { video().set_attribute(0x0F); }
void color_black_on_gray() { video().set_attribute(0x70); }
void color_blink_black_on_gray() { video().set_attribute(0xF0); }

uint8_t text_attribute() { return video().attribute(); }
void set_text_attribute(uint8_t attribute) { video().set_attribute(attribute); }

void save_attr() { screen.remembered_attr = video().attribute(); }
void restore_attr() { video().set_attribute(screen.remembered_attr); }

bool key_pressed() {
  platform::keyboard* k = platform::active().keys;
  return k && k->key_pressed();
}

uint8_t read_key() {
  platform::keyboard* k = platform::active().keys;
  return k ? k->read_key() : 0;
}

}  // namespace term
