#include "macros/display.h"

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "macros_fixture.h"
#include "tests/term/line_count_setter.h"

namespace {

using namespace support;
using macros::display_mode;
using platform::file_call;

class display : public macros_test {
 protected:
  static std::string host_name(std::string name) {
    for (char& ch : name)
      if (ch == '\\') ch = '/';
    return name;
  }
  void SetUp() override {
    macros_test::SetUp();
    run.caller_first_name = "JOHN";
  }
  // Shows the file of these bytes and gives what the caller saw.
  std::string shown_of(std::string_view bytes, display_mode mode = display_mode::plain) {
    dir.write("SCREEN", bytes);
    seen.shown.clear();
    seen.text_starts.clear();
    macros::display_file("SCREEN", mode);
    return seen.shown;
  }
};

TEST_F(display, LinesAsTheCallerSeesThem) {
  struct {
    const char* name;
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"line ends", "Hello\r\nWorld\r\n", "Hello\r\nWorld\r\n"},
      {"a bare carriage return is dropped", "a\rb\n", "ab\r\n"},
      {"no final line feed", "A\nB", "A\r\nB"},
      {"an end-of-file mark", "A\nB\x1a" "C\nD\n", "A\r\nB"},
      {"empty lines", "\n\n", "\r\n\r\n"},
      {"macros per line", "Hi $FIRST$\n", "Hi JOHN\r\n"},
      {"@X at a line end shows as @x", "x@X\nx@X1\n", "x@x\r\nx@x1\r\n"},
      {"invalid @X codes are removed", "<@XZZ><@Xz1><@X1e>\n", "<><><>\r\n"},
      {"@X codes without graphics", "<@X1E>\n", "<>\r\n"},
      {"$NOMACS$ twice", "$NOMACS$\n$FIRST$\n$NOMACS$\n$FIRST$\n", "\r\n$FIRST$\r\n\r\nJOHN\r\n"},
      {"$NOMACS$ with a blank is text", " $NOMACS$\n", " $NOMACS$\r\n"},
      {"$NOMACS$ as the last line without a line end", "$FIRST$\n$NOMACS$", "JOHN\r\n"},
      {"NUL bytes are characters", std::string("a\0b\n", 4), std::string("a\0b\r\n", 5)},
  };
  for (const auto& c : cases) EXPECT_EQ(shown_of(c.bytes), c.shown) << c.name;
}

TEST_F(display, ColourCodesAreConvertedAsTheyAreRead) {
  run.graphics_on = true;
  // The default colour first, then the codes; macros off or on.
  EXPECT_EQ(shown_of("$NOMACS$\n@X1Eok@X07\n"), "\x1b[0m\r\n\x1b[0;1;33;44mok\x1b[0m\r\n");
  EXPECT_EQ(shown_of("@X@X1E!\n"), "\x1b[0m1E!\r\n");  // "@X@X" is the code read first
  term::set_text_attribute(0x4F);
  EXPECT_EQ(shown_of("@X00a@XFFb\n"), "\x1b[0ma\x1b[0;1;41mb\r\n");
}

