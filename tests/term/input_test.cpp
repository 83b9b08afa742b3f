// Keys and line input: where wait_key takes its keys from, what it does
// while it waits (time-out bells, status refresh, the chat exception,
// midnight), the line editor, and the command-word routines.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/false_alarms.h"
#include "term_fixture.h"
#include "tests/term/line_count_setter.h"
#include "tests/term/term_state_access.h"

namespace term_test {
namespace {

using support::board;
using support::run;

// The queues these tests fill (typeahead, the redirected file, the keyboard) and the recorder rec
// come from the base fixture. Hooks put on rec run inside wait_key, which lets a test change the
// state in the middle of a wait.
class input_test : public term_test {
 protected:
  // Seconds into the wait of each bell the console heard.
  std::vector<int32_t> bells_since(int32_t start) {
    // Only a write that consists of the bell alone counts. A refused key in a full field also
    // rings, but the tests that use this helper never fill a field.
    std::vector<int32_t> at;
    for (auto& w : console.writes)
      if (w.bytes == "\x07") at.push_back(w.second - start);
    return at;
  }
  // Works on seconds of the day, so it is only good for waits that stay within one day. The
  // midnight test compares the recorded seconds directly.
  static std::vector<int32_t> relative(const std::vector<int32_t>& seconds, int32_t start) {
    std::vector<int32_t> r;
    for (int32_t s : seconds) r.push_back(s - start);
    return r;
  }
};

// One wait takes one key, and a later source is asked only when the earlier ones are empty: "ab",
// then "xy", then "k".
TEST_F(input_test, keys_come_from_typeahead_then_the_input_file_then_the_keyboard) {
  term::type_ahead("ab");
  rec.redirected = "xy";
  keys.type("k");
  std::string got;
  std::vector<bool> remote;
  for (int i = 0; i < 5; ++i) {
    // Set before each wait so that a false afterwards proves wait_key cleared it. Typeahead leaves
    // the mark as it was; the file and the local keyboard reset it.
    set_waiting_remote(true);
    got.push_back(static_cast<char>(term::wait_key().byte));
    remote.push_back(term::input().waiting_remote);
  }
  EXPECT_EQ(got, "abxyk");
  // Keys from the file and the local keyboard are the sysop's.
  EXPECT_EQ(remote, (std::vector<bool>{true, true, false, false, false}));
}

// An extended key goes to the sysop_key hook with its scan code and the wait reports nothing_key.
// The byte 0xE3 from the local keyboard also becomes nothing_key, so a typed character cannot pass
// for the end of input. Ctrl-C arrives as plain 3 and asks for no logoff.
TEST_F(input_test, local_special_keys) {
  keys.type_extended(0x44);
  keys.type("\xE3");
  keys.type("\x03");  // Ctrl-C is a key like any other
  EXPECT_EQ(term::wait_key(), support::nothing_key);
  EXPECT_EQ(rec.sysop_keys, std::vector<uint8_t>{0x44});
  EXPECT_EQ(term::wait_key(), support::nothing_key);
  EXPECT_EQ(term::wait_key(), support::key_press::typed(3));
  EXPECT_FALSE(run.logoff_requested);
}

// The same byte means different things by source: 0xE3 ends the input when it comes from typeahead
// or the file, while from the local keyboard it is nothing. 0xFF stands for nothing_key and 0x0B
// for output_aborted_key.
TEST_F(input_test, the_host_codes_typed_ahead_or_read_from_a_file_stand_for_their_states) {
  // The literal is split before the a because a hex escape takes every hex digit that follows, and
  // a is one.
  term::type_ahead("\xFF\x0B\xE3" "a");
  rec.redirected = "\xE3\xFF";
  const support::key_press expected[] = {support::nothing_key,       support::output_aborted_key,
                                         support::no_more_input_key, support::key_press::typed('a'),
                                         support::no_more_input_key, support::nothing_key};
  for (const auto& key : expected) EXPECT_EQ(term::wait_key(), key);
}

// Three waits, one for each key source, must each select the class once, so no early return may
// skip the selection.
TEST_F(input_test, the_time_class_of_the_caller_is_current_again_after_every_wait) {
  rec.time_class = 'Q';
  term::type_ahead("a");
  rec.redirected = "b";
  keys.type("c");
  for (int i = 0; i < 3; ++i) term::wait_key();
  EXPECT_EQ(rec.classes_selected, (std::vector<char>{'Q', 'Q', 'Q'}));
}

// The time limit check runs before the keyboard is read. Once it requests a logoff the wait
// answers 227 (0xE3) and the key typed earlier stays in the queue.
TEST_F(input_test, logoff_ends_every_wait_with_227) {
  keys.type("a");
  rec.on_time_limit_check = [] { run.logoff_requested = true; };
  EXPECT_EQ(term::wait_key(), support::no_more_input_key);
  EXPECT_EQ(keys.left(), 1u);
}

// A redisplay request does two things: it throws away the typeahead and puts the line counter at
// output_aborted. The next wait finds the counter in that state and reports it, so "zz" is never
// delivered.
TEST_F(input_test, a_redisplay_request_answers_ctrl_k) {
  term::type_ahead("zz");
  term::request_redisplay();
  EXPECT_EQ(term::output().typeahead.str(), "");
  EXPECT_EQ(term::line_count(), term::output_aborted);
  EXPECT_EQ(term::wait_key(), support::output_aborted_key);
}

// No line is attached here, so the wait must return by itself instead of idling until a time-out.
// The wait counts as one for the remote caller, hence the mark stays true.
TEST_F(input_test, a_remote_call_without_carrier_gets_227) {
  run.local_caller = false;
  EXPECT_EQ(term::wait_key(), support::no_more_input_key);
  EXPECT_TRUE(term::input().waiting_remote);
}

// The limit is given in minutes: 3 gives 180 seconds. The status is redrawn 2, 30, 55 and 58
// seconds into each minute of the wait. A bell joins the redraw only near the end: at 90 seconds
// there is none, from 115 on each redraw has one.
TEST_F(input_test, the_keyboard_time_out_rings_before_it_ends_the_call) {
  board.dat.keyboard_timeout = 3;
  int32_t start = now_seconds();
  EXPECT_EQ(term::wait_key(), support::no_more_input_key);

  EXPECT_EQ(now_seconds() - start, 180);
  EXPECT_EQ(bells_since(start), (std::vector<int32_t>{115, 118, 122, 150, 175, 178}));
  EXPECT_EQ(relative(rec.status_redraws, start),
            (std::vector<int32_t>{2, 30, 55, 58, 62, 90, 115, 118, 122, 150, 175, 178}));
  EXPECT_EQ(rec.logged, std::vector<std::string>{"+Keyboard Time Expired!"});
  EXPECT_TRUE(run.logoff_requested);
  EXPECT_TRUE(console.written.ends_with("\r\n"));  // the message stands on a new line
}

// A limit of 0 means no limit. The key comes after 300 seconds, so five full minutes with four
// redraws each must pass, without a bell and without a logoff.
TEST_F(input_test, without_a_time_out_the_wait_goes_on_and_the_status_is_refreshed) {
  board.dat.keyboard_timeout = 0;
  int32_t start = now_seconds();
  // type_at takes milliseconds of the day, whereas the redraw times are kept in seconds.
  keys.type_at(clock.ms_of_day() + 300'000, 'k');
  EXPECT_EQ(term::wait_key(), support::key_press::typed('k'));

  std::vector<int32_t> expected;
  for (int minute = 0; minute < 5; ++minute)
    for (int s : {2, 30, 55, 58}) expected.push_back(minute * 60 + s);
  EXPECT_EQ(relative(rec.status_redraws, start), expected);
  EXPECT_EQ(bells_since(start), std::vector<int32_t>{});
  EXPECT_FALSE(run.logoff_requested);
}

// The limit is 60 seconds and the key comes after 200, so without the chat exception the call
// would have ended before the key was read.
TEST_F(input_test, the_time_out_never_runs_out_during_a_chat) {
  board.dat.keyboard_timeout = 1;
  run.chat_active = true;
  keys.type_at(clock.ms_of_day() + 200'000, 'k');
  EXPECT_EQ(term::wait_key(), support::key_press::typed('k'));
  EXPECT_FALSE(run.logoff_requested);
  EXPECT_TRUE(rec.logged.empty());
}

// Elapsed time is the difference of two seconds of the day, which breaks when the clock returns to
// 0, so the wait takes midnight as a new start. The ten seconds already waited are not counted:
// the call ends at second 60, not at 50.
TEST_F(input_test, a_wait_across_midnight_starts_counting_again) {
  clock.set(1992, 5, 26, 23, 59, 50);
  board.dat.keyboard_timeout = 1;
  EXPECT_EQ(term::wait_key(), support::no_more_input_key);
  // Ten seconds before midnight and a full minute after it.
  EXPECT_EQ(now_seconds(), 60);
  // 86392 is 23:59:52, two seconds into the wait. After midnight the schedule begins again at
  // second 2.
  EXPECT_EQ(rec.status_redraws, (std::vector<int32_t>{86392, 2, 30, 55, 58}));
}

// ---- line input ----

struct edit_case {
  // One line typed into an empty field. The keys end with a carriage return, which ends the entry
  // and is neither stored nor shown.
  const char* name;
  std::string keys;
  // The limit passed to line_input; the target in the table's test holds 255, so this is the one
  // that counts.
  uint8_t max_len;
  // When false each stored character shows as a dot.
  bool echo;
  // Copied to board.dat.all_characters, which switches the filter for high codes off.
  bool all_characters;
  std::string target;
  std::string shown;  // what follows the prompt on the screen
};

// A tab fills with spaces to the next multiple of four, but not past the limit: 5 characters
// become 8, and 9 of 10 become 10. Keys beyond a full field ring and flash a mark that is rubbed
// out at once. A control character flashes three marks twice; 0x1C does so although key_filter
// lets it through. The refused high codes 0x80 and 0xA8 vanish without any sign. Erasing one
// character takes backspace, space, backspace, and on an empty field nothing is sent.
const edit_case edit_cases[] = {
    {"plain", "abc\r", 20, true, false, "abc", "abc"},
    {"backspace", "ab\bc\r", 20, true, false, "ac", "ab\b \bc"},
    {"delete", "ab\x7f\x7f\x7fx\r", 20, true, false, "x", "ab\b \b\b \bx"},
    {"escape_erases_all", "abc\x1b" "d\r", 20, true, false, "d", "abc\b \b\b \b\b \bd"},
    {"tab_in_empty_field", "\t|\r", 10, true, false, "    |", "    |"},
    {"tab_at_5", "12345\t\r", 10, true, false, "12345   ", "12345   "},
    {"tab_at_9_of_10", "123456789\t\r", 10, true, false, "123456789 ", "123456789 "},
    {"tab_in_full_field", "12345\t\r", 5, true, false, "12345", "12345\x07\x18\x08 \x08"},
    {"full_field", "1234567\r", 5, true, false, "12345", "12345\x07\x18\x08 \x08\x07\x18\x08 \x08"},
    {"hidden", "abc\r", 20, false, false, "abc", "..."},
    {"refused_high_key", "a\x80\xa8\xa9\r", 20, true, false, "a\xa9", "a\xa9"},
    {"all_characters", "a\x80\r", 20, true, true, "a\x80", "a\x80"},
    {"control_character", "a\x03\x1c" "b\r", 20, true, false, "ab",  // Ctrl-C included
     "a\x18\x18\x18\x08\x08\x08   \x08\x08\x08\x18\x18\x18\x08\x08\x08   \x08\x08\x08" "b"},
    {"line_feed_and_nothing_keys", "a\n\xff" "b\r", 20, true, false, "ab", "ab"},
    {"backspace_on_empty", "\b\x1b" "a\r", 20, true, false, "a", "a"},
    {"box_drawing_passes", "\xc9\xcd\xbb\r", 20, true, false, "\xc9\xcd\xbb", "\xc9\xcd\xbb"},
};

// All cases run in one test on the same screen, so what one leaves behind must not reach the next.
// Checking that no key is left shows that line_input read exactly up to the carriage return.
TEST_F(input_test, line_editing) {
  for (const edit_case& c : edit_cases) {
    SCOPED_TRACE(c.name);
    board.dat.all_characters = c.all_characters;
    // The carriage return empties current_line; otherwise the comparison below would also find the
    // previous prompt.
    term::out_char('\r');  // a fresh screen line
    term::out_text("Name: ");
    // Takes away the prompt, so that the next take holds only what the field itself wrote.
    console.take();
    support::counted_str<255> target;
    keys.type(c.keys);
    term::line_input(target, c.max_len, c.echo);
    EXPECT_EQ(target.str(), c.target);
    EXPECT_EQ(console.take(), c.shown);
    EXPECT_EQ(keys.left(), 0u);
    // The line on the screen is the prompt and what the field shows.
    EXPECT_EQ(term::output().current_line.str(), "Name: " + (c.echo ? c.target : std::string(c.target.size(), '.')));
    EXPECT_EQ(term::line_count(), 1);
  }
}

// The counter at 17 stands for a page partly filled. Input sets it back to 1, since the reader has
// seen what is above the prompt. The chat request is looked for once per line, not once per key,
// while disconnect checks may come more often.
TEST_F(input_test, line_input_starts_a_page_and_looks_for_chat_requests) {
  set_line_count(17);
  support::counted_str<10> target;
  keys.type("\r");
  term::line_input(target, 10, true);
  EXPECT_EQ(term::line_count(), 1);
  EXPECT_EQ(rec.chat_request_checks, 1);
  EXPECT_GE(rec.disconnect_checks, 1);
}

// The limit of 255 is larger than the 6 characters the target can hold, so the capacity must win.
// The first tab gives 4 spaces, the second stops at 6, and the third tab and "abc" are refused.
TEST_F(input_test, a_field_never_grows_past_its_text) {
  support::counted_str<6> small;
  keys.type("\t\t\tabc\r");
  term::line_input(small, 255, true);
  EXPECT_EQ(small.str(), "      ");
}

// The redraw is made from current_line, which holds the prompt and the echo so far: "^K" and a new
// line, then a return and "Name: ab". Editing goes on from there, so the c lands behind the b.
TEST_F(input_test, ctrl_k_redraws_the_prompt_and_what_was_typed) {
  term::out_text("Name: ");
  console.take();
  support::counted_str<255> target;
  keys.type("ab\x0b" "c\r");
  term::line_input(target, 20, true);
  EXPECT_EQ(target.str(), "abc");
  EXPECT_EQ(console.take(), "ab^K\r\n\rName: abc");
  EXPECT_EQ(term::line_count(), 1);
}

TEST_F(input_test, a_ctrl_k_the_serial_interrupt_took_shows_one_mark) {
  // The interrupt-driven driver cancels the output itself when the caller's
  // Ctrl-K comes in, while the door waits; the wait then only reports the
  // cancelled output. One Ctrl-K, one mark, as with a Ctrl-K the wait read.
  term::out_text("Name: ");
  console.take();
  support::counted_str<255> target;
  bool taken = false;
  // Plays the interrupt: it cancels once, as soon as "ab" is stored. Without the taken flag each
  // later check would cancel again and add more marks.
  rec.on_time_limit_check = [&] {
    if (taken || target.str() != "ab") return;
    taken = true;
    term::cancel_output();
  };
  keys.type("ab");
  // The c and the return come seconds later, so the door is idle in its wait when the hook
  // cancels.
  keys.type_at(clock.ms_of_day() + 5'000, 'c');
  keys.type_at(clock.ms_of_day() + 6'000, '\r');
  term::line_input(target, 20, true);
  EXPECT_TRUE(taken);
  EXPECT_EQ(target.str(), "abc");
  EXPECT_EQ(console.take(), "ab^K\r\n\rName: abc");
}

// The redraw must come from what the screen showed, never from the target, or a Ctrl-K would
// reveal a password.
TEST_F(input_test, a_hidden_entry_is_redrawn_as_dots) {
  term::out_text("Password: ");
  console.take();
  support::counted_str<255> target;
  keys.type("ab\x0b" "c\r");
  term::line_input(target, 20, false);
  EXPECT_EQ(target.str(), "abc");
  EXPECT_EQ(console.take(), "..^K\r\n\rPassword: ...");
  EXPECT_EQ(term::output().current_line.str(), "Password: ...");
}

// The sysop key asks for the redisplay from within the wait. The line is then redrawn after a
// plain return, without "^K" and without a new line. The request empties the typeahead, yet the c
// survives because it is still in the keyboard's queue.
TEST_F(input_test, a_redisplay_request_during_input_redraws_without_the_mark) {
  rec.on_sysop_key = [](uint8_t) { term::request_redisplay(); };
  term::out_text("Name: ");
  console.take();
  support::counted_str<255> target;
  keys.type("ab");
  keys.type_extended(0x44);
  keys.type("c\r");
  term::line_input(target, 20, true);
  EXPECT_EQ(target.str(), "abc");
  EXPECT_EQ(console.take(), "ab\rName: abc");
}

// line_input keeps what the target already holds and offers it for editing: "xy" appears behind
// the prompt and a bare return accepts it.
TEST_F(input_test, an_abort_pending_before_input_shows_the_mark_and_the_prompt) {
  term::out_text("Name: ");
  term::cancel_output();
  console.take();
  support::counted_str<255> target = "xy";
  keys.type("\r");
  term::line_input(target, 20, true);
  EXPECT_EQ(console.take(), "^K\r\n\rName: xy");
  EXPECT_EQ(target.str(), "xy");
}

// The target becomes the single character 0xE3 in place of what was typed, which is how callers
// learn that the input has ended. They must test for it before using the text.
TEST_F(input_test, no_more_input_gives_the_227_text_at_once) {
  term::out_text("Name: ");
  support::counted_str<255> target;
  keys.type("a");
  int checks = 0;
  rec.on_time_limit_check = [&checks] {
    // The check runs many times in a wait; by the third the a has been read and echoed, so the
    // logoff falls in the middle of the line.
    if (++checks == 3) run.logoff_requested = true;
  };
  term::line_input(target, 20, true);
  EXPECT_EQ(target.str(), "\xE3");
  EXPECT_EQ(term::output().current_line.str(), "Name: a");  // left as it was
}

// After 78 dashes the a fills column 79. The cursor then stands at column 80, which is left
// unused: the b is preceded by a new line. The break goes to the screen only and not into the
// text.
TEST_F(input_test, typing_at_column_80_starts_a_new_line_first) {
  term::out_text(std::string(78, '-'));
  support::counted_str<255> target;
  keys.type("ab\r");
  console.take();
  term::line_input(target, 20, true);
  EXPECT_EQ(console.take(), "a\r\nb");
  EXPECT_EQ(target.str(), "ab");
}

// Unlike line_input, which edits what it finds, get_line drops the old text first.
TEST_F(input_test, get_line_starts_from_an_empty_target) {
  support::counted_str<255> target = "old";
  keys.type("new\r");
  term::get_line(target, 10);
  EXPECT_EQ(target.str(), "new");
}

// 0 is the answer for a refused key. Of the control codes 8, 9, 13, 27 to 29 and 31 pass; above
// 127 only 169 to 223 and 247 to 250 do. With all_characters set every code comes back unchanged.
TEST_F(input_test, key_filter_refuses_controls_and_the_upper_ranges) {
  std::string refused;
  for (int k = 0; k < 256; ++k)
    if (term::key_filter(static_cast<uint8_t>(k)) == 0) refused.push_back(static_cast<char>(k));
  std::string expected;
  // Both ends of a range are included. The ranges must be added in rising order, because the loop
  // above collects the refused codes in that order.
  auto add = [&expected](int from, int to) {
    for (int k = from; k <= to; ++k) expected.push_back(static_cast<char>(k));
  };
  add(0, 7);
  add(10, 12);
  add(14, 26);
  add(30, 30);
  add(128, 168);
  add(224, 246);
  add(251, 255);
  EXPECT_EQ(refused, expected);

  board.dat.all_characters = true;
  for (int k = 0; k < 256; ++k) EXPECT_EQ(term::key_filter(static_cast<uint8_t>(k)), k);
}

// ---- command words ----

TEST_F(input_test, take_word) {
  // Blanks before the word are skipped, and exactly one separator after it is removed: "one  two "
  // leaves " two" with one blank in front. Blanks at the end of the rest are dropped.
  const struct {
    const char* source;
    std::string word;
    const char* rest;
  } cases[] = {
      {"  dir,abc", "dir", "abc"},
      {"x", "x", ""},
      {"a;b c", "a", "b c"},
      {"one  two ", "one", " two"},
      {" \t ", "", ""},
      {"", "", ""},
  };
  for (auto c : cases) {
    support::counted_str<255> source = c.source;
    EXPECT_EQ(term::take_word(source).str(), c.word) << c.source;
    EXPECT_EQ(source.str(), c.rest) << c.source;
  }
  FALSE_ALARM_GCC_STRING_BOUNDS_BEGIN
  support::counted_str<255> long_word{std::string(200, 'w') + " tail"};
  // A word is cut at 128 characters, and the other 72 are thrown away too. Left in the source,
  // they would be taken as the next word.
  FALSE_ALARM_GCC_STRING_BOUNDS_END
  EXPECT_EQ(term::take_word(long_word).str(), std::string(128, 'w'));
  EXPECT_EQ(long_word.str(), "tail");
}

// The value is made of all digits in the word, whatever stands between them: A12B3 gives 123, and
// a word without digits gives 0.
TEST_F(input_test, next_word_takes_words_and_their_value) {
  term::set_command_line("XYZ A12B3 Q");
  term::next_word();
  EXPECT_EQ(term::input().command_word.str(), "XYZ");
  EXPECT_EQ(term::input().command_value, 0);
  term::next_word();
  EXPECT_EQ(term::input().command_word.str(), "A12B3");
  EXPECT_EQ(term::input().command_value, 123);
  term::next_word();
  EXPECT_EQ(term::input().command_word.str(), "Q");
  // The word before was A12B3, so a second letter left over from it would show here.
  EXPECT_EQ(term::input().command_word[1], '\0');  // a one-letter word has no second letter
  EXPECT_EQ(std::string(term::command_line()), "");
}

// Counts from 1000 to 1999 go back to 1 when the next word is taken; the edges 999 and 2000 and
// the non_stop state stay as they are.
TEST_F(input_test, the_next_command_after_a_no_starts_a_new_page) {
  const struct {
    int16_t before;
    int16_t after;
  } cases[] = {{999, 999}, {1000, 1}, {1999, 1}, {2000, 2000}, {term::non_stop, term::non_stop}};
  for (auto c : cases) {
    set_line_count(c.before);
    term::next_word();
    EXPECT_EQ(term::line_count(), c.after) << c.before;
  }
}

// Undoes next_word: the word goes in front of the line with one blank between them. No blank is
// added when either is empty, and blanks at the end are trimmed.
TEST_F(input_test, push_back_word) {
  const struct {
    const char* word;
    const char* buffer;
    const char* after;
  } cases[] = {
      {"DIR", "A B", "DIR A B"},
      {"DIR", "", "DIR"},
      {"", "A B  ", "A B"},
  };
  for (auto c : cases) {
    term::set_command_word(c.word);
    term::set_command_line(c.buffer);
    term::push_back_word();
    EXPECT_EQ(std::string(term::command_line()), c.after) << c.word << "|" << c.buffer;
  }
}

}  // namespace
}  // namespace term_test
