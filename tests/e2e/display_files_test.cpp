// Display files through the whole door: the welcome screen and the reports
// the Display command shows, the variant of a screen chosen for the caller,
// the edges of a file, a stop at "More:", and files no sysop meant to write.
#include <random>

#include "tests/e2e/display_fixture.h"

namespace e2e_display {
namespace {

constexpr std::string_view esc = "\x1b";
std::string ansi(std::string_view params) { return std::string(esc) + "[" + std::string(params) + "m"; }

// What the caller receives between the welcome line and the pause after
// the welcome screen (without the pause's own line end and colour): the
// screen as the display sent it.
std::string welcome_screen(const std::string& received) {
  const std::string after = "(Freeware)\r\n\r\n";
  const auto from = received.find(after);
  const auto to = received.find("Press (Enter) to continue:");
  if (from == std::string::npos || to == std::string::npos || to < from) return "(no welcome screen)";
  std::string screen = received.substr(from + after.size(), to - from - after.size());
  const std::string yellow = ansi("0;1;33");
  if (screen.size() >= yellow.size() && screen.compare(screen.size() - yellow.size(), yellow.size(), yellow) == 0)
    screen.resize(screen.size() - yellow.size());
  if (screen.size() >= 2 && screen.compare(screen.size() - 2, 2, "\r\n") == 0) screen.resize(screen.size() - 2);
  return screen;
}

// A caller leaves a message; the next callers see the reports, each with
// their own first name where the report says "$FIRST$", in colour only for
// a caller with graphics: through the Display command, and as the welcome
// screen of a board that names the text report there and the ANSI report
// as its graphics variant (LAST and LASTG).
TEST(DisplayFilesE2e, ReportsOfTheLastCallerShowTheViewersNameInTheirColours) {
  door_call call;
  call.files.config.ansi_report_path = "C:\\LASTG";
  call.files.config.text_report_path = "C:\\LAST";
  call.files.config.welcome_file = "C:\\LAST";
  ASSERT_TRUE(call.start());
  ASSERT_TRUE(call.welcome_to_menu());
  call.type_line("E");
  ASSERT_TRUE(call.wait("-)"));
  call.type_line("See you on the board");
  ASSERT_TRUE(call.wait("(Enter=yes)? "));
  call.type_line("");
  ASSERT_TRUE(call.wait("(Enter=no)? "));
  call.type_line("");
  ASSERT_TRUE(call.wait(door_call::menu));
  EXPECT_EQ(call.quit().code, 0);
  ASSERT_TRUE(call.b.exists("LASTG"));
  ASSERT_TRUE(call.b.exists("LAST"));

  struct viewer {
    const char* first;
    const char* full;
    char graphics;
  };
  for (const viewer v : {viewer{"MARY", "MARY SMITH", 'Y'}, viewer{"PETE", "PETE BROWN", 'N'}}) {
    SCOPED_TRACE(v.full);
    call.new_call();
    call.files.sys.first_name_field = v.first;
    call.files.sys.full_name_field = v.full;
    call.files.sys.graphics_mode = v.graphics;
    ASSERT_TRUE(call.start());
    ASSERT_TRUE(call.wait(door_call::press_enter));
    const std::string welcome = welcome_screen(call.line().text());
    call.type_line("");
    ASSERT_TRUE(call.wait(door_call::menu));
    const std::size_t mark = call.mark();
    call.type_line("D");
    ASSERT_TRUE(call.wait(door_call::press_enter));
    const std::string displayed = call.line().text().substr(mark);
    call.type_line("");
    ASSERT_TRUE(call.wait(door_call::menu));
    EXPECT_EQ(call.quit().code, 0);

    const std::string first = v.first;
    for (const std::string& shown : {welcome, displayed}) {
      if (v.graphics == 'Y') {
        EXPECT_TRUE(contains(shown, ansi("0;1;35") + first + "," + ansi("0;1;36") + " JOHN DOE " + ansi("0;1;35") +
                                        "Left This Message To You:\r\n" + ansi("0;1;33") + "See you on the board\r\n"))
            << printable(shown);
        EXPECT_TRUE(contains(shown, ansi("0;1;32") + std::string(75, '\xC4') + " \r\n")) << printable(shown);
      } else {
        EXPECT_TRUE(contains(shown, "\r\n" + first + ", JOHN DOE Left This Message To You:\r\nSee you on the board\r\n"))
            << printable(shown);
        EXPECT_FALSE(contains(shown, esc)) << printable(shown);
      }
      EXPECT_FALSE(contains(shown, "$FIRST$")) << printable(shown);
      EXPECT_FALSE(contains(shown, "@X")) << printable(shown);
    }
  }
}

// The edges of a welcome screen a sysop writes: what the caller gets of it.
TEST(DisplayFilesE2e, EdgesOfTheWelcomeFile) {
  struct edge {
    const char* what;
    std::string file;
    std::string screen;  // after the board's default colour
  } cases[] = {
      {"a last line without a line feed", "FIRST\r\nLAST", "FIRST\r\nLAST"},
      {"an end-of-file mark in the middle", "SHOWN\r\n\x1aHIDDEN\r\nHIDDEN TOO\r\n", "SHOWN\r\n"},
      {"an end-of-file mark inside a line", "SHOWN\x1aHIDDEN\r\n", "SHOWN"},
      {"lines ended by a line feed alone", "ONE\nTWO\n", "ONE\r\nTWO\r\n"},
      {"an empty file", "", ""},
      {"@X codes with macros off, an invalid code",
       "$NOMACS$\r\n@X1E$FIRST$@XZZ\r\n$NOMACS$\r\n@X07$FIRST$\r\n",
       "\r\n" + ansi("0;1;33;44") + "$FIRST$\r\n\r\n" + ansi("0") + "JOHN\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    door_call call;
    call.b.write("QWELCOME", c.file);
    ASSERT_TRUE(call.start());
    ASSERT_TRUE(call.welcome_to_menu());
    EXPECT_EQ(call.quit().code, 0);
    EXPECT_EQ(welcome_screen(call.line().text()), ansi("0;37") + c.screen);
    EXPECT_FALSE(contains(call.line().text(), "HIDDEN"));
  }
}

// A welcome that set a colour on its first line and is paused by "More:"
// goes on in that colour once the caller presses Enter: the prompt's line is
// erased, the default colour sent, then the listing's colour again, before
// the next line.
TEST(DisplayFilesE2e, TheListingGoesOnInItsColourAfterMore) {
  door_call call;
  std::vector<std::string> lines = numbered_lines(30);
  lines[0] = "@X1E" + lines[0];
  call.b.write("QWELCOME", dos_text(lines));
  ASSERT_TRUE(call.start());
  ASSERT_TRUE(call.wait(door_call::more));
  call.type_line("");
  ASSERT_TRUE(call.welcome_to_menu());
  EXPECT_EQ(call.quit().code, 0);
  // The page ends after line 20 (the opening lines come first).
  const std::string text = call.line().text();
  const std::size_t from = text.find(door_call::more);
  const std::size_t to = text.find("LINE 21\r\n");
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  ASSERT_LT(from, to);
  // The field's colour and the Enter's, the erased line in the default
  // colour, then the listing's.
  const std::string deflt = "\x1b[0;37m";
  EXPECT_EQ(printable(text.substr(from, to - from)),
            printable(std::string(door_call::more) + deflt + deflt + "\r\x1b[K" + deflt + "\x1b[0;1;33;44m"));
}

// "N" at the "More:" prompt in the middle of a long welcome file ends the
// display there: the door has read no further than the blocks it was
// showing, lets go of the file, and nothing more of it reaches the caller.
// A block is 4096 bytes, or a quarter of the largest free block of the
// door's memory when that is less (12K of memory: 3072 bytes at most).
TEST(DisplayFilesE2e, NoAtMoreEndsTheDisplayWithoutReadingTheRest) {
  std::vector<std::string> lines;
  for (const auto& n : numbered_lines(99)) lines.push_back(n + " " + std::string(190, '.'));
  std::string file;
  for (int copy = 0; copy < 20; ++copy) file += dos_text(lines);  // about 390 KB
  struct memory {
    const char* setting;  // TARVIK_DOS_MEMORY, or the default
    long long block;
  } cases[] = {{nullptr, 4096}, {"12K", 3072}};
  for (const auto& m : cases) {
    SCOPED_TRACE(m.block);
    door_call call;
    call.b.write("QWELCOME", file);
    if (m.setting) call.door().env("TARVIK_DOS_MEMORY", m.setting);
    ASSERT_TRUE(call.start());
    ASSERT_TRUE(call.wait(door_call::more));
    const auto position = open_file_position(call.door().pid(), call.b.path("QWELCOME"));
    ASSERT_TRUE(position.has_value()) << "the door holds the welcome file open at the prompt";
    EXPECT_GE(*position, 20 * 200) << "the first page was read";
    EXPECT_LE(*position, 2 * m.block) << "in two blocks at most";
    EXPECT_FALSE(contains(call.seen(), "LINE 30 ")) << "the first page only";

    call.type_line("N");
    ASSERT_TRUE(call.wait(door_call::press_enter));
    EXPECT_FALSE(open_file_position(call.door().pid(), call.b.path("QWELCOME")).has_value())
        << "the file is closed once the display has stopped";
    call.type_line("");
    ASSERT_TRUE(call.wait(door_call::menu));
    EXPECT_EQ(call.quit().code, 0);
    EXPECT_EQ(count_of(call.seen(), "(NS)non-stop? "), 1u);
    EXPECT_FALSE(contains(call.seen(), "LINE 30 ")) << printable_tail(call.seen());
  }
}

// The variant of the welcome screen chosen for the caller: graphics first,
// then the language, each with the security level in the name before the
// name itself, whatever the case of the names on the disk.
TEST(DisplayFilesE2e, TheWelcomeVariantForTheCallersGraphicsLanguageAndLevel) {
  struct variant {
    char graphics;
    const char* language;
    int security;
    std::vector<std::string> files;
    std::string shown;
  } cases[] = {
      {'Y', ".SPA", 10, {"WELCOME", "WELCOMEG", "WELCOME.SPA", "WELCOMEG.SPA", "010COMEG.SPA", "010COMEG"}, "010COMEG.SPA"},
      {'Y', ".SPA", 10, {"WELCOME", "WELCOME.SPA", "WELCOMEG.SPA", "010COMEG"}, "WELCOMEG.SPA"},
      {'Y', "", 10, {"WELCOME", "010COME", "welcomeg"}, "welcomeg"},
      {'N', ".SPA", 10, {"WELCOME", "WELCOMEG", "WELCOMEG.SPA", "WELCOME.SPA", "010COME"}, "WELCOME.SPA"},
      {'N', "", 5, {"WELCOME", "WELCOMEG", "010COME", "005COME"}, "005COME"},
      {'N', ".SPA", 10, {"WELCOME", "WELCOMEG", "005COME"}, "WELCOME"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    door_call call;
    call.files.config.welcome_file = "C:\\WELCOME";
    call.files.sys.graphics_mode = c.graphics;
    call.files.sys.language_field = c.language;
    call.caller().security = c.security;
    for (const auto& name : c.files) call.b.write(name, "THIS IS " + name + "\r\n");
    ASSERT_TRUE(call.start());
    ASSERT_TRUE(call.welcome_to_menu());
    EXPECT_EQ(call.quit().code, 0);
    const std::string screen = without_escapes(welcome_screen(call.line().text()));
    EXPECT_EQ(screen, "THIS IS " + c.shown + "\r\n");
  }
}

// Files no sysop meant to show, as the welcome screen: the door shows what
// it can and goes on to its menu.
TEST(DisplayFilesE2e, HostileWelcomeFilesNeverCrashOrHangTheDoor) {
  std::mt19937 random(1992);
  std::string garbage;
  while (garbage.size() < 200000) {
    const char c = static_cast<char>(random() & 0xFF);
    if (c != '\x1a') garbage += c;  // the whole file, not up to the first mark
  }
  std::string codes;
  while (codes.size() < 60000) codes += "@X1F@X@@XZZ$FIRST$@FIRST@@TIMELEFT@$NOMACS$@X0@XFF@X00$HELPFILE$@";
  struct hostile {
    const char* what;
    std::string file;
  } cases[] = {
      {"binary garbage", garbage},
      {"a megabyte without a line feed", std::string(1 << 20, 'x')},
      {"thousands of colour codes and macro names on one line", codes + "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    door_call call;
    call.caller().page_length = 0;  // no "More:" in the garbage's line feeds
    call.b.write("QWELCOME", c.file);
    ASSERT_TRUE(call.start());
    ASSERT_TRUE(call.welcome_to_menu());
    EXPECT_EQ(call.quit().code, 0);
    EXPECT_FALSE(contains(call.line().text(), "@X1F")) << "every valid code is converted as it is read";
  }
}

// Names of the welcome screen that are no file to show. The door shows
// nothing for them, at once, and goes on to its menu: a FIFO would hold its
// open until a writer came, a device would feed the display for ever, and
// a directory would cost five retries of the open with their pauses.
TEST(DisplayFilesE2e, AWelcomeThatIsNoFileShowsNothingAndTheCallGoesOn) {
  struct no_file {
    const char* what;
    int (*make)(const char* path);
  } cases[] = {
      {"a FIFO", [](const char* path) { return ::mkfifo(path, 0644); }},
      {"a directory", [](const char* path) { return ::mkdir(path, 0755); }},
      {"a device", [](const char* path) { return ::symlink("/dev/zero", path); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    door_call call;
    ASSERT_EQ(c.make(call.b.path("QWELCOME").c_str()), 0);
    ASSERT_TRUE(call.start());
    ASSERT_TRUE(call.welcome_to_menu());
    EXPECT_EQ(call.quit().code, 0);
    EXPECT_FALSE(contains(call.door().output(), "DOS error")) << printable_tail(call.door().output());
    EXPECT_FALSE(contains(call.line().text(), std::string(1, '\0'))) << "nothing of the device was shown";
  }
}

// A caller who hangs up during a long welcome screen: the door reads no
// more of it, and the call ends as after any hang-up. The screen is a page
// of lines and then 4 GB without a line end (a sparse file, all NULs): a
// door that looked at the carrier only at line ends would read on through
// all of it.
TEST(DisplayFilesE2e, AHangUpEndsALongWelcomeScreenWhereItIs) {
  door_call call;
  call.caller().page_length = 0;  // non-stop: nothing waits for the caller
  const std::string dots(70, '.');
  ASSERT_TRUE(call.b.write("QWELCOME", dos_text(numbered_lines(99, dots + " "))));
  ASSERT_EQ(::truncate(call.b.path("QWELCOME").c_str(), 4LL << 30), 0);
  ASSERT_TRUE(call.start());
  ASSERT_TRUE(call.wait(dots + " 99"));
  call.line().hang_up();
  const exit_status ended = call.door().wait_exit(10s);
  EXPECT_TRUE(ended.exited && ended.code == 0) << ended.describe();
  EXPECT_TRUE(contains(call.caller_log_text(), "Carrier Lost")) << call.caller_log_text();
}

// Ctrl-K from the caller in the middle of a long welcome screen stops that
// screen (output in flight is thrown away), and only that one: the pause
// after it and the next display run as usual.
TEST(DisplayFilesE2e, CtrlKFromTheCallerStopsTheWelcomeScreenOnly) {
  door_call call;
  call.caller().page_length = 0;
  std::string file;
  for (int i = 1; i <= 20000; ++i) file += "LINE " + std::to_string(i) + " OF A LONG WELCOME\r\n";
  call.b.write("QWELCOME", file);
  call.b.write("LASTCALL.ANS", dos_text({"REPORT ONE", "REPORT TWO", "REPORT END"}));
  // A paced line, so that the screen cannot be over before the key comes.
  call.door().env("TARVIK_COM1", "fd:3,baud=38400");
  ASSERT_TRUE(call.start());
  ASSERT_TRUE(call.wait("LINE 20 "));
  call.type("\x0b");
  ASSERT_TRUE(call.wait(door_call::press_enter));
  EXPECT_FALSE(contains(call.seen(), "LINE 2000 ")) << printable_tail(call.seen());
  call.type_line("");
  ASSERT_TRUE(call.wait(door_call::menu));
  call.type_line("D");
  ASSERT_TRUE(call.wait(door_call::press_enter));
  EXPECT_TRUE(contains(call.seen(), "REPORT ONE\r\nREPORT TWO\r\nREPORT END\r\n")) << printable_tail(call.seen());
  call.type_line("");
  ASSERT_TRUE(call.wait(door_call::menu));
  EXPECT_EQ(call.quit().code, 0);
}

}  // namespace
}  // namespace e2e_display
