// Line input and the prompts as the local console shows them: the editing
// keys, refused keys, the full field, dots for a password, the More prompt
// and its answers, non-stop commands, and long displays with pages off.
#include <gtest/gtest.h>

#include <ostream>

#include "tests/e2e/local_call.h"

using namespace e2e_local;

namespace {

const std::string rub_out = "\x08 \x08";
const std::string full_field = "\x07\x18\x08 \x08";
const std::string control_key = "\x18\x18\x18\x08\x08\x08   \x08\x08\x08";

std::string times(const std::string& text, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

// Types keys and Enter into the message field; the door then asks whether
// `message` is what the sysop wants.
void type_message(local_call& c, const std::string& keys, const std::string& message, call_site where = {}) {
  EXPECT_TRUE(c.run({{"", answer("E")}, {entry_heading, types(keys + "\r")}, {confirmation(message)}}, where));
}

// The echo that came between the field's start and the confirmation.
std::string echo_of(const local_call& c, const std::string& message) {
  const std::string out = c.door->out().text();
  const std::size_t start = out.rfind(entry_heading);
  const std::size_t end = out.rfind(confirmation(message));
  if (start == std::string::npos || end == std::string::npos || end < start) return "<not found>";
  // The rows come again when the door waits a while for the first key.
  std::string_view echo(out.data() + start + entry_heading.size(), end - start - entry_heading.size());
  skip_status_rows(echo);
  return std::string(echo);
}

void save_and_quit(local_call& c, call_site where = {}) {
  EXPECT_TRUE(c.run({{"", enter}, {reports_written}}, where));
  EXPECT_EQ(c.finish(where).code, 0);
}

}  // namespace

TEST(LineInput, EditingKeysAsTheConsoleShowsThem) {
  local_call c;
  ASSERT_TRUE(c.start_to_menu());
  // Backspace on an empty field does nothing; ESC erases all (the key after
  // it is no letter, so it stays a key of its own); TAB fills with blanks to
  // the next multiple of 4; backspace and DEL take one back; control keys
  // are answered and not taken.
  type_message(c, "\b" "wxyz\x1b" "12\tcde\b\x7f" "\x01" "!", "12  c!");
  EXPECT_EQ(echo_of(c, "12  c!"), "wxyz" + times(rub_out, 4) + "12  cde" + rub_out + rub_out + control_key + "!");
  save_and_quit(c);
  EXPECT_EQ(c.read("LASTSYS.TXT"), sysop_entry("SYSOP", "12  c!"));
}

TEST(LineInput, AFullFieldAnswersEveryFurtherKeyAndKeepsItsText) {
  local_call c;
  ASSERT_TRUE(c.start_to_menu());
  // TAB at a multiple of 4 still tries one blank; in a full field that blank
  // is answered like any key.
  const std::string seventy = times("abcdefg", 10);
  type_message(c, "abcd\t" + seventy.substr(8) + "XY\t", "abcd    " + seventy.substr(8));
  EXPECT_EQ(echo_of(c, "abcd    " + seventy.substr(8)), "abcd    " + seventy.substr(8) + times(full_field, 3));
  // The confirmation's field holds one key.
  ASSERT_TRUE(c.run({{"", types("yy\r")}, {"y" + full_field + reports_written}}));
  EXPECT_EQ(c.finish().code, 0);
  EXPECT_EQ(c.read("LASTSYS.TXT"), sysop_entry("SYSOP", "abcd    " + seventy.substr(8)));
}

TEST(LineInput, CtrlKCancelsAndTheLineIsDrawnAgain) {
  local_call c;
  ASSERT_TRUE(c.start_to_menu());
  // Keys typed before the Ctrl-K is seen are cancelled with the output, so
  // each waits for the echo of the one before.
  ASSERT_TRUE(c.run({
      {"", answer("E")},
      {entry_heading, types("abc")},
      {"abc", control('K')},
      // The abort mark on a line of its own, then the field's line again
      // (its prompt was the blank after the ruler) with what was typed.
      {"^K\r\n\r\n abc", answer("d")},
      {"d" + confirmation("abcd")},
  }));
  save_and_quit(c);
  EXPECT_EQ(c.read("LASTSYS.TXT"), sysop_entry("SYSOP", "abcd"));
}

// Keys in 128-168, 224-246 and 251-254 are refused unless PCBOARD.DAT
// line 71 lets every character in; box drawing and the rest pass.
class KeyFilter : public ::testing::TestWithParam<bool> {};

TEST_P(KeyFilter, RefusedKeysAreNeitherShownNorTaken) {
  const bool all_characters = GetParam();
  local_call c;
  c.files.dat.all_characters_input(all_characters);
  ASSERT_TRUE(c.start_to_menu());
  const std::string keys = "a\x80\xA8\xA9\xC4\xDF\xE0\xF6\xF7\xFA\xFB\xFE" "b";
  const std::string taken = all_characters ? keys : std::string("a\xA9\xC4\xDF\xF7\xFA" "b");
  type_message(c, keys, taken);
  EXPECT_EQ(echo_of(c, taken), taken);
  save_and_quit(c);
  EXPECT_EQ(c.read("LASTSYS.TXT"), sysop_entry("SYSOP", taken));
}

INSTANTIATE_TEST_SUITE_P(LineInput, KeyFilter, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "all_characters" : "filtered"; });

