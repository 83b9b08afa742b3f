// The prompts: the look, the non-stop suffixes of get_command, the Enter
// pause and when it comes, and the More prompt with every answer.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "term_fixture.h"
#include "tests/term/line_count_setter.h"
#include "tests/term/term_state_access.h"

namespace term_test {
namespace {

using support::board;
using support::run;

// The colour names appear as typed because the fixture's macro hook leaves them unexpanded, so the
// tests can search the console for this literal text.
constexpr std::string_view more_text = "$YELLOW$More: $GREEN$(Enter) or (Y)es, (N)o, (NS)non-stop? ";

// The search resumes one character after each match, so overlapping matches count separately: "aa"
// is found twice in "aaa".
std::size_t count_of(const std::string& text, std::string_view part) {
  std::size_t n = 0;
  for (std::size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

class prompts_test : public term_test {
 protected:
  // A More prompt at the end of a full page of 23 lines.
  bool more_after_a_page(std::string_view answer) {
    // A page starts at count 1, so 23 lines leave 24, the lowest count that asks when the page
    // length is 23. The page length itself comes from the user record and is not set here.
    set_line_count(24);
    keys.type(answer);
    return term::more_prompt();
  }
};

TEST_F(prompts_test, show_prompt_is_yellow_and_green_through_the_macros) {
  term::show_prompt("Your name:", "(Enter)=none? ");
  EXPECT_EQ(console.take(), "$YELLOW$Your name: $GREEN$(Enter)=none? ");
  // Question and hint are cut separately, each to 80 characters, so an overlong question cannot
  // eat into the hint.
  term::show_prompt(std::string(90, 'p'), std::string(90, 'h'));
  EXPECT_EQ(console.take(), "$YELLOW$" + std::string(80, 'p') + " $GREEN$" + std::string(80, 'h'));
}

// As the cases show, NS is taken only when its first appearance after a blank or semicolon ends
// the line. "a ns;ns" keeps both, because the first is followed by more text, and a lone "ns" is
// an ordinary command, while " ns" is a request with an empty command.
TEST_F(prompts_test, get_command_upper_cases_and_takes_a_final_non_stop_request) {
  const struct {
    const char* typed;
    const char* command;
    bool non_stop;
  } cases[] = {
      {"list ns", "LIST", true},       {"list;ns", "LIST", true},   {"LIST NSX", "LIST NSX", false},
      {"ns", "NS", false},             {"a ns b ns", "A NS B NS", false}, {" ns", "", true},
      {"dir", "DIR", false},           {"a ns;ns", "A NS;NS", false},
  };
  for (auto c : cases) {
    // Any start other than 1 will do: from 5, a count that was merely carried on would end at 6,
    // so the 2 expected below proves a restart.
    set_line_count(5);
    keys.type(std::string(c.typed) + "\r");
    EXPECT_EQ(term::get_command(0), c.command) << c.typed;
    EXPECT_EQ(std::string(term::command_line()), c.command) << c.typed;
    EXPECT_EQ(term::line_count(), c.non_stop ? term::non_stop : 2) << c.typed;  // a page begun, one line
  }
}

TEST_F(prompts_test, a_ctrl_k_while_a_command_is_typed_empties_it) {
  // The field being typed is the command line itself, which Ctrl-K empties.
  keys.type("ab\x0b" "c\r");
  // The literal above is split after \x0b because the c that follows is a hex digit and would
  // become part of the escape.
  EXPECT_EQ(term::get_command(0), "C");
  EXPECT_EQ(std::string(term::command_line()), "C");
  EXPECT_NE(console.take().find("^K"), std::string::npos);
}

TEST_F(prompts_test, get_command_with_a_width_erases_the_prompt_line) {
  // The carriage return empties the current line first, so its length below depends only on this
  // prompt and the typed text.
  term::out_char('\r');
  term::out_text("Cmd? ");
  console.take();
  keys.type("ab\r");
  // The width only switches erasing on here; it does not set the number of blanks. "ab" gives 2
  // and "Cmd? ab" gives 7, so 9 blanks go out, not 10.
  term::get_command(10);
  // Blanks for the typed text and for the whole line as it stood.
  EXPECT_EQ(console.take(), "ab\r" + std::string(2 + 7, ' ') + "\r");

  keys.type("ab\r");
  term::get_command(0);
  EXPECT_EQ(console.take(), "ab\r\n");
}

TEST_F(prompts_test, wait_enter_with_graphics_erases_its_prompt) {
  run.graphics_on = true;
  term::set_command_line("OLD");
  term::set_command_word("OLD");
  keys.type("\r");
  term::wait_enter();
  EXPECT_EQ(console.take(),
            "\r\n$YELLOW$Press (Enter) to continue: $GREEN$\x1b[0m\x1b[0m\r\x1b[K\x1b[0m");
  EXPECT_EQ(std::string(term::command_line()), "");
  EXPECT_EQ(rec.translations, std::vector<std::string>{"VEXXMORE"});
  // The line feed before the prompt is counted too, so 1 means that the page is started after the
  // prompt is done.
  EXPECT_EQ(term::line_count(), 1);
}

TEST_F(prompts_test, ask_translates_and_starts_a_page_and_ask_plain_does_neither) {
  keys.type("list ns\r");
  EXPECT_EQ(term::ask("Command?", ""), "LIST");
  EXPECT_EQ(rec.translations, std::vector<std::string>{"VEXXMORE"});
  // The typed NS alone would have left the non-stop value, so 1 shows that ask starts its page
  // after the command has been read.
  EXPECT_EQ(term::line_count(), 1);
  EXPECT_EQ(std::string(term::command_line()), "LIST");

  // What ask returns is the command as the translation left it.
  term::term_hooks hooks = term::hooks();
  // This replacement records nothing in rec.translations, which is why the size checked at the end
  // is still 1 after two calls of ask.
  hooks.translate = [](std::string_view) { term::set_command_line("DIR A"); };
  term::install_hooks(hooks);
  keys.type("list\r");
  EXPECT_EQ(term::ask("Command?", ""), "DIR A");
  hooks.translate = fakes::translate;
  term::install_hooks(hooks);

  keys.type("x\r");
  EXPECT_EQ(term::ask_none("File:"), "X");
  EXPECT_EQ(rec.translations.size(), 1u);
  EXPECT_TRUE(console.written.ends_with("$YELLOW$File: $GREEN$(Enter)=none? x\r\n"));
}

// The pause comes for counts 2 to 999: at 1 nothing has been shown since the page began, and from
// 1000 on the count is a stop, abort or non-stop value, not a number of lines.
TEST_F(prompts_test, pause_if_shown_only_after_output_and_for_novices) {
  const struct {
    int16_t line_count;
    char expert;
    bool no_pauses;
    bool pauses;
  } cases[] = {
      {1, 'N', false, false},    {2, 'N', false, true},     {999, 'N', false, true},
      {1000, 'N', false, false}, {2001, 'N', false, false}, {term::non_stop, 'N', false, false},
      {40, 'Y', false, false},   {40, 'N', true, false},
  };
  for (auto c : cases) {
    set_line_count(c.line_count);
    board.user.set_ch(support::usr::expert_mode, c.expert);
    run.no_pauses = c.no_pauses;
    keys.type("\r");
    term::pause_if_shown();
    EXPECT_EQ(count_of(console.take(), "Press (Enter) to continue:"), c.pauses ? 1u : 0u)
        << c.line_count << " " << c.expert << " " << c.no_pauses;
    EXPECT_EQ(keys.left(), c.pauses ? 0u : 1u);
    // An Enter nobody read must be removed, or it would answer the pause of a later case and spoil
    // its count of keys left.
    if (keys.left()) keys.read_key();
  }
}

// Page lengths below 6 turn the prompt off, as does 0; from 6 on it asks once the count exceeds
// the page length.
TEST_F(prompts_test, the_more_prompt_comes_after_a_full_page) {
  const struct {
    uint8_t page;
    int16_t line_count;
    bool no_pauses;
    bool asks;
  } cases[] = {
      {23, 23, false, false}, {23, 24, false, true}, {23, 200, false, true}, {5, 6, false, false},
      {6, 7, false, true},    {0, 24, false, false}, {23, 24, true, false},  {23, term::non_stop, false, false},
  };
  for (auto c : cases) {
    board.user.set_byte(support::usr::page_length, c.page);
    run.no_pauses = c.no_pauses;
    set_line_count(c.line_count);
    keys.type("\r");
    // Enter means go on, so the result is false whether or not the prompt appeared; only the text
    // on the console tells the two apart.
    EXPECT_FALSE(term::more_prompt());
    EXPECT_EQ(count_of(console.take(), more_text), c.asks ? 1u : 0u) << int(c.page) << " " << c.line_count;
    if (keys.left()) keys.read_key();
  }
}

TEST_F(prompts_test, force_more_asks_at_the_next_check) {
  board.user.set_byte(support::usr::page_length, 23);
  // Set beforehand so that the check below proves force_more clears it.
  set_cursor_moved(true);
  term::force_more();
  EXPECT_EQ(term::line_count(), 24);
  EXPECT_FALSE(term::local_screen().cursor_moved);
  keys.type("\r");
  term::more_prompt();
  EXPECT_EQ(count_of(console.written, more_text), 1u);
}

TEST_F(prompts_test, a_stopped_or_ended_listing_stops_without_asking) {
  term::line_count().stop();
  EXPECT_TRUE(term::more_prompt());
  set_line_count(1999);
  EXPECT_TRUE(term::more_prompt());
  // 24 would normally ask, so this case shows that a requested logoff is looked at before the page
  // length.
  set_line_count(24);
  run.logoff_requested = true;
  EXPECT_TRUE(term::more_prompt());
  EXPECT_EQ(console.written, "");
  // The time limit is checked on each of the three calls, though none of them got as far as a
  // prompt.
  EXPECT_EQ(rec.time_limit_checks, 3);
}

// A pending command survives a plain yes or no, but a different command typed at the prompt
// replaces it and stops the listing. In "n dir" the answer word is dropped and the rest becomes
// the command.
TEST_F(prompts_test, more_answers) {
  const struct {
    const char* typed;
    bool stop;
    int16_t line_count;
    const char* command_after;
    std::size_t prompts;
    std::size_t helps;
  } cases[] = {
      {"\r", false, 1, "NEXT", 1, 0},
      {"y\r", false, 1, "NEXT", 1, 0},
      {"yes please\r", false, 1, "NEXT", 1, 0},
      {"n\r", true, 1000, "NEXT", 1, 0},
      {"no\r", true, 1000, "NEXT", 1, 0},
      {"ns\r", false, term::non_stop, "NEXT", 1, 0},
      {"nsx\r", false, term::non_stop, "NEXT", 1, 0},
      {"dir\r", true, 1000, "DIR", 1, 0},
      {"dir a;b\r", true, 1000, "DIR A;B", 1, 0},
      {"n dir\r", true, 1000, "DIR", 1, 0},
      {"?\ry\r", false, 1, "NEXT", 2, 1},
      {"?x\ry\r", false, 1, "NEXT", 2, 0},  // not exactly "?": no help, asked again
      {"f 3\r\r", false, 1, "NEXT", 2, 0},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.typed);
    term::set_command_line("NEXT");
    term::set_command_word("WORD");
    // A nonzero value shows that the prompt's own tries do not leak into the caller's error count,
    // even when it has to ask again.
    run.input_error_count = 3;
    rec.help_shown.clear();
    EXPECT_EQ(more_after_a_page(c.typed), c.stop);
    EXPECT_EQ(term::line_count(), c.line_count);
    EXPECT_EQ(std::string(term::command_line()), c.command_after);
    EXPECT_EQ(term::input().command_word.str(), "WORD");
    EXPECT_EQ(run.input_error_count, 3);
    EXPECT_EQ(count_of(console.take(), more_text), c.prompts);
    EXPECT_EQ(rec.help_shown.size(), c.helps);
    EXPECT_EQ(keys.left(), 0u);
    EXPECT_FALSE(run.logoff_requested);
  }
  // Ten cases ask once and three ask twice: 10 + 6 = 16.
  EXPECT_EQ(rec.time_status_shown, 16);  // once per prompt shown
}

TEST_F(prompts_test, help_at_more_gets_the_rest_of_the_line_as_its_topic) {
  std::string topic;
  rec.on_help = [&topic](std::string_view name) {
    EXPECT_EQ(name, "VEXMORE");
    // The topic must be read during the help call, because the prompt puts the earlier command
    // line back before it returns.
    topic = std::string(term::command_line());
  };
  more_after_a_page("? download\r\r");
  EXPECT_EQ(topic, "DOWNLOAD");
}

TEST_F(prompts_test, the_next_command_after_no_starts_a_new_page) {
  EXPECT_TRUE(more_after_a_page("n\r"));
  EXPECT_TRUE(term::more_prompt());  // still stopped
  term::set_command_line("MENU");
  term::next_word();
  EXPECT_EQ(term::line_count(), 1);
}

// Nineteen answers are typed for twenty prompts, so the last pass ends the call without help being
// shown again.
TEST_F(prompts_test, twenty_passes_end_the_call) {
  std::string answers;
  for (int i = 0; i < 19; ++i) answers += "?\r";
  EXPECT_TRUE(more_after_a_page(answers));
  std::string shown = console.take();
  EXPECT_EQ(count_of(shown, more_text), 20u);  // the twentieth still asks
  EXPECT_EQ(rec.help_shown.size(), 19u);
  EXPECT_EQ(rec.logged, std::vector<std::string>{"+Excessive Input Errors!"});
  EXPECT_TRUE(run.logoff_requested);
  EXPECT_EQ(term::line_count(), term::stop_requested);
}

TEST_F(prompts_test, a_lost_caller_at_more_stops_the_listing) {
  run.local_caller = false;  // and no carrier
  EXPECT_TRUE(more_after_a_page(""));
  EXPECT_EQ(term::line_count(), term::stop_requested);
}

TEST_F(prompts_test, a_local_run_shows_no_time_left_at_more) {
  run.run_mode = support::run_mode::local;
  more_after_a_page("\r");
  EXPECT_EQ(rec.time_status_shown, 0);
}

TEST_F(prompts_test, the_listing_goes_on_in_its_colour_after_more) {
  run.graphics_on = true;
  term::out_text(term::x_code_escape("@X1E"));
  // Drops the colour escape just sent, so the one found at the end must have been sent again by
  // the prompt.
  console.take();
  more_after_a_page("\r");
  EXPECT_EQ(term::colors().current_color.str(), "\x1b[0;1;33;44m");
  EXPECT_TRUE(console.written.ends_with("\r\x1b[K\x1b[0m\x1b[0;1;33;44m"));
}

// With a page length of 8, a count of 3 does not ask by itself, but a moved cursor on row 10 does.
// A count of 1 overrides the row, since it means a fresh page.
TEST_F(prompts_test, a_positioned_cursor_counts_as_the_lines_shown) {
  board.user.set_byte(support::usr::page_length, 8);
  const struct {
    bool moved;
    int row;
    int16_t line_count;
    bool asks;
  } cases[] = {
      {true, 10, 3, true},    // the display filled ten rows
      {false, 10, 3, false},  // counted lines only
      {true, 10, 1, false},   // a new page was started since
      {true, 23, 3, false},   // the bottom row of the window is not taken
      {true, 1, 3, false},
  };
  for (auto c : cases) {
    term::goto_xy(1, c.row);
    // Set after goto_xy so that the case's own value holds, whatever the positioning did to the
    // flag.
    set_cursor_moved(c.moved);
    set_line_count(c.line_count);
    keys.type("\r");
    term::more_prompt();
    EXPECT_EQ(count_of(console.take(), more_text), c.asks ? 1u : 0u) << c.moved << " " << c.row;
    if (c.asks) {
      // Once asked, the old row must not count again, or the next check would ask at once.
      EXPECT_FALSE(term::local_screen().cursor_moved);
    }
    if (keys.left()) keys.read_key();
  }
}

}  // namespace
}  // namespace term_test