TEST_F(display, TheMorePromptPutsBackTheColourInForce) {
  // Pages of six lines: the More prompt comes before the seventh line goes
  // out, and is erased once the caller presses Enter. Then the colour in
  // force on the caller's line (the last the lines already shown set,
  // whatever set it) is sent again; the seventh line sets its own colours
  // as it goes.
  run.graphics_on = true;
  board.user.set_byte(usr::page_length, 6);
  const std::string erased = "(NS)non-stop? \x1b[0m\x1b[0m\r\x1b[K\x1b[0m";
  struct {
    const char* what;
    std::string six_lines;
    std::string seventh_line;
    std::string after_more;
  } cases[] = {
      {"an @X code", "@X1EA\n2\n3\n4\n5\n6\n", "7 @X1Cx", "\x1b[0;1;33;44m7 \x1b[0;1;31;44mx\r\n"},
      {"the last of several lines", "@X1EA\n@X0C2\n3\n4\n5\n6\n", "7", "\x1b[0;1;31m7\r\n"},
      {"a colour macro", "$RED$A\n2\n3\n4\n5\n6\n", "7", "\x1b[0;1;31m7\r\n"},
      {"the screen's own escapes, from the last reset on", "\x1b[0;31mA\x1b[1m\n2\n3\n4\n5\n6\n", "7",
       "\x1b[0;31m\x1b[1m7\r\n"},
      {"no colour set", "A\n2\n3\n4\n5\n6\n", "7", "7\r\n"},
  };
  for (const auto& c : cases) {
    term::line_count().start_page();
    std::string shown = shown_of(c.six_lines + c.seventh_line + "\n");
    std::size_t at = shown.find(erased);
    ASSERT_NE(at, std::string::npos) << c.what << ": " << shown;
    EXPECT_EQ(shown.substr(at + erased.size()), c.after_more) << c.what;
  }
  // Without graphics the door sends no colour of its own, and puts none
  // back; a screen's own escape still goes out once, as it stands.
  run.graphics_on = false;
  term::line_count().start_page();
  std::string shown = shown_of("\x1b[0;31mA\n2\n3\n4\n5\n6\n7\n");
  EXPECT_NE(shown.find("non-stop? "), std::string::npos) << shown;
  EXPECT_TRUE(shown.ends_with("\r7\r\n")) << shown;
  EXPECT_EQ(shown.find("\x1b[0;31m", 1), std::string::npos) << shown;
}

TEST_F(display, LongLinesGoOutInPiecesWithoutLineEnds) {
  std::string line(600, 'x');
  EXPECT_EQ(shown_of(line + "\n"), line + "\r\n");
  std::vector<std::size_t> sizes;
  for (const auto& piece : seen.pieces())
    if (!piece.empty() && piece != "\r" && piece != "\n") sizes.push_back(piece.size());
  // Two full pieces, the rest at the line end (and the line end's own two).
  EXPECT_EQ(sizes, (std::vector<std::size_t>{251, 251, 98}));
  // A page check before each piece and each line end, and one at the start.
  EXPECT_EQ(seen.more_checks, 4);
  // A code cut by a piece's end is a code no more; one across two blocks
  // of the file still is.
  run.graphics_on = true;
  EXPECT_EQ(shown_of(std::string(249, 'x') + "@X1Ey\n"), "\x1b[0m" + std::string(249, 'x') + "@x1Ey\r\n");
  use_memory("64");  // blocks of 16 bytes
  EXPECT_EQ(shown_of("0123456789abc@X1Edef\n"), "\x1b[0m0123456789abc\x1b[0;1;33;44mdef\r\n");
}

TEST_F(display, VariantsForGraphicsLanguageAndSecurity) {
  run.graphics_on = true;
  run.caller_security = 20;
  run.caller_language = ".SPA";
  macros::show_file("VEXCHAT");
  EXPECT_EQ(files->looked_for,
            (std::vector<std::string>{"020CHATG.SPA", "VEXCHATG.SPA", "020CHATG", "VEXCHATG", "020CHAT.SPA",
                                      "VEXCHAT.SPA", "020CHAT", "VEXCHAT"}));
  EXPECT_EQ(seen.shown, "");

  struct {
    const char* name;
    bool graphics;
    int16_t security;
    std::vector<std::string> present;
    const char* chosen;
  } cases[] = {
      {"WELCOME", true, 10, {"WELCOME", "WELCOMEG"}, "WELCOMEG"},
      {"WELCOME", false, 10, {"WELCOME", "WELCOMEG"}, "WELCOME"},
      {"WELCOME", true, 5, {"WELCOME", "WELCOMEG", "005COMEG"}, "005COMEG"},
      {"WELCOME", true, 1234, {"WELCOMEG", "1234COMEG"}, "1234COMEG"},
      {"WELCOME.TXT", true, 7, {"WELCOME.TXT", "007COME.TXT"}, "007COME.TXT"},
      {"SUB\\NEWS", false, 30, {"SUB\\NEWS", "SUB\\030S"}, "SUB\\030S"},
  };
  for (const auto& c : cases) {
    for (const auto& name : c.present) dir.write(host_name(name), name);
    run.graphics_on = c.graphics;
    run.caller_language.clear();
    run.caller_security = c.security;
    seen.shown.clear();
    macros::show_file(c.name);
    EXPECT_EQ(seen.shown, (c.graphics ? "\x1b[0m" : "") + std::string(c.chosen)) << c.name << " " << c.security;
    for (const auto& name : c.present) std::remove((dir / host_name(name)).c_str());
  }
}

