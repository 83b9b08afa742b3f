// The status rows (cell by cell on the PC screen) and the sysop keys.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/memory.h"
#include "sysop_fixture.h"
#include "tests/term/term_state_access.h"

namespace sysop_test {
namespace {

using support::board;
using support::run;
namespace sys = support::sys;
namespace usr = support::usr;

// Draws the rows on the emulated PC screen and compares text and attributes there. Tests that need
// known values call a_caller() first and then change the field they are about.
class status_test : public sysop_fixture {
 protected:
  // A caller with every field the rows show.
  void a_caller() {
    run.caller_speed = "9600";
    // Shows as the E behind the speed: (9600E).
    board.pcb.set_flag(sys::e_flag, true);
    board.pcb.set_text(sys::logon_time, "11:45");
    board.pcb.set_ch(sys::sysop_flag, ' ');
    // Row 25 lists the flags that are on in brackets: with the printer off and the bell on it
    // reads (BA), and with the printer on as well (PBA).
    board.pcb.set_flag(sys::printer_flag, false);
    board.pcb.set_flag(sys::page_bell_flag, true);
    auto& user = board.user;
    user.set_text(usr::city, "ANYTOWN, USA");
    // Stored as year, month, day; row 25 turns it round to 05-20-92. The expiration date below is
    // shown as stored.
    user.set_text(usr::last_date_on, "920520");
    user.set_word(usr::times_on, 42);
    user.set_word(usr::uploads, 7);
    user.set_word(usr::downloads, 15);
    // 1 048 576 and 1 572 864 bytes as the host's 8-byte reals.
    const uint8_t one_mb[8] = {0, 0, 0, 0, 0, 0, 0x00, 0x95};
    const uint8_t one_and_a_half_mb[8] = {0, 0, 0, 0, 0, 0, 0x40, 0x95};
    // Copied as raw bytes to the fields' offsets. The row divides by 1024: 1 048 576 bytes show as
    // 1024k and 1 572 864 as 1536k.
    std::memcpy(user.bytes + usr::total_uploaded.offset, one_mb, 8);
    std::memcpy(user.bytes + usr::total_downloaded.offset, one_and_a_half_mb, 8);
    user.set_text(usr::data_phone, "313-555-1234");
    user.set_text(usr::home_phone, "313-555-9876");
    user.set_text(usr::expiration_date, "921231");
    // Six letters, while the row shows twelve asterisks, so the mask does not give away the
    // length.
    user.set_text(usr::password, "SECRET");
    user.set_text(usr::comment1, "LIKES CHESS");
    user.set_text(usr::comment2, "SYSOP'S FRIEND");
    // Level and conference appear together as Sec3=110: the conference before the equals sign, the
    // level after it.
    run.caller_security = 110;
    run.caller_conference = 3;
  }

