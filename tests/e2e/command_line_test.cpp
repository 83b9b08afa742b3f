// The command line from a person's side: --help and --version answer on
// standard output and end with 0; a fatal end names its cause on standard
// error (the host file and the host's reason for a file), and waits for the
// sysop's key only when there is a keyboard that could give one.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/e2e/real_call.h"

using namespace std::chrono_literals;
using namespace real_call;

namespace {

// The door started through a shell that puts standard input on /dev/null:
// no local keyboard at all.
void without_keyboard(door_runner& r, const std::vector<std::string>& words) {
  std::vector<std::string> argv = {"-c", "exec \"$0\" \"$@\" </dev/null", QUILLET_BINARY};
  argv.insert(argv.end(), words.begin(), words.end());
  r.program("/bin/sh").args(argv);
}

TEST(CommandLine, HelpAndVersionAnswerOnStandardOutputAndEndWithZero) {
  struct answer_case {
    std::vector<std::string> words;
    std::string output;
  } cases[] = {
      {{"--help"},
       "\nUsage:   quillet CONFIG_FILE SYSTEM_DIR [LOCAL]\n"
       "Example: tarvik tarvik.cnf c:\\pcb2 LOCAL\n"
       "\n"
       "  CONFIG_FILE  the door's configuration file (nine lines)\n"
       "  SYSTEM_DIR   the board's system directory, with PCBOARD.SYS and PCBOARD.DAT\n"
       "  RUNMODE      an optional third word: its first letter is the run mode\n"
       "  LOCAL        last: a local sysop call, without PCBOARD.SYS\n"
       "  --help       this text\n"
       "  --version    the door's and the framework's versions\n"
       "\n"
       "The manual page quillet(1) describes the settings, the files, the signals\n"
       "and the exit codes.\n"},
      {{"--version"}, "Quillet 1.20, 05-26-92\nTarvik door framework 3.44 of 05-22-92\n"},
      // Whatever follows: a BBS never names a configuration file so.
      {{"--version", "C:\\", "LOCAL"}, "Quillet 1.20, 05-26-92\nTarvik door framework 3.44 of 05-22-92\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words[0]);
    board b;
    ASSERT_TRUE(caller_files().write_to(b));
    const host_snapshot before = snapshot(b);
    door_runner r(b);
    r.args(c.words).unset_env("TARVIK_CONSOLE");
    ASSERT_TRUE(r.start());
    const exit_status s = r.wait_exit(5s);
    EXPECT_TRUE(s.exited && s.code == 0) << s;
    EXPECT_EQ(r.output(), c.output);
    EXPECT_EQ(r.errors(), "");
    EXPECT_FALSE(b.exists("$door.err"));
    EXPECT_FALSE(b.exists("CALLER"));
    expect_untouched(b, before);
  }
}

// A configuration file that is not there, on a real call: the message on
// standard error names it, its host path and the host's reason. The clock
// runs ten times faster, so the file layer's pause after the failed open
// is 0.3 seconds and the final wait 1.5.
TEST(CommandLine, AFatalEndNamesTheFileOnStandardErrorAndWaitsOnlyForAKeyboard) {
  for (bool keyboard : {false, true}) {
    SCOPED_TRACE(keyboard ? "a keyboard" : "no keyboard");
    board b;
    ASSERT_TRUE(caller_files().write_to(b));
    const host_snapshot before = snapshot(b);
    door_runner r(b);
    const std::vector<std::string> words = {"MISSING.CFG", "C:\\"};
    if (keyboard)
      r.args(words);
    else
      without_keyboard(r, words);
    r.clock(clock_at(1992, 5, 26, 10, 5, 0, 10));
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(r.start());
    const exit_status s = r.wait_exit(20s);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_TRUE(s.exited && s.code == 99) << s;
    EXPECT_EQ(r.errors(), "quillet: Error: [10,000] Can't open: MISSING.CFG (" + b.dir() +
                              "/MISSING.CFG: No such file or directory)\n");
    EXPECT_EQ(r.output().find("(15 second delay) Press (Enter): ") != std::string::npos, keyboard);
    if (keyboard)
      EXPECT_GE(took, 1500ms) << "the wait ran";
    else
      EXPECT_LT(took, 1200ms) << "nobody could have ended a wait";
    const auto log = b.read_lines("$door.err");
    ASSERT_TRUE(log);
    ASSERT_EQ(log->lines.size(), 2u);
    EXPECT_EQ(log->lines[1], " Error: [10,000] Can't open: MISSING.CFG");
    expect_untouched(b, before);
  }
}

}  // namespace

namespace {

// Where a DOS door cut every path at 50 characters, a host path here is
// whole: a configuration file and a system directory of more than 200
// characters each (PCBOARD.DAT's caller log among them) serve a whole call.
TEST(CommandLine, PathsOfTwoHundredCharactersServeAWholeCall) {
  board b;
  const std::string system_name = "SYSTEM-" + std::string(60, 's') + "/" + std::string(60, 't') + "/" +
                                  std::string(60, 'u');
  const std::string config_name = "CONFIG-" + std::string(60, 'c') + "/" + std::string(60, 'd') + "/" +
                                  std::string(60, 'e') + "/QUILLET.CFG";
  const std::string system_dir = b.dir() + "/" + system_name;
  const std::string config_path = b.dir() + "/" + config_name;
  ASSERT_GE(system_dir.size(), 200u);
  ASSERT_GE(config_path.size(), 200u);
  board_files f = caller_files();
  f.dat.caller_log_path(system_dir + "/CALLER");
  ASSERT_TRUE(f.write_to(b));
  ASSERT_TRUE(b.write("QWELCOME", "Welcome\r\n"));
  // The host's files in the system directory, the configuration in its own.
  for (const char* name : {"PCBOARD.SYS", "PCBOARD.DAT"}) {
    ASSERT_TRUE(b.write(system_name + "/" + name, *b.read(name)));
    ASSERT_TRUE(b.remove(name));
  }
  ASSERT_TRUE(b.write(config_name, *b.read("QUILLET.CFG")));
  ASSERT_TRUE(b.remove("QUILLET.CFG"));
  const std::string sys_before = *b.read(system_name + "/PCBOARD.SYS");

  door_runner r(b);
  r.args({config_path, system_dir}).clock(default_clock());
  ASSERT_TRUE(r.start());
  ASSERT_TRUE(to_menu(r));
  ASSERT_TRUE(leave_message(r, "From far down the tree", "Y"));
  const exit_status s = r.wait_exit();
  EXPECT_TRUE(s.exited && s.code == 0) << s << "\n" << r.errors();
  EXPECT_FALSE(b.exists("$door.err")) << b.read("$door.err").value_or("");

  const auto log = b.read_lines(system_name + "/CALLER");
  ASSERT_TRUE(log) << "the caller log of PCBOARD.DAT's long path";
  EXPECT_EQ(log->lines, logoff_lines(6, "05-26-92", "10:05", "JOHN DOE", "Automatically"));
  std::string expected = sys_before;
  for (std::size_t at = 9; at < 128; ++at) expected[at] = ' ';
  expected[65] = '\x03';  // the caller's last conference, from the user record
  EXPECT_EQ(b.read(system_name + "/PCBOARD.SYS"), expected) << "written back in the long system directory";
  EXPECT_NE(b.read("LASTCALL.TXT").value_or("").find("From far down the tree"), std::string::npos);
}

}  // namespace