TEST_F(display, ShortNamesAndADigitThirdHaveNoSecurityVariant) {
  run.caller_security = 20;
  struct {
    const char* name;
    bool graphics;
    std::vector<std::string> looked_for;
  } cases[] = {
      {"AB", false, {"AB"}},
      {"ABC", false, {"ABC"}},
      {"ABCD", false, {"020D", "ABCD"}},
      {"AB1CD", false, {"AB1CD"}},
      {"AB-CD", false, {"AB-CD"}},
      {"ABC", true, {"ABCG", "ABC"}},
      {"ABCD", true, {"020DG", "ABCDG", "020D", "ABCD"}},
      {"ABCDE", true, {"020DEG", "ABCDEG", "020DE", "ABCDE"}},
  };
  for (const auto& c : cases) {
    run.graphics_on = c.graphics;
    files->looked_for.clear();
    macros::show_file(c.name);
    EXPECT_EQ(files->looked_for, c.looked_for) << c.name;
  }
}

TEST_F(display, NoAtTheMorePromptEndsTheDisplayWithoutReadingOn) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "line " + std::to_string(i) + "\n";
  seen.stop_at = {3};
  EXPECT_EQ(shown_of(text), "line 0\r\n[More:N]\r\n");
  EXPECT_EQ(files->calls(file_call::read), 1);
  EXPECT_GE(term::line_count(), term::stop_requested);
  // A display asked for after a No shows nothing until the next command.
  EXPECT_EQ(shown_of("more\n"), "");
}

TEST_F(display, ACancelledOutputStopsOnlyThisDisplay) {
  set_line_count(5);
  dir.write("SCREEN", "one\ntwo\nthree\n");
  seen.stop_at = {};
  // Ctrl-K from the caller after the first line, before the page check of
  // the second.
  seen.abort_at = {3};
  macros::show_file("SCREEN");
  // The line the check stopped at is emptied; its line end still goes out.
  EXPECT_EQ(seen.shown, "one\r\n\r\n");
  EXPECT_EQ(term::line_count(), term::new_page);
  EXPECT_EQ(seen.status_redraws, 1);
}

TEST_F(display, SimpleAndResultModes) {
  EXPECT_EQ(shown_of(";comment $FIRST$\nplain\n;", display_mode::simple), " comment JOHN\r\nplain\r\n;");
  EXPECT_EQ(shown_of("C:/UP/FILE.ZIP 12345 bytes\nD:\\X\\A.B\nnone here\n", display_mode::result),
            "FILE.ZIP 12345 bytes \r\nA.B \r\nnone here \r\n");
  // Macros are expanded before the paths are cut to their names.
  run.home_dir = "C:\\DOORS\\QUILLET";
  EXPECT_EQ(shown_of("$PLAY$/LOG.TXT\n", display_mode::result), "LOG.TXT \r\n");
}

TEST_F(display, TheLogoffScreenIsShownWhileTheCallEnds) {
  // The logoff request stops every other display at its first page check;
  // the logoff screen is shown for it, in simple mode, as long as the
  // caller is there.
  dir.write("LOGOFF", ";comment $FIRST$\nGoodbye\n");
  run.logoff_requested = true;
  term::line_count().set_goodbye_non_stop();
  EXPECT_EQ(shown_of("Anything\n"), "");
  run.local_caller = true;
  seen.shown.clear();
  macros::show_logoff_screen("LOGOFF");
  EXPECT_EQ(seen.shown, " comment JOHN\r\nGoodbye\r\n");
  // A remote caller whose carrier is gone (here: no port at all) gets
  // nothing, nor does a cancelled output.
  run.local_caller = false;
  seen.shown.clear();
  macros::show_logoff_screen("LOGOFF");
  EXPECT_EQ(seen.shown, "");
  run.local_caller = true;
  term::cancel_output();
  macros::show_logoff_screen("LOGOFF");
  EXPECT_EQ(seen.shown, "");
}