  static void press(uint8_t scan_code) { sysop::sysop_key(scan_code); }
};

// ---- the rows on the screen ----

std::string padded(std::string text, std::size_t width = 80) {
  // Fills a short text with blanks to the full row, so that a comparison also proves the rest of
  // the row empty. A longer text would be cut.
  text.resize(width, ' ');
  return text;
}

// The attributes of a row: `gray` columns from 1 in black on gray, the
// rest untouched (light gray on black), with exceptions.
std::string attributes(int gray, std::vector<std::pair<int, uint8_t>> exceptions = {}) {
  // Columns count from 1 and the string from 0, so the exception {73, 0xF0} changes a[72].
  std::string a(80, '\x07');
  for (int c = 0; c < gray; ++c) a[c] = '\x70';
  for (auto [column, attribute] : exceptions) a[column - 1] = static_cast<char>(attribute);
  return a;
}

TEST_F(status_test, the_normal_view) {
  a_caller();
  sysop::draw_status_line(sysop::status_mode::normal);
  // The program name ends in column 66, the logon time fills 68 to 72, the sysop flag has column
  // 73 and the present time follows directly in 74 to 78.
  EXPECT_EQ(row_text(24), padded(" (9600E) JOHN Q. PUBLIC - ANYTOWN, USA                     Orvanel 11:45 12:34"));
  EXPECT_EQ(row_text(25), padded(" (05-20-92)  #On=42  Sec3=110  Up=7/1024k  Dn=15/1536k  (BA)     0 (Home)=Help"));
  // The last column is never written: the PC would wrap there and scroll.
  EXPECT_EQ(row_attributes(24), attributes(79, {{73, 0xF0}})) << "the sysop flag blinks";
  EXPECT_EQ(row_attributes(25), attributes(79));
}

TEST_F(status_test, a_long_name_and_city_lose_their_end_to_the_program_name) {
  a_caller();
  run.caller_speed = "14400";
  run.caller_full_name = "BARTHOLOMEW Q. VANDERBILT";
  board.user.set_text(usr::city, "SOUTH SAN FRANCISCO, CAL");
  // The flag stands between the two times without a gap, which gives 11:45X12:34.
  board.pcb.set_ch(sys::sysop_flag, 'X');
  sysop::draw_status_line(sysop::status_mode::normal);
  // Name and city run on until column 59 and the program name is put at column 60, so CAL is lost.
  EXPECT_EQ(row_text(24), padded(" (14400E) BARTHOLOMEW Q. VANDERBILT - SOUTH SAN FRANCISCO, Orvanel 11:45X12:34"));

  // A longer program name starts further left.
  run.program_name = "QUILLET LASTCALLER";
  sysop::draw_status_line(sysop::status_mode::normal);
  // The end of the name stays at column 66: 18 letters start at column 49 where the 7 of Orvanel
  // started at 60, and the city is cut after SAN.
  EXPECT_EQ(row_text(24).substr(44, 35), "SAN QUILLET LASTCALLER 11:45X12:34 ");
}

TEST_F(status_test, security_0_shows_only_the_flags_and_the_time_class) {
  a_caller();
  run.caller_security = 0;
  // The printer flag is the P inside the brackets; the echo switched on in the next line is the
  // separate P behind them.
  board.pcb.set_flag(sys::printer_flag, true);
  set_printer_echo(true);
  host::select_time_class('7');
  sysop::draw_status_line(sysop::status_mode::normal);
  // Two blanks and (PBA)P take 8 columns, 57 blanks fill up to 65, and the class lands in column
  // 66, the same place as in the full row although the statistics are missing.
  EXPECT_EQ(row_text(25), padded("  (PBA)P" + std::string(57, ' ') + "7 (Home)=Help"));
  EXPECT_EQ(row_text(25)[65], '7') << "column 66";
}

TEST_F(status_test, a_networked_board_shows_the_node_first_in_white_on_black) {
  a_caller();
  board.dat.networked = true;
  support::savestr(board.dat.node_text, "12");
  sysop::draw_status_line(sysop::status_mode::normal);
  EXPECT_EQ(row_text(24).substr(0, 12), "12 (9600E) J");
  // Two digits and the blank after them are white on black; the gray begins at column 4.
  EXPECT_EQ(row_attributes(24).substr(0, 4), "\x0F\x0F\x0F\x70");
  // The node number also stands in front of the phone numbers; the view's own text moves two
  // columns to the right for it.
  sysop::draw_status_line(sysop::status_mode::user_info);
  EXPECT_EQ(row_text(24).substr(0, 8), "12  313-");
}

TEST_F(status_test, the_key_help_view) {
  // No a_caller() here: this view is fixed text and needs no caller's record.
  sysop::draw_status_line(sysop::status_mode::key_help);
  EXPECT_EQ(row_text(24),
            padded("  Alt-  N=Next  X=Exit  F=File-Out  I=File-In  P=Prt-On   \x18\x19=+/-5min  v3.4"));
  EXPECT_EQ(row_text(25),
            padded("  F2=Lkout F3=Print F4=Page F5=DOS           F7=Alarm F8=Dump F9=Disp F10=Chat"));
  EXPECT_EQ(row_attributes(24), attributes(78));
  EXPECT_EQ(row_attributes(25), attributes(79));
}

TEST_F(status_test, the_user_view_masks_the_whole_password_field) {
  a_caller();
  sysop::draw_status_line(sysop::status_mode::user_info);
  EXPECT_EQ(row_text(24), padded("  313-555-1234  /  313-555-9876   E/D: 921231  P/W: ************"));
  EXPECT_EQ(row_text(25), padded("  C1: LIKES CHESS                      C2: SYSOP'S FRIEND"));
  EXPECT_EQ(row_attributes(24), attributes(78));
  EXPECT_EQ(row_attributes(25), attributes(78));
  EXPECT_EQ(row_text(24).find("SECRET"), std::string::npos);
}

TEST_F(status_test, the_areas_view_pages_through_the_conferences) {
  // The rulers show 70 areas to a page, so areas 0 to 150 need three: 0 to 69, 70 to 139 and 140
  // to 150. The fourth press comes round to the first page.
  board.dat.highest_conf = 150;
  // Each conference has five bytes in the table, counted from 119: conference 3 is marked at 134,
  // 12 at 179 and 75 at 494. The row shows an area by its last digit, here 3, 2 and 5, and the
  // ruler above gives the tens.
  for (int conference : {3, 12, 75}) support::params.membership_table[119 + 5 * conference] = 0x80;
  struct page {
    const char* ruler;
    const char* areas;
  } pages[] = {
      {"       M.........1.........2.........3.........4.........5.........6.........",
       " Areas:    3        2"},
      {"       7.........8.........9........10........11........12........13.........",
       " Areas:      5"},
      {"      14........15", " Areas:"},
      {"       M.........1.........2.........3.........4.........5.........6.........",
       " Areas:    3        2"},
  };
  for (const page& p : pages) {
    press(sysop::scan::page_up);
    EXPECT_EQ(row_text(24), padded(p.ruler)) << p.ruler;
    EXPECT_EQ(row_text(25), padded(p.areas)) << p.ruler;
    EXPECT_EQ(row_attributes(24), attributes(78));
  }
  // Any other view in between starts again at the first page.
  press(sysop::scan::page_up);
  // The press before this one had moved on to the second page. Without the change of view the next
  // press would show the third, not the first.
  press(sysop::scan::home);
  press(sysop::scan::page_up);
  EXPECT_EQ(row_text(24), padded(pages[0].ruler));
}

TEST_F(status_test, with_no_conferences_every_areas_page_is_the_first) {
  // Area 0 is the whole list, so the second press has no further page and must come round instead
  // of showing an empty ruler.
  for (int i = 0; i < 2; ++i) {
    press(sysop::scan::page_up);
    EXPECT_EQ(row_text(24), padded("       M"));
    EXPECT_EQ(row_text(25), padded(" Areas:"));  // the first page again, from area 0
  }
}

TEST_F(status_test, the_rows_leave_the_callers_window_cursor_and_colour_as_they_were) {
  a_caller();
  // Leaves rows 24 and 25 outside the window the caller's text scrolls in.
  term::set_window_rows(23);
  term::goto_xy(5, 10);
  // A colour the rows themselves do not use, so a drawing routine that forgot to restore it would
  // be noticed.
  term::set_text_attribute(0x1E);
  sysop::draw_status_line(sysop::status_mode::normal);
  EXPECT_EQ(term::where_x(), 5);
  EXPECT_EQ(term::where_y(), 10);
  EXPECT_EQ(term::text_attribute(), 0x1E);
  // The caller's text scrolls above the rows and leaves them alone.
  std::string rows = row_text(24) + row_text(25);
  // Thirty lines are more than the 23 rows of the window, so the text has to scroll.
  for (int i = 0; i < 30; ++i) support::console_write("line of the caller's text\r\n");
  EXPECT_EQ(row_text(24) + row_text(25), rows);
  // The last line end left the cursor on a fresh row 23; the last text is therefore one row
  // higher.
  EXPECT_EQ(row_text(23), padded(""));
  EXPECT_EQ(row_text(22), padded("line of the caller's text"));
}

TEST_F(status_test, the_cursor_below_the_window_comes_back_to_its_last_row) {
  term::full_window();
  // Row 25 belongs to the status rows. The drawing keeps column 7 but brings the cursor up to row
  // 23, or the caller's next text would be written over the rows.
  term::goto_xy(7, 25);
  sysop::draw_status_line(sysop::status_mode::key_help);
  EXPECT_EQ(term::where_x(), 7);
  EXPECT_EQ(term::where_y(), 23);
}

TEST_F(status_test, with_the_local_display_off_every_redraw_blanks_the_screen) {
  a_caller();
  support::console_write("what the caller saw");
  press(sysop::scan::f9);
  // F9 stores the flag as text: " 0" is off and "-1" is on.
  EXPECT_EQ(board.pcb.text(sys::display_flag), " 0");
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(row_text(row), padded("")) << row;
  EXPECT_FALSE(platform::pc_screen().hardware_cursor_shown());
  EXPECT_EQ(term::where_x(), 1);
  EXPECT_EQ(term::where_y(), 1);
  // Every view is blank while it is off.
  press(sysop::scan::home);
  EXPECT_EQ(row_text(24), padded(""));

  press(sysop::scan::f9);
  // The second F9 brings back the status rows, not the text the caller saw, which was blanked for
  // good.
  EXPECT_EQ(row_text(24), padded(" (9600E) JOHN Q. PUBLIC - ANYTOWN, USA                     Orvanel 11:45 12:34"));
}

TEST_F(status_test, opening_scrolls_the_text_off_the_rows_and_closing_clears_them) {
  term::full_window();
  // The text stands on the bottom row, where the rows will be drawn; opening has to move it up by
  // two, from 25 to 23, to keep it.
  term::goto_xy(1, 25);
  support::console_write("last line");
  sysop::open_status_line();
  EXPECT_EQ(row_text(23), padded("last line"));
  EXPECT_EQ(row_text(24).substr(0, 2), " (");
  EXPECT_EQ(term::where_y(), 23);

  sysop::close_status_line();
  EXPECT_EQ(row_text(24), padded(""));
  // Closing blanks the two rows and puts the cursor at the start of row 23.
  EXPECT_EQ(row_text(25), padded(""));
  EXPECT_EQ(term::where_x(), 1);
  EXPECT_EQ(term::where_y(), 23);
}

TEST_F(status_test, control_bytes_of_the_records_show_as_blanks) {
  a_caller();
  // Sent to the console as they are, these bytes could clear the screen and break the row in two.
  board.user.set_text(usr::city, "EVIL\x1b[2J\r\nTOWN");
  sysop::draw_status_line(sysop::status_mode::normal);
  // The city starts at index 26, behind speed, name and dash. Each control byte becomes one blank,
  // so the text keeps its length: ESC gives one and CR LF two.
  EXPECT_EQ(row_text(24).substr(26, 24), "EVIL [2J  TOWN          ");
  EXPECT_EQ(row_text(25).substr(0, 11), " (05-20-92)");
}

// ---- what the rows are written to ----

TEST_F(status_test, the_rows_reach_the_local_console_only) {
  a_caller();
  env.variables["CAPFILE"] = "C:\\CAPTURE";
  host::load_door_names();
  host::open_capture();
  // An empty file proves something only if the capture was really on, so the test stops here
  // otherwise.
  ASSERT_TRUE(run.capture_on);
  board.user.set_text(usr::city, "$FIRST$ @SYSTIME@");
  using mode = sysop::status_mode;
  for (mode view : {mode::normal, mode::key_help, mode::areas, mode::user_info})
    sysop::draw_status_line(view);
  host::close_capture();
  EXPECT_EQ(board_dir.read("CAPTURE"), "");
  // The caller's current line must not grow either, or the status text would count as part of what
  // the caller was sent.
  EXPECT_TRUE(term::output().current_line.empty());
  // Unexpanded: macros are the caller's business.
  EXPECT_NE(console.written.find("$FIRST$ @SYSTIME@"), std::string::npos);
}

TEST_F(status_test, pad_column_moves_back_or_fills_with_blanks) {
  term::goto_xy(5, 3);
  // From here on the output holds just what pad_column() writes.
  console.written.clear();
  sysop::pad_column(10);
  // From column 5 to column 10 takes five blanks. A second call finds the cursor already there and
  // writes nothing.
  EXPECT_EQ(console.written, "     ");
  EXPECT_EQ(term::where_x(), 10);
  sysop::pad_column(10);
  EXPECT_EQ(console.written, "     ");
  // Going left moves the cursor without output, so what stands between columns 4 and 10 is not
  // rubbed out.
  sysop::pad_column(4);
  EXPECT_EQ(term::where_x(), 4);
  EXPECT_EQ(term::where_y(), 3);
  EXPECT_EQ(console.written, "     ");
}

// ---- the keys ----

TEST_F(status_test, f3_f4_f7_f9_toggle_their_flags) {
  struct toggle_case {
    uint8_t scan;
    support::field flag;
  } cases[] = {{sysop::scan::f3, sys::printer_flag},
               {sysop::scan::f4, sys::page_bell_flag},
               {sysop::scan::f7, sys::caller_alarm_flag},
               {sysop::scan::f9, sys::display_flag}};
  for (const auto& c : cases) {
    board.pcb.set_text(c.flag, "??");  // anything but "-" counts as off
    press(c.scan);
    EXPECT_EQ(board.pcb.text(c.flag), "-1") << int(c.scan);
    press(c.scan);
    EXPECT_EQ(board.pcb.text(c.flag), " 0") << int(c.scan);
  }
}

TEST_F(status_test, up_and_down_arrows_credit_time) {
  for (int i = 0; i < 5; ++i) press(sysop::scan::up);
  // Five presses at five minutes each.
  EXPECT_EQ(board.pcb.signed_word(sys::credit_minutes), 25);

  // Down takes 5 minutes while at least 5 are left and otherwise 1: with 5 left it takes 5, with 4
  // left 1, and it still takes 1 at -2.
  struct down_case {
    int16_t minutes_left;
    int16_t taken;
  } cases[] = {{10, 5}, {5, 5}, {4, 1}, {3, 1}, {-2, 1}};
  for (const auto& c : cases) {
    // Credit adds up from press to press, so each case starts from 0.
    board.pcb.set_word(sys::credit_minutes, 0);
    // The record holds 16-bit words; -2 is stored as 65534 and means -2 again when read as signed.
    board.pcb.set_word(sys::minutes_left_field, static_cast<uint16_t>(c.minutes_left));
    press(sysop::scan::down);
    EXPECT_EQ(board.pcb.signed_word(sys::credit_minutes), -c.taken) << c.minutes_left;
  }
}

// The flag has room for one letter: the same key again clears it to a blank, the other key
// replaces the letter.
TEST_F(status_test, alt_n_and_alt_x_share_the_one_letter_sysop_flag) {
  struct letter_case {
    std::vector<uint8_t> keys;
    char flag;
  } cases[] = {
      {{sysop::scan::alt_n}, 'N'},
      {{sysop::scan::alt_n, sysop::scan::alt_n}, ' '},
      {{sysop::scan::alt_x}, 'X'},
      {{sysop::scan::alt_x, sysop::scan::alt_x}, ' '},
      {{sysop::scan::alt_x, sysop::scan::alt_n}, 'N'},
      {{sysop::scan::alt_n, sysop::scan::alt_x}, 'X'},
  };
  for (const auto& c : cases) {
    board.pcb.set_ch(sys::sysop_flag, ' ');
    for (uint8_t k : c.keys) press(k);
    EXPECT_EQ(board.pcb.ch(sys::sysop_flag), c.flag);
  }
}

TEST_F(status_test, alt_p_echoes_to_the_printer_and_ends_the_callers_graphics_for_good) {
  run.graphics_on = true;
  board.pcb.set_ch(sys::graphics_mode, 'Y');
  press(sysop::scan::alt_p);
  EXPECT_TRUE(term::output().printer_echo);
  EXPECT_FALSE(run.graphics_on);
  // Graphics are switched off in two places, the running state and the board's record. The second
  // Alt-P ends the echo but turns neither back on.
  EXPECT_EQ(board.pcb.ch(sys::graphics_mode), 'N');
  press(sysop::scan::alt_p);
  EXPECT_FALSE(term::output().printer_echo);
  EXPECT_FALSE(run.graphics_on);
  EXPECT_EQ(board.pcb.ch(sys::graphics_mode), 'N');
}

TEST_F(status_test, shift_function_keys_type_their_texts) {
  for (int n = 1; n <= 10; ++n) support::savestr(board.dat.function_keys[n - 1], "TEXT " + std::to_string(n));
  for (int n = 1; n <= 10; ++n) {
    // The scan codes of the ten keys follow one another from shift_f1, while the texts are
    // numbered from 0: key n uses text n - 1.
    press(static_cast<uint8_t>(sysop::scan::shift_f1 + n - 1));
    // Nothing reads the typeahead inside this loop, so an exact match shows that each press
    // replaces the text before it.
    EXPECT_EQ(term::output().typeahead.str(), "TEXT " + std::to_string(n) + "\r");
  }
  // The wait takes the text as typed keys.
  std::string typed;
  // TEXT 10 and its Enter are eight keys, the only ones left from the ten presses.
  for (int i = 0; i < 8; ++i) typed += static_cast<char>(term::wait_key().byte);
  EXPECT_EQ(typed, "TEXT 10\r");

  // A key without a text types Enter; a long text is cut, Enter with it.
  support::freestr(board.dat.function_keys[0]);
  press(sysop::scan::shift_f1);
  EXPECT_EQ(term::output().typeahead.str(), "\r");
  support::savestr(board.dat.function_keys[1], std::string(200, 'A'));
  press(static_cast<uint8_t>(sysop::scan::shift_f1 + 1));
  // 200 letters and Enter are cut to 128 characters. The Enter is among what is lost, so such a
  // text does not finish the line by itself.
  EXPECT_EQ(term::output().typeahead.str(), std::string(128, 'A'));
}

TEST_F(status_test, every_key_ends_with_its_view) {
  using mode = sysop::status_mode;
  struct view_case {
    uint8_t scan;
    mode view;
  } cases[] = {{sysop::scan::home, mode::key_help},  {sysop::scan::page_up, mode::areas},
               {sysop::scan::page_down, mode::user_info}, {sysop::scan::f3, mode::normal},
               {0x3B, mode::normal},  // F1: not a sysop key
               {0x01, mode::normal}};
  for (const auto& c : cases) {
    // Drawn last in another view.
    sysop::draw_status_line(c.view == mode::key_help ? mode::user_info : mode::key_help);
    // If the view were already the expected one, the check after the key would pass without the
    // key doing anything.
    ASSERT_NE(sysop::last_status_mode(), c.view);
    // Any value but 0 will do; it makes the reset visible.
    run.input_error_count = 4;
    console.written.clear();
    press(c.scan);
    EXPECT_EQ(sysop::last_status_mode(), c.view) << int(c.scan);
    EXPECT_EQ(run.input_error_count, 0) << "every key resets the error count";
    EXPECT_FALSE(console.written.empty()) << "the rows were drawn";
  }
  // An unlisted key changes nothing else.
  support::pcboard_sys_rec before = board.pcb;
  press(0x3B);
  // Compares the whole record byte for byte, so a change in a field this test does not know would
  // be noticed too.
  EXPECT_EQ(std::memcmp(before.bytes, board.pcb.bytes, sizeof before.bytes), 0);
}

TEST_F(status_test, alt_b_shows_the_memory_figures_on_the_console) {
  std::string line = sysop::memory_line().str();
  unsigned long dos_free = 0, stack = 0, heap = 0;
  int used = 0;
  // %n stores how many characters were read but is not counted in the result, so a full match
  // gives 3. Comparing that number with the length then shows that nothing follows the last
  // figure.
  ASSERT_EQ(std::sscanf(line.c_str(), "[A%lu/B0/R0/T0/L0]%lu/%lu%n", &dos_free, &stack, &heap, &used), 3) << line;
  EXPECT_EQ(static_cast<std::size_t>(used), line.size()) << line;
  EXPECT_EQ(dos_free, support::largest_free_block());
  EXPECT_EQ(heap, support::largest_free_heap_block());
#if defined(__linux__)
  EXPECT_GT(stack, 0u) << "the stack left below this frame";
#endif
  console.written.clear();
  press(sysop::scan::alt_b);
  // Compared up to the bracket only: the stack figure behind it depends on how deep the call is,
  // and the key handler calls from another depth than this test.
  EXPECT_EQ(console.written.substr(0, line.find(']') + 1), line.substr(0, line.find(']') + 1));
  EXPECT_NE(console.written.find("\r\n"), std::string::npos);
  EXPECT_TRUE(term::output().current_line.empty()) << "not for the caller";
}

TEST_F(status_test, alt_f_opens_and_closes_the_capture_file) {
  env.variables["CAPFILE"] = "C:\\CAPTURE";
  host::load_door_names();
  press(sysop::scan::alt_f);
  ASSERT_TRUE(run.capture_on);
  term::out_text("captured");
  press(sysop::scan::alt_f);
  EXPECT_FALSE(run.capture_on);
  term::out_text(" not captured");
  // Holds the text written between the two presses and nothing from after the second one.
  EXPECT_EQ(board_dir.read("CAPTURE"), "captured");
}

TEST_F(status_test, f10_and_alt_m_ask_for_a_redisplay_afterwards) {
  // Queued beforehand because F10 opens the chat, which waits for keys until the sysop's ESC.
  keys.sysop_types("\x1b");
  press(sysop::scan::f10);
  EXPECT_EQ(term::line_count(), term::output_aborted);
  EXPECT_FALSE(run.chat_active);

  // Clears the mark F10 left, or the check after Alt-M would pass without Alt-M having set it.
  term::line_count().reset();
  press(sysop::scan::alt_m);  // no node file: nothing listed
  EXPECT_EQ(term::line_count(), term::output_aborted);
}

}  // namespace
}  // namespace sysop_test