TEST(LineInput, APasswordIsEchoedAsDots) {
  // The door's one hidden field: the password of a protected file that a
  // word typed at a prompt asks to see (translation table and file-security
  // list of the board).
  local_call c;
  c.b.write("VEXXMORE", "0 BULL DISP-C:\\BULLETIN\r\n");
  c.b.write("FSEC", ",BULLETIN,0,SECRET\r\n");
  c.b.write("BULLETIN", "The bulletin\r\n");
  ASSERT_TRUE(c.start());
  auto& d = *c.door;
  ASSERT_TRUE(c.run({
      {press_enter, answer("BULL")},
      {"Enter password for (BULLETIN) access: ", answer("secret")},
      {"......\r\nThe bulletin\r\n"},
  }));
  EXPECT_EQ(d.output().find("secret"), std::string::npos);
  ASSERT_TRUE(c.run({{menu_line, answer("Q")}}));
  EXPECT_EQ(d.wait_exit().code, 0);
}

// A welcome display longer than the sysop's page of 10 lines.
struct more_case {
  const char* answer;
  int last_line;    // the last welcome line shown
  int more_prompts;  // how many times "More:" came
  const char* what;
};
// Shown by its name in test listings.
void PrintTo(const more_case& k, std::ostream* os) { *os << k.what; }

class MorePrompt : public ::testing::TestWithParam<more_case> {};

TEST_P(MorePrompt, AnswersGoOnStopOrGoNonStop) {
  const more_case& k = GetParam();
  local_call c;
  c.files.users.record(1).page_length = 10;
  c.welcome.clear();
  for (int i = 1; i <= 30; ++i) c.welcome += "Line " + std::to_string(100 + i).substr(1) + "\r\n";
  ASSERT_TRUE(c.start());
  auto& d = *c.door;
  const std::string more = "More: (Enter) or (Y)es, (N)o, (NS)non-stop? ";
  // The page: four lines of the door (the yellow line, a blank, the welcome
  // line, a blank) and seven of the file.
  ASSERT_TRUE(d.wait_for("Line 07\r\n"));
  ASSERT_TRUE(d.wait_for(more));
  EXPECT_TRUE(only_status_rows(d.out().unmatched())) << "nothing more until answered";
  d.type_line(k.answer);
  // The prompt is erased: its line, the line feed before it and what was
  // typed, twice (the answer also counts as the command's length).
  const std::string answer = k.answer;
  const std::string erased = "\r" + std::string(1 + more.size() + 2 * answer.size(), ' ') + "\r";
  ASSERT_TRUE(d.wait_for(answer + erased));
  for (int prompts = 1; prompts < k.more_prompts; ++prompts) {
    ASSERT_TRUE(d.wait_for(more));
    d.enter();
  }
  ASSERT_TRUE(d.wait_for(press_enter));
  const std::string out = d.output();
  const std::string last = "Line " + std::to_string(100 + k.last_line).substr(1) + "\r\n";
  EXPECT_NE(out.find(last), std::string::npos) << printable(out);
  if (k.last_line < 30) {
    EXPECT_EQ(out.find("Line " + std::to_string(101 + k.last_line).substr(1)), std::string::npos);
  }
  std::size_t count = 0;
  for (std::size_t p = out.find(more); p != std::string::npos; p = out.find(more, p + 1)) ++count;
  EXPECT_EQ(count, static_cast<std::size_t>(k.more_prompts));
  d.enter();
  ASSERT_TRUE(d.wait_for(menu_line));
  d.type_line("Q");
  EXPECT_EQ(d.wait_exit().code, 0);
}

