// The sysop's translation table VEXXMORE through the door: words typed at
// the prompts that go through the table ("More:" and "Press (Enter) to
// continue:") are replaced, show a file, or run a program; and what a
// caller types never becomes a shell command.
#include "tests/e2e/display_fixture.h"

namespace e2e_display {
namespace {

// At "More:" in the middle of a long welcome screen: a word the table shows
// a file for, one it removes, one whose comment leaves it empty, and one it
// turns into an answer the prompt takes (of two lines for it, the first).
// A file shown that way has its own pages: stopped at its own "More:", it
// ends with a pause, and the welcome screen goes on.
TEST(TranslationE2e, TableLinesAtTheMorePrompt) {
  door_call call;
  call.b.write("QWELCOME", dos_text(numbered_lines(150)));
  call.b.write("BULLETIN.TXT", dos_text({"THIS IS THE BULLETIN"}));
  call.b.write("NEWS.TXT", dos_text(numbered_lines(60, "NEWS ")));
  call.b.write("VEXXMORE", dos_text({
                               "; the board's own words",
                               "10 BULL DISP-C:\\BULLETIN.TXT",
                               "0 NEWS DISP-C:\\NEWS.TXT",
                               "0 X",
                               "5 HELP ; show help",
                               "   0 GO NS   ",
                               "0 GO N",
                           }));
  ASSERT_TRUE(call.start());
  ASSERT_TRUE(call.wait(door_call::more));

  struct step {
    const char* typed;
    const char* shown;  // in what follows, before the next prompt
  } steps[] = {
      {"BULL", "THIS IS THE BULLETIN\r\n"},
      {"X", "LINE "},
      {"HELP", "LINE "},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.typed);
    const std::size_t at = call.mark();
    call.type_line(s.typed);
    ASSERT_TRUE(call.wait(door_call::more)) << "the listing goes on as after Enter";
    const std::string next = call.since(at);
    EXPECT_TRUE(contains(next, s.shown)) << next;
    EXPECT_TRUE(contains(next, "LINE ")) << next;
  }
  call.type_line("NEWS");
  ASSERT_TRUE(call.wait("NEWS 01\r\n"));
  ASSERT_TRUE(call.wait(door_call::more));
  call.type_line("N");
  ASSERT_TRUE(call.wait(door_call::press_enter));
  std::size_t at = call.mark();
  call.type_line("");
  ASSERT_TRUE(call.wait(door_call::more));
  EXPECT_TRUE(contains(call.since(at), "LINE ")) << call.since(at);
  EXPECT_FALSE(contains(call.seen(), "NEWS 60")) << "the news stopped";

