// The sysop's file services through the door: display requests checked
// against the board's file-security list, programs run from the
// translation table with the host files handed over and taken back, and
// the copy the logoff makes of the host's event file.
#include <sys/resource.h>

#include <cstring>
#include <thread>

#include "tests/e2e/display_fixture.h"

namespace e2e_display {
namespace {

// A display request for C:\DL\X.ZIP under the word GET (and LOW, the same
// file in lower case), typed at the welcome screen's pause.
class access_call : public door_call {
 public:
  access_call() {
    b.write("DL/X.ZIP", "THE ZIP FILE\r\n");
    b.write("VEXXMORE", dos_text({"0 GET DISP-C:\\DL\\X.ZIP", "0 LOW DISP-c:\\dl\\x.zip"}));
    b.write("QWELCOME", dos_text({"WELCOME"}));
  }
};

// Enter at every pause the door makes until its menu.
bool pauses_to_menu(door_call& call, call_site where = {}) {
  const auto deadline = std::chrono::steady_clock::now() + settings().wait_timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string rest = call.line().received().unmatched();
    const auto menu = rest.find(door_call::menu);
    const auto pause = rest.find(door_call::press_enter);
    if (menu != std::string::npos && (pause == std::string::npos || menu < pause))
      return call.wait(door_call::menu, where);
    if (pause != std::string::npos) {
      call.wait(door_call::press_enter, where);
      call.type_line("", where);
      continue;
    }
    if (!call.door().running()) break;
    std::this_thread::sleep_for(10ms);
  }
  return call.wait(door_call::menu, where);
}

// The minutes left the last menu showed.
int minutes_at_menu(const std::string& seen) {
  const auto at = seen.rfind(" minutes left>");
  if (at == std::string::npos) return -1;
  const auto open = seen.rfind('<', at);
  return open == std::string::npos ? -1 : std::atoi(seen.c_str() + open + 1);
}

// Every file of the board, read, for a text that must never be written.
bool board_holds(const board& b, std::string_view text, std::string_view except = {}) {
  std::vector<std::string> dirs = {""};
  for (std::size_t i = 0; i < dirs.size(); ++i) {
    for (const auto& name : b.list(dirs[i])) {
      const std::string path = dirs[i].empty() ? name : dirs[i] + "/" + name;
      if (!name.empty() && name.back() == '/') {
        dirs.push_back(path.substr(0, path.size() - 1));
      } else if (path != except && contains(b.read(path).value_or(""), text)) {
        return true;
      }
    }
  }
  return false;
}

// A display request checked against the list of PCBOARD.DAT line 33: the
// first line for the file's directory (or for every directory) whose
// pattern matches decides, by level and password.
TEST(FileServicesE2e, DisplayRequestsAgainstTheFileSecurityList) {
  struct access {
    const char* what;
    std::vector<std::string> list;
    int security;
    const char* typed;     // the password typed, or nothing asked
    bool shown;
    const char* message;   // shown and logged, when refused
    const char* word = "GET";
  } cases[] = {
      {"below the level, the base name for *.*", {"C:\\DL,*.*,20,"}, 10, nullptr, false,
       "Insufficient Download Security for (X.ZIP)"},
      {"below the level, the pattern", {"C:\\DL,*.ZIP,20,"}, 10, nullptr, false,
       "Insufficient Download Security for (*.ZIP)"},
      {"the level reached, no question",
       {"; C:\\DL,*.*,99,", "C:\\OTHER,*.*,99,", "C:\\DL,*.TXT,99,", "C:\\DL,*.*,20,"}, 20, nullptr, true, nullptr},
      {"FREE asks nothing", {"C:\\DL,*.*,0,FREE"}, 10, nullptr, true, nullptr},
      {"a wrong password", {",X.ZIP,0,SESAME"}, 10, "wrongpw", false, "Incorrect password (*******) for (X.ZIP)"},
      {"the password in lower case", {"C:\\DL,*.*,0,Sesame"}, 10, "sesame", true, nullptr},
      {"no line for the file", {"C:\\DL,*.TXT,99,SESAME"}, 10, nullptr, true, nullptr},
      {"the name in lower case", {"C:\\DL,*.ZIP,20,"}, 10, nullptr, false,
       "Insufficient Download Security for (*.ZIP)", "LOW"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    access_call call;
    call.list_lines = c.list;
    call.caller().security = c.security;
    ASSERT_TRUE(call.start());
    ASSERT_TRUE(call.wait(door_call::press_enter));
    call.type_line(c.word);
    if (c.typed) {
      ASSERT_TRUE(call.wait("Enter password for ("));
      ASSERT_TRUE(call.wait(") access: "));
      call.type_line(c.typed);
    }
    ASSERT_TRUE(pauses_to_menu(call));
    EXPECT_EQ(call.quit().code, 0);

    const std::string seen = call.seen();
    const std::string log = call.caller_log_text();
    EXPECT_EQ(contains(seen, "THE ZIP FILE\r\n"), c.shown) << seen;
    EXPECT_EQ(contains(seen, "access: "), c.typed != nullptr) << seen;
    if (c.message) {
      EXPECT_TRUE(contains(seen, c.message)) << seen;
      EXPECT_TRUE(contains(log, std::string("      ") + c.message)) << log;
      const std::string name = std::string(c.word) == "LOW" ? "c:\\dl\\x.zip" : "C:\\DL\\X.ZIP";
      EXPECT_TRUE(contains(log, "      Rejected DISP request: " + name)) << log;
    } else {
      EXPECT_FALSE(contains(log, "Rejected")) << log;
    }
    if (c.typed) {
      // Dots for the typed characters, and the text nowhere: not on either
      // screen, not in any file the door wrote.
      EXPECT_TRUE(contains(seen, "Enter password for (X.ZIP) access: " + std::string(std::strlen(c.typed), '.')))
          << seen;
      for (const std::string& secret : {std::string(c.typed), std::string("WRONGPW"), std::string("SESAME")}) {
        EXPECT_FALSE(contains(call.line().text(), secret)) << secret;
        EXPECT_FALSE(contains(call.door().output(), secret)) << secret;
        EXPECT_FALSE(board_holds(call.b, secret, "FSEC")) << secret;
      }
    }
  }
}

// Without the list the door cannot decide, and stops as for any file it
// cannot do without.
TEST(FileServicesE2e, AMissingFileSecurityListEndsTheDoor) {
  access_call call;
  call.list_lines.reset();
  ASSERT_TRUE(call.start());
  ASSERT_TRUE(call.wait(door_call::press_enter));
  call.type_line("GET");
  const exit_status status = call.door().wait_exit();
  EXPECT_TRUE(status.exited);
  EXPECT_EQ(status.code, 99);
  EXPECT_TRUE(contains(call.seen(), "[701] Can't open: C:\\FSEC")) << call.seen();
  EXPECT_TRUE(contains(call.caller_log_text(), "[701] Can't open: C:\\FSEC")) << call.caller_log_text();
  EXPECT_FALSE(contains(call.seen(), "THE ZIP FILE"));
  EXPECT_TRUE(contains(call.b.read("$door.err").value_or(""), "Error: [701] Can't open: C:\\FSEC\r\n"));
  EXPECT_EQ(call.b.read("PCBOARD.SYS"), call.files.sys.bytes()) << "nothing written back";
}

// A door program run by "EXEC-": it changes what the host files say (200
// minutes allowed in PCBOARD.SYS, level 30 in the caller's USERS record),
// leaves a command line in $DOOR.CMD and a result in $DOOR.RES, and keeps
// copies of the host files as it found them.
constexpr std::string_view door_program =
    "cp PCBOARD.SYS SEEN.SYS\n"
    "cp USERS SEEN.USR\n"
    "printf '\\310\\000' | dd of=PCBOARD.SYS bs=1 seek=61 conv=notrunc 2>/dev/null\n"
    "printf '\\036' | dd of=USERS bs=1 seek=507 conv=notrunc 2>/dev/null\n"
    "printf 'QUICK MENU\\r\\n' >'$DOOR.CMD'\n"
    "printf 'C:/UP/FILE.ZIP 12345 bytes\\r\\n' >'$DOOR.RES'\n";

class program_call : public door_call {
 public:
  program_call() {
    b.write("QWELCOME", dos_text({"WELCOME"}));
    write_script(b, "PROG", door_program);
    // 11 characters of "/e:1000 /c " and 115 of the sysop's: 126, too long.
    const std::string too_long = "./PROG " + std::string(108, 'A');
    b.write("VEXXMORE", dos_text({"0 RUN EXEC-./PROG", "0 LONG EXEC-" + too_long}));
    door().unset_env("COMSPEC");
  }
  // RUN at the welcome screen's pause, then the menu.
  void run(call_site where = {}) {
    ASSERT_TRUE(wait(press_enter, where));
    type_line("RUN", where);
    ASSERT_TRUE(wait(menu, where));
  }
};

TEST(FileServicesE2e, AProgramGetsTheHostFilesAndTheDoorTakesThemBack) {
  program_call call;
  const std::string sys_given = call.files.sys.bytes();
  ASSERT_TRUE(call.start());
  call.run();
  const std::string after = call.seen();
  EXPECT_EQ(call.quit().code, 0);

  // Handed over: the door wrote its record of the call before the program.
  const auto seen_sys = call.b.read("SEEN.SYS");
  ASSERT_TRUE(seen_sys.has_value()) << "the program ran";
  EXPECT_NE(*seen_sys, sys_given) << "PCBOARD.SYS written before the program";
  EXPECT_LT(pcboard_sys::from_bytes(*seen_sys).minutes_left_field, 60u) << "with the minutes used so far";
  // Taken back: the minutes and the level the program left.
  EXPECT_GT(minutes_at_menu(after), 150) << after;
  const auto sys = read_pcboard_sys(call.b);
  ASSERT_TRUE(sys.has_value());
  EXPECT_EQ(sys->time_allowed, 200u);
  const auto users = read_users_file(call.b);
  ASSERT_TRUE(users.has_value());
  EXPECT_EQ(users->record(2).security, 30u) << "the level taken back is the one the door saves";
  // The result shown (paths as their names, a bell first) and both
  // exchange files gone.
  EXPECT_TRUE(contains(after, "\aFILE.ZIP 12345 bytes \r\n")) << printable(after);
  EXPECT_FALSE(call.b.exists("$DOOR.RES"));
  EXPECT_FALSE(call.b.exists("$DOOR.CMD")) << "read and deleted";
}

TEST(FileServicesE2e, WithNosaveTheHostFilesStayOutOfIt) {
  program_call call;
  call.door().env("NOSAVE", "1");
  const std::string sys_given = call.files.sys.bytes();
  const std::string users_given = call.files.users.bytes();
  ASSERT_TRUE(call.start());
  call.run();
  const std::string after = call.seen();
  EXPECT_EQ(call.quit().code, 0);

  EXPECT_EQ(call.b.read("SEEN.SYS"), sys_given) << "nothing written before the program";
  EXPECT_EQ(call.b.read("SEEN.USR"), users_given);
  EXPECT_LT(minutes_at_menu(after), 60) << "nothing read back after it";
  const auto sys = read_pcboard_sys(call.b);
  ASSERT_TRUE(sys.has_value());
  EXPECT_EQ(sys->time_allowed, 60u) << "the door's own record at the end";
  const auto users = read_users_file(call.b);
  ASSERT_TRUE(users.has_value());
  EXPECT_EQ(users->record(2).security, 10u);
  EXPECT_TRUE(contains(after, "FILE.ZIP 12345 bytes \r\n")) << "the result is shown all the same";
  EXPECT_FALSE(call.b.exists("$DOOR.CMD"));
}

TEST(FileServicesE2e, ACommandLineOfOneHundredTwentySixCharactersIsNotRun) {
  program_call call;
  ASSERT_TRUE(call.start());
  ASSERT_TRUE(call.wait(door_call::press_enter));
  call.type_line("LONG");
  ASSERT_TRUE(pauses_to_menu(call));
  EXPECT_EQ(call.quit().code, 0);
  EXPECT_FALSE(call.b.exists("SEEN.SYS")) << "not run";
  const std::string warning = "WARNING: COMMAND LINE TOO LONG!";
  EXPECT_TRUE(contains(call.seen(), warning)) << call.seen();
  EXPECT_TRUE(contains(call.caller_log_text(), "      " + warning)) << call.caller_log_text();
  EXPECT_TRUE(contains(call.caller_log_text(), "PLEASE RE-CONFIGURE TO USE SHORTER DIRECTORY NAMES."));
}

// EVENT.SYS moved to EVENT.BAT at the logoff after a scheduled event. DOS
// never renames onto an existing name, so with last time's EVENT.BAT still
// there the move is a copy and a delete, through a buffer of 32768 bytes.
class event_call : public door_call {
 public:
  explicit event_call(std::size_t size) : event(size, '\0') {
    for (std::size_t i = 0; i < size; ++i) event[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    // The event is due as the call begins: the time limit is cut to it and
    // the caller logged off at once.
    files.dat.event_active(true).event_time("10:05").event_minutes_before(0);
    b.write("EVENT.SYS", event);
    b.write("EVENT.BAT", "OLD EVENT\r\n");
    b.write("QWELCOME", dos_text({"WELCOME"}));
  }
  std::string event;
};

TEST(FileServicesE2e, TheEventFileIsCopiedWhole) {
  for (const std::size_t size : {std::size_t{70000}, std::size_t{65536}}) {
    SCOPED_TRACE(size);
    event_call call(size);
    struct stat source {};
    ASSERT_EQ(::stat(call.b.path("EVENT.SYS").c_str(), &source), 0);
    ASSERT_TRUE(call.start());
    EXPECT_EQ(call.door().wait_exit().code, 0);
    EXPECT_TRUE(contains(call.caller_log_text(), "Scheduled Event ran at")) << call.caller_log_text();
    EXPECT_EQ(call.b.read("EVENT.BAT"), call.event);
    EXPECT_FALSE(call.b.exists("EVENT.SYS"));
    struct stat moved {};
    ASSERT_EQ(::stat(call.b.path("EVENT.BAT").c_str(), &moved), 0);
    EXPECT_NE(moved.st_ino, source.st_ino) << "a copy, not a rename over the old file";
  }
}

// A destination that fills up (here a file-size limit of 40000 bytes on the
// door) leaves no partial copy to run as the event, and says so.
TEST(FileServicesE2e, AFullDestinationLeavesNoPartialCopy) {
  event_call call(70000);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 40000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool started = call.start();  // the door inherits the limit
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ASSERT_TRUE(started);
  EXPECT_EQ(call.door().wait_exit().code, 0);
  EXPECT_FALSE(call.b.exists("EVENT.BAT")) << "the partial copy is deleted";
  EXPECT_EQ(call.b.read("EVENT.SYS"), call.event) << "the source stays";
  EXPECT_TRUE(contains(call.caller_log_text(), "      Sorry, no disk space for C:\\EVENT.BAT")) << call.caller_log_text();
  EXPECT_TRUE(contains(call.seen(), "Sorry, no disk space for C:\\EVENT.BAT")) << call.seen();
}

}  // namespace
}  // namespace e2e_display