TEST_F(display, ResultFileIsShownOnceAndDeleted) {
  host::load_door_names();
  ASSERT_EQ(host::door_file_names().door_result_path, "\\$DOOR.RES");
  macros::show_result_file();
  EXPECT_EQ(seen.shown, "");
  dir.write("$DOOR.RES", "C:\\UP\\FILE.ZIP received\n");
  macros::show_result_file();
  EXPECT_EQ(seen.shown, "\x07" "FILE.ZIP received \r\n\r\n");
  EXPECT_FALSE(dir.exists("$DOOR.RES"));
}

TEST_F(display, DisplayRequestsAreCheckedAgainstTheFileSecurityList) {
  dir.write("BULLETIN.TXT", "news\n");
  dir.make_dir("PCB");
  dir.write("PCB/FSEC", ",BULLETIN.TXT,0,\r\n");
  savestr(board.dat.file_security_list, "C:\\PCB\\FSEC");
  macros::disp_request("BULLETIN.TXT");
  EXPECT_EQ(seen.shown, "news\r\n");
  EXPECT_EQ(files->calls(file_call::open, "FSEC"), 1);
  // Above the caller's level now.
  dir.write("PCB/FSEC", ",BULLETIN.TXT,100,\r\n");
  seen.shown.clear();
  macros::disp_request("BULLETIN.TXT");
  macros::disp_request("MISSING.TXT");
  EXPECT_EQ(seen.shown,
            "Insufficient Download Security for (BULLETIN.TXT)\r\n" + paused() +
                "Rejected DISP request: BULLETIN.TXT\r\n"
            "Rejected DISP request: MISSING.TXT\r\n");
  EXPECT_EQ(logged(), (std::vector<std::string>{"Insufficient Download Security for (BULLETIN.TXT)",
                                                "Rejected DISP request: BULLETIN.TXT",
                                                "Rejected DISP request: MISSING.TXT"}));
  // A missing file is rejected before the list is read.
  EXPECT_EQ(files->calls(file_call::open, "FSEC"), 2);
}

TEST_F(display, TheBufferIsAQuarterOfTheLargestFreeBlock) {
  std::string text(5000, 'x');
  struct {
    const char* arena;
    int reads;  // blocks of the file, then the read that finds its end
  } cases[] = {{"", 3}, {"8K", 4}, {"64", 314}};
  for (const auto& c : cases) {
    use_memory(c.arena);
    uint32_t free_before = largest_free_block();
    int reads_before = files->calls(file_call::read);
    EXPECT_EQ(shown_of(text), text) << c.arena;
    EXPECT_EQ(files->calls(file_call::read) - reads_before, c.reads) << c.arena;
    EXPECT_EQ(largest_free_block(), free_before);
  }
}

TEST_F(display, NoMemoryForTheBufferIsLoggedAndNothingIsShown) {
  use_memory("48");  // a quarter of it is 12 bytes
  EXPECT_EQ(shown_of("fits\n"), "fits\r\n");
  use_memory("0");
  int closes = files->calls(file_call::close, "SCREEN");
  EXPECT_EQ(shown_of("hidden\n"), "Can't allocate DISPLAY_FILE buffer!\r\n");
  EXPECT_EQ(logged(), std::vector<std::string>{"Can't allocate DISPLAY_FILE buffer!"});
  EXPECT_EQ(files->calls(file_call::close, "SCREEN") - closes, 1);
}

TEST_F(display, AReadErrorEndsTheDisplayLikeTheEndOfTheFile) {
  use_memory("64");
  files->inject({file_call::read, "SCREEN", 2, 0, platform::dos_access_denied});
  // The file layer's diagnostic of each try goes to the sysop's screen first.
  std::string tries;
  for (int i = 0; i < 5; ++i) tries += " DOS error [ACCESS DENIED] on file [SCREEN] during [READ]\r\n";
  EXPECT_EQ(shown_of("0123456789abcdefXYZ\nrest\n"), tries + "0123456789abcdef");
}

