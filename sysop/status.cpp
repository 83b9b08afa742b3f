// The status rows and the sysop keys.
//
// Everything here is written for the sysop alone: straight to the local
// console, never through the output channel (the caller must not see it and
// no macro may touch it). The rows are drawn in the full window, below the
// caller's window, and the caller's window and cursor are put back after.
#include "sysop/status.h"

#include <pthread.h>

#include <cstdint>
#include <string>

#include "host/errors.h"
#include "host/time_limits.h"
#include "macros/macros.h"
#include "platform/state_reset.h"
#include "serial/carrier.h"
#include "support/dos_file.h"
#include "support/host_data.h"
#include "support/macro_params.h"
#include "support/memory.h"
#include "support/run_state.h"
#include "support/strings.h"
#include "sysop/chat.h"
#include "sysop/shell.h"
#include "term/input.h"
#include "term/local_screen.h"
#include "term/output.h"

namespace sysop {

namespace {

struct status_state {
  status_mode last_status_mode = status_mode::normal;
  uint16_t areas_first = 0;
  support::counted_str<76> areas_ruler{
      "      M.........1.........2.........3.........4.........5.........6........."};
};
status_state status;

[[maybe_unused]] const bool registered =
    platform::register_reset(platform::layer::sysop, [] { status = status_state{}; });

using support::board;
using support::counted_str;
using support::run;
namespace sys = support::sys;
namespace usr = support::usr;

constexpr std::string_view kit_version = "3.4";
constexpr int last_column = 80;
constexpr std::size_t function_key_limit = 128;

// A status row never writes its last column: the PC wraps there, and on
// the bottom row of the screen that would scroll the whole screen up.
void put(std::string_view text) {
  int room = last_column - term::where_x();
  if (room <= 0) return;
  if (text.size() > static_cast<std::size_t>(room)) text = text.substr(0, static_cast<std::size_t>(room));
  support::console_write(text);
}

// Texts from the host's records go through the ANSI interpreter of the
// console, so a control byte in a name or comment (an escape, a line feed
// on the bottom row) would act instead of being shown: it shows as a blank.
void put_field(std::string_view text) {
  std::string shown(text);
  for (char& c : shown)
    if (static_cast<uint8_t>(c) < 32) c = ' ';
  put(shown);
}

void line_end() { support::console_write("\r\n"); }

void put_number(int32_t value) { put(support::long_to_text(value)); }

void node_prefix() {
  if (board.dat.networked) {
    term::color_white_on_black();
    put_field(board.dat.node_text.view());
    put(" ");
    term::color_black_on_gray();
  } else {
    put(" ");
  }
}

bool on(support::field flag) { return board.pcb.ch(flag) == '-'; }

void draw_normal() {
  const auto& user = board.user;
  node_prefix();
  put("(");
  put_field(run.caller_speed);
  if (on(sys::e_flag)) put("E");
  put(") ");
  put_field(run.caller_full_name);
  put(" - ");
  put_field(user.text(usr::city));
  pad_column(static_cast<uint8_t>(67 - run.program_name.size()));
  put_field(run.program_name);
  put(" ");
  put_field(board.pcb.text(sys::logon_time));
  term::color_blink_black_on_gray();
  put_field(board.pcb.text(sys::sysop_flag));
  term::color_black_on_gray();
  put(support::now_hhmm());
  put(" ");
  line_end();

  if (run.caller_security > 0) {
    put(" (");
    put_field(support::yymmdd_to_mmddyy(user.text(usr::last_date_on)));
    put(")  #On=");
    put_number(user.signed_word(usr::times_on));
    put("  Sec");
    put_number(run.caller_conference);
    put("=");
    put_number(run.caller_security);
    put("  Up=");
    put_number(user.signed_word(usr::uploads));
    put("/");
    put(support::mbf_kbytes(user.at(usr::total_uploaded)));
    put("  Dn=");
    put_number(user.signed_word(usr::downloads));
    put("/");
    put(support::mbf_kbytes(user.at(usr::total_downloaded)));
  }
  put("  (");
  if (on(sys::printer_flag)) put("P");
  if (on(sys::page_bell_flag)) put("B");
  if (on(sys::caller_alarm_flag)) put("A");
  put(")");
  if (term::output().printer_echo) put("P");
  if (run.capture_on) put("F");
  pad_column(66);
  char time_class = host::current_time_class();
  put_field(std::string_view(&time_class, 1));
  put(" (Home)=Help ");
}

void draw_key_help() {
  put("  Alt-  N=Next  X=Exit  F=File-Out  I=File-In  P=Prt-On   \x18\x19=+/-5min  v");
  put(kit_version);
  pad_column(79);
  line_end();
  put("  F2=Lkout F3=Print F4=Page F5=DOS           F7=Alarm F8=Dump F9=Disp F10=Chat ");
}

void draw_user_info() {
  const auto& user = board.user;
  node_prefix();
  put(" ");
  put_field(user.text(usr::data_phone));
  put(" /  ");
  put_field(user.text(usr::home_phone));
  put("  E/D: ");
  put_field(user.text(usr::expiration_date));
  put("  P/W: ");
  // The length of the password is as secret as its letters.
  put(std::string(usr::password.width, '*'));
  pad_column(79);
  line_end();
  put("  C1: ");
  put_field(user.text(usr::comment1));
  put("   C2: ");
  put_field(user.text(usr::comment2));
  pad_column(79);
}

// Bit 7 of byte 119 + 5 x n of the membership table, as $IFMEMBER- reads it.
// The door never loads the table, so without one the row shows no areas.
bool is_member(uint32_t conference) {
  if (conference > board.dat.highest_conf) return false;
  std::size_t byte = 119 + 5 * std::size_t{conference};
  const auto& table = support::params.membership_table;
  return byte < sizeof table && (table[byte] & 0x80) != 0;
}

void draw_areas() {
  uint16_t highest = board.dat.highest_conf;
  if (status.last_status_mode == status_mode::areas && status.areas_first + 70 < highest)
    status.areas_first = static_cast<uint16_t>(status.areas_first + 70);
  else
    status.areas_first = 0;

  counted_str<76>& ruler = status.areas_ruler;
  ruler[5] = ' ';
  for (uint32_t i = 0; i < 70; ++i) {
    uint32_t k = status.areas_first + i;
    char& mark = ruler[6 + i];
    if (k == 0) {
      mark = 'M';
    } else if (k > highest) {
      mark = ' ';
    } else if (k % 10 == 0) {
      mark = static_cast<char>('0' + k / 10 % 10);
      uint32_t hundreds = k / 100 % 10;
      if (hundreds > 0) ruler[5 + i] = static_cast<char>('0' + hundreds);
    } else {
      mark = '.';
    }
  }
  node_prefix();
  put(ruler);
  pad_column(79);
  line_end();

  std::string row = " Areas: ";
  for (uint32_t i = 0; i < 70; ++i)
    row.push_back(is_member(status.areas_first + i) ? static_cast<char>('0' + i % 10) : ' ');
  put(row);
  pad_column(79);
}

void toggle(support::field flag) { board.pcb.set_text(flag, on(flag) ? " 0" : "-1"); }

// The sysop-flag holds one letter: the same key again clears it.
void toggle_letter(char letter) {
  board.pcb.set_ch(sys::sysop_flag, board.pcb.ch(sys::sysop_flag) == letter ? ' ' : letter);
}

// Bytes of stack below the current frame: what the stack position told a
// DOS program (the stack grows down towards its segment's start). 0 where
// the host does not tell.
uint32_t stack_bytes_left() {
#if defined(__linux__)
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
  void* low = nullptr;
  std::size_t size = 0;
  int got = pthread_attr_getstack(&attributes, &low, &size);
  pthread_attr_destroy(&attributes);
  if (got != 0) return 0;
  auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  auto bottom = reinterpret_cast<uintptr_t>(low);
  if (here < bottom || here - bottom > size) return 0;
  return static_cast<uint32_t>(here - bottom);
#else
  return 0;
#endif
}

}  // namespace

status_mode last_status_mode() { return status.last_status_mode; }

void pad_column(uint8_t column) {
  uint8_t x = term::where_x();
  if (column < x) {
    term::goto_xy(column, term::where_y());
    return;
  }
  if (column > x) put(std::string(column - x, ' '));
}

void draw_status_line(status_mode mode) {
  term::save_attr();
  serial::check_carrier();

  uint8_t bottom = term::local_screen().bottom_row;
  uint8_t x = term::where_x();
  uint8_t y = term::where_y();
  if (y > bottom) y = bottom;

  term::full_window();
  term::goto_xy(1, bottom + 1);
  term::color_black_on_gray();

  if (!on(sys::display_flag)) {
    // The local display is off: a blank screen, and no cursor on it.
    term::color_white_on_black();
    term::clear_screen();
    term::status_cursor();
    x = y = 1;
  } else {
    switch (mode) {
      case status_mode::key_help: draw_key_help(); break;
      case status_mode::areas: draw_areas(); break;
      case status_mode::user_info: draw_user_info(); break;
      case status_mode::normal: draw_normal(); break;
    }
  }

  term::set_window_rows(bottom);
  term::goto_xy(x, y);
  status.last_status_mode = mode;
  term::restore_attr();
}

void open_status_line() {
  uint8_t bottom = term::local_screen().bottom_row;
  if (term::where_y() > bottom) support::console_write("\r\n\r\n");
  term::set_window_rows(bottom);
  term::goto_xy(1, bottom);
  draw_status_line(status_mode::normal);
}

void close_status_line() {
  uint8_t bottom = term::local_screen().bottom_row;
  term::full_window();
  term::goto_xy(1, bottom + 2);
  term::clear_eol();
  term::goto_xy(1, bottom + 1);
  term::clear_eol();
  term::goto_xy(1, bottom);
}

counted_str<80> memory_line() {
  // No overlay loader: buffer size, retry size, trap and load counts are 0.
  std::string line = "[A" + std::to_string(support::largest_free_block()) + "/B0/R0/T0/L0]" +
                     std::to_string(stack_bytes_left()) + "/" +
                     std::to_string(support::largest_free_heap_block());
  return counted_str<80>(line);
}

void sysop_key(uint8_t scan_code) {
  host::count_input_error(0);
  status_mode view = status_mode::normal;

  switch (scan_code) {
    case scan::f2: lock_out(); break;
    case scan::f3: toggle(sys::printer_flag); break;
    case scan::f4: toggle(sys::page_bell_flag); break;
    case scan::f5: sysop_shell(); break;
    case scan::f7: toggle(sys::caller_alarm_flag); break;
    case scan::f8: auto_disconnect(); break;
    case scan::f9: toggle(sys::display_flag); break;
    case scan::f10:
      sysop_chat();
      term::request_redisplay();
      break;
    case scan::up: host::credit_time(300); break;
    case scan::down:
      host::credit_time(board.pcb.signed_word(sys::minutes_left_field) >= 5 ? -300 : -60);
      break;
    case scan::alt_b:
      support::console_write(memory_line());
      line_end();
      break;
    case scan::alt_f:
      if (run.capture_on)
        host::close_capture();
      else
        host::open_capture();
      break;
    case scan::alt_i: input_from_file(); break;
    case scan::alt_m:
      node_status_list();
      term::request_redisplay();
      break;
    case scan::alt_n: toggle_letter('N'); break;
    case scan::alt_p:
      // The printer cannot print the caller's escapes: once it echoes, the
      // caller goes on without ANSI (and switching it off does not bring
      // them back).
      if (term::toggle_printer_echo()) {
        run.graphics_on = false;
        board.pcb.set_ch(sys::graphics_mode, 'N');
      }
      break;
    case scan::alt_x: toggle_letter('X'); break;
    case scan::home: view = status_mode::key_help; break;
    case scan::page_up: view = status_mode::areas; break;
    case scan::page_down: view = status_mode::user_info; break;
    default:
      if (scan_code >= scan::shift_f1 && scan_code <= scan::shift_f10) {
        // The key's text is taken as if the sysop had typed it, Enter and all.
        counted_str<255> typed = board.dat.function_keys[scan_code - scan::shift_f1].view();
        typed += "\r";
        typed.truncate(function_key_limit);
        term::type_ahead(typed);
      }
      break;
  }
  draw_status_line(view);
}

}  // namespace sysop
