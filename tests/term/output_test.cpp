// The output channel: the sinks of out_raw and their order, the local keys
// taken during output, the abort mark, the line-erasing and colour
// routines, and the printer.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/doubles/file_faults.h"
#include "platform/doubles/temp_dir.h"
#include "platform/posix.h"
#include "platform/state_reset.h"
#include "term_fixture.h"
#include "tests/term/line_count_setter.h"
#include "tests/term/term_state_access.h"

namespace term_test {
namespace {

using support::board;
using support::run;

class output_test : public term_test {};

TEST_F(output_test, current_line_holds_what_was_sent_since_a_leading_carriage_return) {
  struct step {
    const char* text;
    const char* line_after;
  };
  const step steps[] = {
      {"abc", "abc"},
      {"de\r", "abcde\r"},          // a carriage return inside or at the end is kept
      {"\rxyz", ""},                // a text that begins with one empties the line, rest not added
      {"\x07" "bell", "\x07" "bell"},  // the sysop hears bells: nothing is held back
  };
  for (const step& s : steps) {
    term::out_raw(s.text);
    EXPECT_EQ(term::output().current_line.str(), s.line_after) << "after '" << s.text << "'";
  }
  EXPECT_EQ(console.written, std::string("abcde\r\rxyz\x07" "bell"));

  term::out_newline();
  EXPECT_EQ(term::output().current_line.str(), "\n");
  EXPECT_EQ(console.take(), std::string("abcde\r\rxyz\x07" "bell\r\n"));

  term::out_raw(std::string(300, 'x'));
  EXPECT_EQ(term::output().current_line.size(), 255u);  // cut at 255
}

TEST_F(output_test, a_silenced_caller_alarm_keeps_the_bell_off_the_local_screen_only) {
  platform::temp_dir& dir = machine.drive;

  support::text_assign(run.capture_file, "C:CAPTURE.TXT");
  ASSERT_EQ(support::text_append(run.capture_file), 0);
  run.capture_on = true;
  board.pcb.set_text(support::sys::caller_alarm_flag, " 0");

  term::out_raw("\x07" "Hello");
  term::out_raw("\x07");
  support::text_close(run.capture_file);

  EXPECT_EQ(console.written, "Hello");
  EXPECT_EQ(term::output().current_line.str(), "Hello");
  EXPECT_EQ(dir.read("CAPTURE.TXT"), "\x07" "Hello\x07");  // the copy of what the caller got
}

TEST_F(output_test, local_display_off_still_keeps_the_current_line) {
  board.pcb.set_text(support::sys::display_flag, " 0");
  term::out_raw("secret of the caller");
  EXPECT_EQ(console.written, "");
  EXPECT_EQ(term::output().current_line.str(), "secret of the caller");
}

TEST_F(output_test, keys_typed_locally_during_output_are_kept_in_order_up_to_128) {
  keys.paced = false;
  std::string typed;
  for (int i = 0; i < 130; ++i) typed.push_back(static_cast<char>('!' + i % 90));
  keys.type(typed);
  // One key is taken per call, empty texts included.
  for (int i = 0; i < 130; ++i) term::out_raw(i % 2 ? "" : "x");
  EXPECT_EQ(keys.left(), 0u);
  EXPECT_EQ(term::output().typeahead.str(), typed.substr(0, 128));  // the 129th and later are dropped

  // They come back before anything else, oldest first.
  rec.redirected = "R";
  EXPECT_EQ(term::wait_key(), support::key_press::typed('!'));
  EXPECT_EQ(term::wait_key(), support::key_press::typed('"'));
  EXPECT_EQ(term::output().typeahead.size(), 126u);
}

TEST_F(output_test, special_local_keys_during_output) {
  keys.paced = false;
  term::set_command_line("PENDING");
  term::type_ahead("ab");
  keys.type_extended(0x44);
  keys.type("\xE3");  // the no-more-input code is never typeahead
  keys.type("c");
  keys.type("\x0b");  // Ctrl-K aborts the output
  for (int i = 0; i < 4; ++i) term::out_raw("");  // one key per call; the extended one with its scan code

  EXPECT_EQ(rec.sysop_keys, std::vector<uint8_t>{0x44});
  EXPECT_EQ(term::line_count(), term::abort_pending);
  EXPECT_EQ(term::output().typeahead.str(), "");
  EXPECT_EQ(std::string(term::command_line()), "");
}

TEST_F(output_test, an_abort_shows_the_mark_on_its_own_line_at_the_next_output) {
  set_line_count(40);
  term::out_raw("listing line");
  term::cancel_output();
  EXPECT_EQ(term::line_count(), term::abort_pending);
  console.take();

  term::out_raw("");  // an empty text shows it too
  EXPECT_EQ(console.take(), "^K\r\n");
  EXPECT_EQ(term::line_count(), 2001);

  // From now until a prompt resets the counter, waits answer Ctrl-K at once.
  int64_t before = clock.ms_of_day();
  EXPECT_EQ(term::wait_key(), support::output_aborted_key);
  EXPECT_EQ(term::wait_key(), support::output_aborted_key);
  EXPECT_EQ(clock.ms_of_day(), before);
  term::out_raw("more");
  EXPECT_EQ(console.take(), "more");  // the mark comes only once
}

TEST_F(output_test, out_newline_counts_lines_and_sends_cr_and_lf) {
  const int16_t starts[] = {0, 1, 23, term::non_stop, term::goodbye_non_stop};
  for (int16_t start : starts) {
    set_line_count(start);
    term::out_newline();
    EXPECT_EQ(term::line_count(), start + 1);
  }
  EXPECT_EQ(console.written, "\r\n\r\n\r\n\r\n\r\n");
}

TEST_F(output_test, a_count_nothing_resets_never_walks_into_the_next_special_value) {
  // With pages off or during non-stop output no prompt resets the count
  // between lines; thousands of lines must not become a stop, an abort, an
  // abort mark or a page again.
  const struct {
    int16_t start;
    int lines;
    int16_t after;
  } cases[] = {
      {1, 998, 999},
      {1, 2500, 999},
      {term::stop_requested, 1500, 1999},
      {term::output_aborted, 7000, 8000},
      {term::non_stop, 31000, -1},
      {term::goodbye_non_stop, 10500, -1},
  };
  for (auto c : cases) {
    set_line_count(c.start);
    for (int i = 0; i < c.lines; ++i) term::out_newline();
    EXPECT_EQ(term::line_count(), c.after) << c.start << " + " << c.lines;
    EXPECT_EQ(console.take().find("^K"), std::string::npos) << c.start;
  }
  board.user.set_byte(support::usr::page_length, 23);
  term::line_count().start_page();
  for (int i = 0; i < 2500; ++i) term::out_newline();
  run.no_pauses = true;
  EXPECT_FALSE(term::more_prompt()) << "a display with pauses off goes on";
  run.no_pauses = false;
  board.user.set_byte(support::usr::page_length, 5);
  EXPECT_FALSE(term::more_prompt()) << "and with a short page";
  keys.type("x");
  EXPECT_EQ(term::wait_key(), support::key_press::typed('x')) << "no abort is reported";
}

TEST_F(output_test, wrappers) {
  // A stand-in for the macro layer, to see that expansion works on a copy.
  term::term_hooks hooks = term::hooks();
  hooks.expand_macros = [](support::counted_ref text) { support::replace_all(text, "$FIRST$", "Ann"); };
  term::install_hooks(hooks);
  std::string original = "Hi $FIRST$!";
  term::out_text_mac(original);
  term::out_line_mac("[$FIRST$]");
  term::out_text("$FIRST$");
  term::out_line("x");
  term::out_char('q');
  term::beep();
  EXPECT_EQ(original, "Hi $FIRST$!");
  EXPECT_EQ(console.take(), "Hi Ann![Ann]\r\n$FIRST$x\r\nq\x07");

  const struct {
    int16_t n;
    std::size_t blanks;
  } spaces[] = {{0, 0}, {-5, 0}, {1, 1}, {80, 80}, {255, 255}, {400, 255}};
  for (auto s : spaces) {
    term::out_spaces(s.n);
    EXPECT_EQ(console.take(), std::string(s.blanks, ' ')) << s.n;
  }
}

TEST_F(output_test, clear_line_erases_the_line_shown) {
  term::out_text("Prompt: abc");
  console.take();
  term::clear_line(3);
  EXPECT_EQ(console.take(), "\r" + std::string(3 + 11, ' ') + "\r");
  EXPECT_EQ(term::output().current_line.str(), "");

  run.graphics_on = true;
  term::out_text("Prompt: abc");
  console.take();
  term::clear_line(3);
  EXPECT_EQ(console.take(), "\r\x1b[K\x1b[0m");
}

TEST_F(output_test, colours_without_graphics_are_empty_and_say_so_in_current_color) {
  run.graphics_on = true;
  term::color_code(term::red);
  EXPECT_EQ(term::colors().current_color.str(), "\x1b[0;1;31m");
  run.graphics_on = false;
  for (int n = 0; n <= 8; ++n) {
    EXPECT_EQ(term::color_code(n).str(), "");
    EXPECT_EQ(term::colors().current_color.str(), "");
  }
  EXPECT_EQ(term::color_escape("0;1;33").str(), "");
  EXPECT_EQ(term::x_code_escape("@X1F").str(), "");
}

TEST_F(output_test, colour_numbers_and_x_codes) {
  run.graphics_on = true;
  const char* const named[] = {"\x1b[0m",      "\x1b[0;1;31m", "\x1b[0;1;32m", "\x1b[0;1;33m", "\x1b[0;1;34m",
                               "\x1b[0;1;35m", "\x1b[0;1;36m", "\x1b[0;1;37m", "\x1b[0m"};
  for (int n = 0; n <= 8; ++n) EXPECT_EQ(term::color_code(n).str(), named[n]) << n;

  const struct {
    const char* code;
    const char* escape;
  } codes[] = {
      {"@X1F", "\x1b[0;1;44m"},       {"@X07", "\x1b[0m"},        {"@X8E", "\x1b[0;1;33;5m"},
      {"@X70", "\x1b[0;30;47m"},      {"@X4A", "\x1b[0;1;32;41m"}, {"@XF0", "\x1b[0;30;5;47m"},
      {"@X0C", "\x1b[0;1;31m"},       {"@Xff", ""},               {"@X0G", ""},
      {"@XG0", ""},                   {"@X/0", ""},               {"@X", ""},
  };
  for (auto c : codes) EXPECT_EQ(term::x_code_escape(c.code).str(), c.escape) << c.code;

  term::x_code_escape("@X1E");
  EXPECT_EQ(term::colors().current_color.str(), "\x1b[0;1;33;44m");
}

TEST_F(output_test, x00_remembers_the_local_attribute_and_xff_brings_it_back) {
  run.graphics_on = true;
  term::x_code_escape("@X1F");
  term::set_text_attribute(0x1E);
  EXPECT_EQ(term::x_code_escape("@X00").str(), "");
  EXPECT_EQ(term::local_screen().remembered_attr, 0x1E);
  EXPECT_EQ(term::colors().current_color.str(), "\x1b[0;1;44m");  // untouched
  term::set_text_attribute(0x07);
  EXPECT_EQ(term::x_code_escape("@XFF").str(), "\x1b[0;1;33;44m");
}

class printer_test : public output_test {
 protected:
  platform::temp_dir dir;
  std::string printed() { return dir.exists("LPT") ? dir.read("LPT") : std::string("<nothing>"); }
  void SetUp() override {
    output_test::SetUp();
    board.pcb.set_flag(support::sys::printer_flag, true);
  }
};

TEST_F(printer_test, prints_the_first_128_characters_on_the_configured_printer) {
  env.variables["TARVIK_PRINTER"] = dir / "LPT";
  board.dat.printer_port = 0;
  term::print_text("no printer");
  EXPECT_EQ(printed(), "<nothing>");

  board.dat.printer_port = 1;
  std::string long_text(100, 'a');
  long_text += std::string(100, 'b');
  term::print_text(long_text);
  term::print_text("\r\n");
  EXPECT_EQ(printed(), long_text.substr(0, 128) + "\r\n");
  EXPECT_TRUE(board.pcb.flag(support::sys::printer_flag));
}

TEST_F(printer_test, printer_echo_prints_all_output) {
  env.variables["TARVIK_PRINTER"] = dir / "LPT";
  board.dat.printer_port = 1;
  set_printer_echo(true);
  term::out_line("line one");
  term::out_text("\x07" "two");
  EXPECT_EQ(printed(), "line one\r\n\x07" "two");
}

TEST_F(printer_test, a_time_out_stops_printing_for_the_rest_of_the_run) {
  // The printer's file cannot be written until its directory exists.
  env.variables["TARVIK_PRINTER"] = dir / "OFFLINE/LPT";
  board.dat.printer_port = 1;
  set_printer_echo(true);
  term::out_text("first");
  EXPECT_FALSE(term::output().printer_echo);
  EXPECT_EQ(board.pcb.text(support::sys::printer_flag), " 0");
  EXPECT_EQ(console.written, "first");  // output itself goes on

  dir.make_dir("OFFLINE");
  term::out_text("second");
  EXPECT_FALSE(dir.exists("OFFLINE/LPT"));
}

TEST_F(printer_test, no_printer_setting_times_out_at_once) {
  board.dat.printer_port = 1;
  term::print_text("x");
  EXPECT_EQ(board.pcb.text(support::sys::printer_flag), " 0");
}

TEST_F(printer_test, clear_line_feeds_the_printer_a_line) {
  env.variables["TARVIK_PRINTER"] = dir / "LPT";
  board.dat.printer_port = 1;
  set_printer_echo(true);
  term::out_text("ab");
  term::clear_line(0);
  EXPECT_EQ(printed(), "ab\n\r  \r");
}

using output_death_test = output_test;

TEST_F(output_death_test, a_failed_local_console_write_is_fatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Straight to the platform console, as the console text file reports a
  // failed write whichever screen is in front of it.
  platform::reset_all_state();
  board.pcb.set_flag(support::sys::display_flag, true);
  EXPECT_EXIT(
      {
        console.fail_writes = true;
        term::out_text("x");
      },
      ::testing::ExitedWithCode(99), "Runtime error: 101");
}

TEST_F(output_death_test, a_failed_capture_write_is_fatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  platform::fault_injecting_files& faults = *machine.faults();
  support::text_assign(run.capture_file, "C:CAPTURE.TXT");
  ASSERT_EQ(support::text_append(run.capture_file), 0);
  run.capture_on = true;
  platform::file_fault full_disk;
  full_disk.call = platform::file_call::write;
  full_disk.write_bytes = 0;
  faults.inject(full_disk);
  // The capture file's buffer goes to the disk at 128 bytes.
  EXPECT_EXIT(term::out_text(std::string(200, 'x')), ::testing::ExitedWithCode(99), "Runtime error: 101");
}

}  // namespace
}  // namespace term_test