  at = call.mark();
  call.type_line("GO");
  ASSERT_TRUE(call.wait(door_call::press_enter));
  EXPECT_TRUE(contains(call.since(at), "LINE 150\r\n")) << "non-stop to the end";
  EXPECT_FALSE(contains(call.since(at), "More:"));
  call.type_line("");
  ASSERT_TRUE(call.wait(door_call::menu));
  EXPECT_EQ(call.quit().code, 0);
  EXPECT_EQ(count_of(call.seen(), "THIS IS THE BULLETIN"), 1u);
}

// A caller of level 5 with the language ".SPA": the language's table is
// the one read, a line above the caller's level is passed over (the word
// stays as typed and stops the listing), and the capture file of a debug
// run notes each translation made.
TEST(TranslationE2e, TheLanguageTableAndTheCallersLevel) {
  door_call call;
  call.files.sys.language_field = ".SPA";
  call.caller().security = 5;
  call.door().env("VEXDEBUG", "ON");
  call.b.write("QWELCOME", dos_text(numbered_lines(60)));
  call.b.write("BOLETIN.TXT", dos_text({"ESTE ES EL BOLETIN"}));
  call.b.write("VEXXMORE", dos_text({"0 G NOT THIS TABLE", "0 AYUDA NOT THIS TABLE"}));
  call.b.write("VEXXMORE.SPA", dos_text({
                                   "; la tabla del idioma",
                                   "0 G GOODBYE",
                                   "5 AYUDA ; ayuda",
                                   "10 BOLETIN DISP-C:\\BOLETIN.TXT",
                               }));
  ASSERT_TRUE(call.start());
  // AYUDA is translated to nothing: the listing goes on to the next page.
  ASSERT_TRUE(call.wait(door_call::more));
  call.type_line("AYUDA");
  ASSERT_TRUE(call.wait(door_call::more));
  // BOLETIN needs level 10: the word stays as typed, a command that stops
  // the listing.
  const std::size_t at = call.mark();
  call.type_line("BOLETIN");
  ASSERT_TRUE(call.wait(door_call::press_enter));
  EXPECT_FALSE(contains(call.since(at), "LINE ")) << call.since(at);
  // G at the welcome screen's pause becomes GOODBYE.
  call.type_line("G");
  ASSERT_TRUE(call.wait(door_call::menu));
  EXPECT_EQ(call.quit().code, 0);
  EXPECT_FALSE(contains(call.seen(), "ESTE ES EL BOLETIN"));

  const auto capture = call.b.read("DEBUG.OUT");
  ASSERT_TRUE(capture.has_value()) << "VEXDEBUG=ON captures the call";
  EXPECT_TRUE(contains(*capture, "[xlat: from=AYUDA to= ]")) << printable_tail(*capture);
  EXPECT_TRUE(contains(*capture, "[xlat: from=G to=GOODBYE ]")) << printable_tail(*capture);
  EXPECT_FALSE(contains(*capture, "from=BOLETIN"));
  EXPECT_FALSE(contains(*capture, "NOT THIS TABLE"));
}

// "EXEC-" with the caller's words after the sysop's command: with a real
// shell (COMSPEC unset: /bin/sh), what the caller types reaches the program
// as plain words, and no file the caller names is ever created, even with
// TOUCH a command on the PATH. The sysop's own part of the line runs as
// configured, so the same TOUCH does work there.
TEST(TranslationE2e, TheCallersWordsNeverBecomeShellCommands) {
  door_call call;
  call.caller().security = 20;
  call.b.write("QWELCOME", dos_text({"WELCOME"}));
  ASSERT_TRUE(call.b.make_dir("BIN"));
  ASSERT_EQ(::symlink("/usr/bin/touch", call.b.path("BIN/TOUCH").c_str()), 0);
  ASSERT_TRUE(write_script(call.b, "ECHOARGS", "printf '[%s]' \"$@\" >ARGS.OUT\n"));
  call.b.write("VEXXMORE", dos_text({
                               "20 ARC EXEC-./ECHOARGS",
                               "0 MADE EXEC-TOUCH SYSOP.MADE",
                           }));
  call.door().unset_env("COMSPEC").env("PATH", call.b.path("BIN") + ":" + std::getenv("PATH"));
  ASSERT_TRUE(call.start());

  struct attempt {
    const char* typed;
    const char* program_got;
  } attempts[] = {
      {"ARC FILE.ZIP > NUL", "[FILE.ZIP][NUL]"},
      {"arc x; touch pwned1", "[X;][TOUCH][PWNED1]"},
      {"arc $(touch pwned2)", "[$(TOUCH][PWNED2)]"},
      {"arc `touch pwned3`", "[`TOUCH][PWNED3`]"},
      {"arc x && touch pwned4 &", "[X][&&][TOUCH][PWNED4][&]"},
      {"arc '; touch pwned5; '", "[';][TOUCH][PWNED5;][']"},
      {"arc \"; touch pwned6 #\"", "[\";][TOUCH][PWNED6][#\"]"},
      {"arc x | touch pwned7", "[X][TOUCH][PWNED7]"},
      {"arc $(touch${IFS}pwned8)", "[$(TOUCH${IFS}PWNED8)]"},
  };
  for (const auto& a : attempts) {
    SCOPED_TRACE(a.typed);
    ASSERT_TRUE(call.wait(door_call::press_enter));
    call.type_line(a.typed);
    ASSERT_TRUE(call.wait(door_call::menu));
    EXPECT_EQ(call.b.read("ARGS.OUT").value_or("(not run)"), a.program_got);
    call.b.remove("ARGS.OUT");
    call.type_line("D");
  }
  ASSERT_TRUE(call.wait(door_call::press_enter));
  call.type_line("MADE");
  ASSERT_TRUE(call.wait(door_call::menu));
  EXPECT_EQ(call.quit().code, 0);

  EXPECT_TRUE(call.b.exists("SYSOP.MADE")) << "TOUCH works where the sysop put it";
  for (const auto& dir : {std::string(""), std::string("BIN")}) {
    for (const auto& name : call.b.list(dir)) EXPECT_EQ(name.find("PWNED"), std::string::npos) << dir << name;
  }
}

// Macros in the sysop's part of an "EXEC-" line may carry the caller's own
// text (a city or a name typed at registration): each value reaches the
// program as one word and never as shell syntax.
TEST(TranslationE2e, MacroValuesFromTheCallersRecordStayOneWordEach) {
  door_call call;
  call.caller().security = 20;
  call.caller().city = "X;TOUCH PWNED9";
  call.files.sys.first_name_field = "$(TOUCH PWN10)";  // the field holds 15
  call.b.write("QWELCOME", dos_text({"WELCOME"}));
  ASSERT_TRUE(call.b.make_dir("BIN"));
  ASSERT_EQ(::symlink("/usr/bin/touch", call.b.path("BIN/TOUCH").c_str()), 0);
  ASSERT_TRUE(write_script(call.b, "ECHOARGS", "printf '[%s]' \"$@\" >ARGS.OUT\n"));
  call.b.write("VEXXMORE", dos_text({"0 LOG EXEC-./ECHOARGS @CITY@ $FIRST$ @SECURITY@"}));
  call.door().unset_env("COMSPEC").env("PATH", call.b.path("BIN") + ":" + std::getenv("PATH"));
  ASSERT_TRUE(call.start());

  ASSERT_TRUE(call.wait(door_call::press_enter));
  call.type_line("LOG");
  ASSERT_TRUE(call.wait(door_call::menu));
  EXPECT_EQ(call.b.read("ARGS.OUT").value_or("(not run)"), "[X;TOUCH PWNED9][$(TOUCH PWN10)][20]");
  EXPECT_EQ(call.quit().code, 0);
  for (const auto& dir : {std::string(""), std::string("BIN")}) {
    for (const auto& name : call.b.list(dir)) EXPECT_EQ(name.find("PWN"), std::string::npos) << dir << name;
  }
}

}  // namespace
}  // namespace e2e_display
