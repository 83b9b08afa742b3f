#include "macros/translate.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/file_services.h"
#include "host/hooks.h"
#include "macros_fixture.h"
#include "platform/doubles/program_double.h"
#include "support/hooks.h"
#include "term/hooks.h"

namespace {

using namespace support;

constexpr const char* table =
    "; the board's own commands\r\n"
    "10 BULL DISP-BULLETIN.TXT NEXT\r\n"
    "0 X\r\n"
    "0 G GOODBYE\r\n"
    "   \r\n"
    "20 ARC EXEC-ARCVIEW.BAT\r\n"
    "5 HELP ; show help\r\n"
    "0,COMMA,ONE,TWO\r\n"
    "50 SECRET FIRST\r\n"
    "0 SECRET SECOND\r\n"
    "0 SECRET THIRD\r\n"
    "0 BARE EXEC-\r\n";

class translation : public macros_test {
 protected:
  void SetUp() override {
    macros_test::SetUp();
    std::string text(table);
    // The sysop's colour codes give nothing for a caller without graphics:
    // the command cut to its length still fits the host's command line.
    text += "0 LONG EXEC-X";
    for (int i = 0; i < 25; ++i) text += "@X1F";
    text += "\r\n";
    dir.write("VEXXMORE", text);
    dir.write("BULLETIN.TXT", "Bulletin $FIRST$\n");
    dir.write("FSEC", ",BULLETIN.TXT,0,\r\n");
    savestr(board.dat.file_security_list, "FSEC");
    run.caller_first_name = "JOHN";
    run.caller_security = 20;
  }
  // The command line after the caller typed it at a prompt.
  std::string after(std::string_view typed) {
    counted_str<255> command = typed;
    to_upper(command);
    term::set_command_line(command);
    macros::translate("VEXXMORE");
    return std::string(term::command_line());
  }
};

TEST_F(translation, WordsAreReplacedByTheFirstLineTheCallerMayUse) {
  struct {
    int16_t security;
    const char* typed;
    const char* command_line;
  } cases[] = {
      {20, "g", "GOODBYE"},          {20, "G NOW", "GOODBYE NOW"},  {20, "X REST", "REST"},
      {20, "X", ""},                 {20, "help me", "ME"},         {20, "COMMA", "ONE,TWO"},
      {20, "NOTHING HERE", "NOTHING HERE"}, {20, "GG", "GG"},      {20, "g;ns", "GOODBYE NS"},
      // The first line that matches and that the level reaches; later lines never.
      {50, "SECRET", "FIRST"},       {20, "SECRET", "SECOND"},
      // Levels are the digits of the first word.
      {4, "HELP", "HELP"},           {5, "HELP", ""},
      {20, "", ""},
  };
  for (const auto& c : cases) {
    run.caller_security = c.security;
    EXPECT_EQ(after(c.typed), c.command_line) << c.typed << " at " << c.security;
  }
  EXPECT_EQ(host::line_comment_char(), ';');
}

TEST_F(translation, DisplayRequestsShowTheFileForCallersWithTheLevel) {
  EXPECT_EQ(after("BULL"), "NEXT");
  EXPECT_EQ(seen.shown, "Bulletin JOHN\r\n");
  EXPECT_EQ(files->calls(platform::file_call::open, "FSEC"), 1);
  seen.shown.clear();
  run.caller_security = 5;
  EXPECT_EQ(after("BULL"), "BULL");
  EXPECT_EQ(seen.shown, "");
  // Stopped at its More prompt, the display is followed by the Enter pause.
  run.caller_security = 10;
  dir.write("BULLETIN.TXT", "one\ntwo\nthree\n");
  seen.stop_at = {seen.more_checks + 3};
  EXPECT_EQ(after("BULL"), "NEXT");
  EXPECT_EQ(seen.waits, 1);
  // A file that is refused is logged.
  dir.write("FSEC", ",BULLETIN.TXT,100,\r\n");
  EXPECT_EQ(after("BULL"), "NEXT");
  EXPECT_EQ(logged(), (std::vector<std::string>{"Insufficient Download Security for (BULLETIN.TXT)",
                                                "Rejected DISP request: BULLETIN.TXT"}));
}

TEST_F(translation, ProgramRequestsRunTheSysopsCommandWithTheCallersWords) {
  // The command line is then what the program leaves in $DOOR.CMD (here
  // nothing), after the request's "/".
  EXPECT_EQ(after("ARC FILE.ZIP"), "/");
  ASSERT_EQ(programs.calls.size(), 1u);
  EXPECT_EQ(programs.calls[0].arguments, "/e:1000 /c ARCVIEW.BAT 'FILE.ZIP'");
  EXPECT_EQ(after("ARC FILE.ZIP > NUL"), "/");
  EXPECT_EQ(programs.calls[1].arguments, "/e:1000 /c ARCVIEW.BAT 'FILE.ZIP' 'NUL'");
  EXPECT_EQ(after("ARC"), "/");
  EXPECT_EQ(programs.calls[2].arguments, "/e:1000 /c ARCVIEW.BAT");
  // A caller below the level gets the word back and runs nothing.
  run.caller_security = 19;
  EXPECT_EQ(after("ARC FILE.ZIP"), "ARC FILE.ZIP");
  EXPECT_EQ(programs.calls.size(), 3u);
}

// What a caller types after the command word stays the caller's: it never
// becomes part of the sysop's command, no macro in it is expanded, and the
// shell gets each of its words quoted.
TEST_F(translation, TheCallersWordsReachTheProgramAsPlainWords) {
  struct {
    const char* typed;
    const char* caller_words;
  } cases[] = {
      {"ARC x; touch FILE", "'X;' 'TOUCH' 'FILE'"},
      {"ARC $(touch FILE)", "'$(TOUCH' 'FILE)'"},
      {"ARC `touch FILE`", "'`TOUCH' 'FILE`'"},
      {"ARC a && touch FILE", "'A' '&&' 'TOUCH' 'FILE'"},
      {"ARC 'x' \"y\" \\z", "''\\''X'\\''' '\"Y\"' '\\Z'"},
      {"ARC x | touch FILE > OUT < IN", "'X' 'TOUCH' 'FILE' 'OUT' 'IN'"},
      {"ARC $PLAY$ @X1F $FIRST$", "'$PLAY$' '@X1F' '$FIRST$'"},
      {"ARC;rm -rf /", "'RM' '-RF' '/'"},
  };
  run.home_dir = "C:\\DOORS";
  for (const auto& c : cases) {
    programs.calls.clear();
    EXPECT_EQ(after(c.typed), "/");
    ASSERT_EQ(programs.calls.size(), 1u) << c.typed;
    EXPECT_EQ(programs.calls[0].arguments, std::string("/e:1000 /c ARCVIEW.BAT ") + c.caller_words) << c.typed;
  }
}

// The sysop's macros expanded, each value one shell word; the caller's
// words after them.
TEST_F(translation, TheShellGetsEachOfTheCallersWordsQuoted) {
  run.home_dir = "C:\\DOORS";
  dir.write("VEXXMORE", "0 ARC EXEC-ARCVIEW.BAT $PLAY$\n");
  struct {
    const char* typed;
    const char* arguments;
  } cases[] = {
      {"ARC x; touch FILE", "/e:1000 /c ARCVIEW.BAT 'C:\\DOORS' 'X;' 'TOUCH' 'FILE'"},
      {"ARC $(touch FILE)", "/e:1000 /c ARCVIEW.BAT 'C:\\DOORS' '$(TOUCH' 'FILE)'"},
      {"ARC `touch FILE`", "/e:1000 /c ARCVIEW.BAT 'C:\\DOORS' '`TOUCH' 'FILE`'"},
      {"ARC it's $PLAY$", "/e:1000 /c ARCVIEW.BAT 'C:\\DOORS' 'IT'\\''S' '$PLAY$'"},
  };
  for (const auto& c : cases) {
    programs.calls.clear();
    after(c.typed);
    ASSERT_EQ(programs.calls.size(), 1u) << c.typed;
    EXPECT_EQ(programs.calls[0].arguments, c.arguments);
  }
}

TEST_F(translation, TheProgramLineIsCutAtOneHundredTwentyEightCharacters) {
  EXPECT_EQ(after("LONG " + std::string(40, 'A')), "/");
  ASSERT_EQ(programs.calls.size(), 1u);
  // "EXEC-", 101 characters, a blank: 21 of the caller's are left.
  EXPECT_EQ(programs.calls[0].arguments, "/e:1000 /c X '" + std::string(21, 'A') + "'");
  // "EXEC-" alone names no program: the caller's first word does not become one.
  programs.calls.clear();
  EXPECT_EQ(after("BARE touch FILE"), "/ /");
  EXPECT_TRUE(programs.calls.empty());
}

TEST_F(translation, TheCallersLanguageHasItsOwnTable) {
  dir.write("VEXXMORE.SPA", "0 G ADIOS\n");
  run.caller_language = ".SPA";
  EXPECT_EQ(after("G"), "ADIOS");
  run.caller_language = ".FRA";
  EXPECT_EQ(after("G"), "GOODBYE");
}

TEST_F(translation, WithoutATableTheCommandLineStaysAsTyped) {
  std::remove((dir / "VEXXMORE").c_str());
  EXPECT_EQ(after("G NOW"), "G NOW");
  int finds = static_cast<int>(files->looked_for.size());
  macros::translate("");
  EXPECT_EQ(static_cast<int>(files->looked_for.size()), finds);
}

TEST_F(translation, TheCaptureFileNotesEachTranslation) {
  text_assign(run.capture_file, "DEBUG.OUT");
  ASSERT_EQ(text_rewrite(run.capture_file), 0);
  run.capture_on = true;
  after("G NOW");
  after("NOTHING");
  text_close(run.capture_file);
  EXPECT_EQ(dir.read("DEBUG.OUT"), "[xlat: from=G to=GOODBYE NOW]\r\n");
}

using translation_death = translation;

TEST_F(translation_death, ATableThatCannotBeOpenedEndsTheDoor) {
  std::remove((dir / "VEXXMORE").c_str());
  dir.make_dir("VEXXMORE");
  support::install_hooks({.runtime_failure = [](uint16_t failure_number) {
    std::fprintf(stderr, "runtime failure %u\n", failure_number);
    std::_Exit(99);
  }});
  EXPECT_EXIT(after("G"), ::testing::ExitedWithCode(99), "runtime failure");
}

}  // namespace