TEST_F(display, MissingFilesAndEmptyNamesShowNothing) {
  EXPECT_EQ(shown_of(""), "");
  seen.shown.clear();
  macros::show_file("NOSUCH");
  macros::show_file("");
  EXPECT_EQ(seen.shown, "");
  EXPECT_TRUE(logged().empty());
  EXPECT_EQ(seen.status_redraws, 1);  // after the empty file only
}

TEST_F(display, HelpFileLineSwitchesTheRestOfTheFileToHelp) {
  EXPECT_EQ(shown_of("top $FIRST$\n$HELPFILE$\nshown $FIRST$\n:TOPIC\nhidden\n"),
            "top JOHN\r\n\r\nshown JOHN\r\n\r\nhidden\r\n");
  EXPECT_EQ(shown_of("$NOMACS$\n$HELPFILE$\n$FIRST$\n~\n"), "\r\n\r\nJOHN\r\n" + asked("Topic:") + "\r\n");
}

// A last-caller report holds what a caller typed: wherever it is shown
// (Display, a welcome that is the report, a request that names it), a
// message's macros cannot show the next caller the board's paths or act on
// the screen; colours and the reader's first name still work.
TEST_F(display, FilesCallersWroteShowOnlyColoursAndTheFirstName) {
  run.graphics_on = true;
  const std::string report =
      "@X0D$FIRST$,@X0B BOB @X0DLeft:\r\n@X0E$R$ @CLS@@WAIT@ $RED$red\r\n$HELPFILE$\r\n$NOMACS$\r\n$FIRST$\r\n";
  dir.write("LASTCALL.ANS", report);
  ASSERT_EQ(::symlink("LASTCALL.ANS", (dir / "WELCOME").c_str()), 0);
  macros::set_caller_written_files({"C:\\LASTCALL.ANS", "", "C:\\LASTSYS.TXT"});
  const std::string as_caller_text =
      "\x1b[0m\x1b[0;1;35mJOHN,\x1b[0;1;36m BOB \x1b[0;1;35mLeft:\r\n\x1b[0;1;33m$R$ @CLS@@WAIT@ \x1b[0;1;31mred\r\n"
      "$HELPFILE$\r\n$NOMACS$\r\nJOHN\r\n";
  for (const char* name : {"LASTCALL.ANS", "c:/lastcall.ans", "WELCOME"}) {
    seen.shown.clear();
    macros::show_file(name);
    EXPECT_EQ(seen.shown, as_caller_text) << name;
  }
  EXPECT_EQ(seen.waits, 0);
  // Any other file is the sysop's, with every macro.
  macros::set_caller_written_files({"C:\\LASTSYS.TXT"});
  seen.shown.clear();
  macros::show_file("LASTCALL.ANS");
  // Every macro acts there: none is shown as written.
  for (const char* name : {"$R$", "@CLS@", "@WAIT@", "$RED$", "$HELPFILE$", "$NOMACS$"})
    EXPECT_EQ(seen.shown.find(name), std::string::npos) << name << " in " << seen.shown;
  macros::set_caller_written_files({});
}

// Files no sysop would write must neither crash nor hang the door.
TEST_F(display, HostileFilesEnd) {
  run.graphics_on = true;
  std::mt19937 random(1992);
  std::string garbage(256 * 1024, '\0');
  for (char& c : garbage) c = static_cast<char>(random() % 256);
  for (char& c : garbage)
    if (c == '\x1a') c = '$';  // so that all of it is read
  std::string no_line_feed(1 << 20, 'A');
  std::string codes;
  while (codes.size() < 40000) codes += "@X1F@XZZ@X00@XFF@X";
  std::string names;
  while (names.size() < 40000) names += "$FIRST$@WAIT@$IFMEMBER-1$@X1F$NAME$@CLS@";
  for (const std::string* bytes : {&garbage, &no_line_feed, &codes, &names}) {
    for (auto mode : {display_mode::plain, display_mode::help, display_mode::simple, display_mode::result}) {
      term::set_command_line("TOPIC");
      term::line_count().set_non_stop();
      shown_of(*bytes, mode);
      for (const auto& piece : seen.pieces()) EXPECT_LE(piece.size(), 255u);
    }
  }
  term::line_count().start_page();
  EXPECT_TRUE(shown_of(no_line_feed) == "\x1b[0m" + no_line_feed);
}

}  // namespace