INSTANTIATE_TEST_SUITE_P(LineInput, MorePrompt,
                         ::testing::Values(more_case{"", 30, 3, "enter"}, more_case{"Y", 30, 3, "yes"},
                                           more_case{"y", 30, 3, "lower_case_yes"},
                                           more_case{"N", 7, 1, "no"}, more_case{"NS", 30, 1, "non_stop"},
                                           more_case{"E", 7, 1, "a_command"}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(LineInput, NonStopAfterACommandWord) {
  // A plain-text report of 20 lines and a page of 6: " NS" or ";NS" at the
  // end of the command shows it without a pause; anything else is taken as
  // typed.
  local_call c;
  c.files.users.record(1).page_length = 6;
  std::string report;
  for (int i = 1; i <= 20; ++i) report += "Report line " + std::to_string(i) + "\r\n";
  c.b.write("LASTCALL.TXT", report);
  ASSERT_TRUE(c.start_to_menu());
  auto& d = *c.door;
  const std::string more = "More: (Enter) or (Y)es, (N)o, (NS)non-stop? ";
  for (const char* command : {"D NS", "d;ns", "D"}) {
    SCOPED_TRACE(command);
    d.type_line(command);
    const bool non_stop = std::string(command) != "D";
    if (!non_stop) {
      ASSERT_TRUE(d.wait_for(more));
      d.type_line("NS");
    }
    ASSERT_TRUE(d.wait_for("Report line 20\r\n"));
    ASSERT_TRUE(d.wait_for(press_enter));
    EXPECT_EQ(d.output().find(more), non_stop ? std::string::npos : d.output().rfind(more));
    d.enter();
    ASSERT_TRUE(d.wait_for(menu_line));
  }
  // Not at the end, or not " NS", is no D; nor is a whole word, another
  // letter or an empty line: the menu again.
  for (const char* command : {"D NSX", "D NS X", "NS", "DISPLAY", "X", ""}) {
    SCOPED_TRACE(command);
    d.type_line(command);
    ASSERT_TRUE(d.wait_for(std::string(command) + "\r\n\r\n" + menu_line));
  }
  d.type_line("Q");
  EXPECT_EQ(d.wait_exit().code, 0);
}

// With pages off (the sysop's page length 5 or less, or a run-mode word
// ending in G) nothing resets the line count during a display; a display
// of more lines than the count's special values must still be shown whole.
struct pages_off_case {
  int page_length;
  const char* run_mode_word;
  const char* what;
};
// Shown by its name in test listings.
void PrintTo(const pages_off_case& k, std::ostream* os) { *os << k.what; }

class PagesOff : public ::testing::TestWithParam<pages_off_case> {};

TEST_P(PagesOff, ALongDisplayIsShownWholeWithoutAPause) {
  const pages_off_case& k = GetParam();
  local_call c;
  c.files.users.record(1).page_length = static_cast<uint8_t>(k.page_length);
  c.welcome.clear();
  for (int i = 1; i <= 2500; ++i) c.welcome += "Line " + std::to_string(i) + "\r\n";
  std::vector<std::string> words = door_words();
  if (*k.run_mode_word) words.push_back(k.run_mode_word);
  words.push_back("LOCAL");
  ASSERT_TRUE(c.start(words));
  auto& d = *c.door;
  ASSERT_TRUE(c.run({{"Line 2500\r\n"}, {press_enter}}));
  const std::string out = d.output();
  EXPECT_EQ(out.find("More:"), std::string::npos);
  EXPECT_EQ(out.find("^K"), std::string::npos);
  ASSERT_TRUE(c.run({{"", enter}, {menu_line, answer("Q")}}));
  EXPECT_EQ(d.wait_exit().code, 0);
}

INSTANTIATE_TEST_SUITE_P(LineInput, PagesOff,
                         ::testing::Values(pages_off_case{5, "", "page_length_5"},
                                           pages_off_case{0, "", "page_length_0"},
                                           pages_off_case{23, "NG", "no_pauses"}),
                         [](const auto& info) { return std::string(info.param.what); });
