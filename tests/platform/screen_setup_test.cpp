/*
 * Checks the screen's setup from outside: the dump files it leaves, the size and mode it takes
 * from the environment, and whether console output reaches standard output. The dump and settings
 * tests compare files, captured stderr and the shared pc_screen() with expected values. Tests that
 * end the program or replace its standard output fork first, so the test runner keeps its own
 * directory, descriptors and services. The parent then judges the child by its exit status, its
 * files or the bytes it sent through a pipe.
 */
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/doubles/fakes.h"
#include "platform/local_console.h"
#include "platform/posix.h"
#include "platform/services.h"

namespace platform {
namespace {

// A file that cannot be opened reads as an empty string, so a missing dump shows up as a wrong
// size or text in the caller.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// mkstemp creates the file as well as naming it, so the dump is written over an existing empty
// file. The caller unlinks it.
std::string temp_name() {
  char name[] = "/tmp/tarvik-dump-XXXXXX";
  int fd = mkstemp(name);
  close(fd);
  return name;
}

TEST(ScreenDump, RowsAsPcBytesAndAttributesAsHexDigits) {
  text_screen s(43, false);
  s.set_attribute(0x1E);
  s.write("\xc9\xcd\xbb x", video_write::direct);
  s.go_to(79, 43);
  // Z fills column 80 of row 43 and the screen scrolls at once, so both characters end in row
  // index 41 and the row that scrolls in takes 0xF0.
  s.set_attribute(0xF0);
  s.write("\x01", video_write::bios);
  s.write("Z", video_write::direct);  // the last cell: the screen scrolls up
  std::string path = temp_name();
  ASSERT_TRUE(write_screen_dump(s, path.c_str()));

  std::string text = read_file(path);
  // A text row is 80 bytes and a line end, 81 in all; an attribute row has two hex digits for each
  // cell, 161 with its line end.
  ASSERT_EQ(text.size(), 43u * 81u);
  for (int row = 0; row < 43; ++row) ASSERT_EQ(text[row * 81 + 80], '\n') << row;
  EXPECT_EQ(text.substr(0, 81), std::string(80, ' ') + "\n") << "the first row scrolled away";
  EXPECT_EQ(text.substr(41 * 81 + 78, 3), "\x01Z\n");

  std::string attrs = read_file(path + ".attr");
  ASSERT_EQ(attrs.size(), 43u * 161u);
  EXPECT_EQ(attrs.substr(0, 4), "0707");
  // Offset 154 is column index 77 at two digits a cell: one untouched 07, then the F0 of each of
  // the two characters written.
  EXPECT_EQ(attrs.substr(41 * 161 + 154, 7), "07F0F0\n");
  EXPECT_EQ(attrs.substr(42 * 161, 4), "F0F0") << "scrolled in blank in the attribute of the moment";
  unlink(path.c_str());
  unlink((path + ".attr").c_str());

  EXPECT_FALSE(write_screen_dump(s, "/no/such/directory/dump"));
}

TEST(ScreenSettings, RowsAndModeFromTheEnvironment) {
  struct setting_case {
    const char* rows;
    const char* mode;
    int expect_rows;
    bool expect_mono;
    int complaints;
  } cases[] = {
      {"", "", 25, false, 0},       {"50", "", 50, false, 0},      {"43", "mono", 43, true, 0},
      {"25", "color", 25, false, 0}, {"24", "", 25, false, 1},     {"51", "", 25, false, 1},
      {"4x", "colour", 25, false, 2}, {"0050", "", 25, false, 1},
  };
  // Each refused value costs one line on stderr and falls back to 25 rows or colour; "0050" is
  // refused although its number is 50.
  for (const auto& c : cases) {
    fake_environment env;
    // An empty string in the table means the variable is left unset.
    if (*c.rows) env.variables["TARVIK_SCREEN_ROWS"] = c.rows;
    if (*c.mode) env.variables["TARVIK_SCREEN_MODE"] = c.mode;
    testing::internal::CaptureStderr();
    configure_pc_screen(env);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(pc_screen().rows(), c.expect_rows) << c.rows;
    EXPECT_EQ(pc_screen().monochrome(), c.expect_mono) << c.mode;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), c.complaints) << c.rows << " " << c.mode;
  }
  // pc_screen() is shared by the whole process, so the last case's settings are taken off again.
  pc_screen().reset(25, false);
}

TEST(ScreenSettings, TheDumpIsWrittenWhenTheProgramEnds) {
  char dir[] = "/tmp/tarvik-dump-dir-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string here = std::string(dir) + "/here";
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir) != 0) _exit(3);
    fake_environment env;
    // The name is relative, so it has to be tied to the directory current at configuration, before
    // the later chdir.
    env.variables["TARVIK_SCREEN_DUMP"] = "here";
    configure_pc_screen(env);
    pc_screen().write("last words", video_write::direct);
    // The door moves about; the dump stays where it was asked for.
    if (chdir("/") != 0) _exit(4);
    exit_program(0);
  }
  // Should waitpid fail, -1 does not read as a normal exit, and the check below fails.
  int status = -1;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(read_file(here).substr(0, 10), "last words");
  EXPECT_EQ(read_file(here + ".attr").size(), 25u * 161u);
  unlink(here.c_str());
  unlink((here + ".attr").c_str());
  rmdir(dir);
}

TEST(ConsoleSelection, ACallerOnStandardOutputLeavesNoRoomForTheConsole) {
  struct selection_case {
    const char* com1;
    const char* console;
    bool shown;
  } cases[] = {
      {nullptr, "plain", true}, {"stdio", "plain", false}, {"stdio,telnet", nullptr, false},
      {"fd:3", "plain", true},  {"stdio", "none", false},
  };
  for (const auto& c : cases) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
      dup2(fds[1], STDOUT_FILENO);
      close(fds[0]);
      close(fds[1]);
      // Both variables are cleared first, so that settings in the tester's own environment cannot
      // decide a case.
      unsetenv("TARVIK_COM1");
      unsetenv("TARVIK_CONSOLE");
      if (c.com1) setenv("TARVIK_COM1", c.com1, 1);
      if (c.console) setenv("TARVIK_CONSOLE", c.console, 1);
      char name[] = "door";
      char* argv[] = {name, nullptr};
      install_posix_services(1, argv);
      active().screen_out->write("console bytes");
      active().screen_out->flush();
      _exit(0);
    }
    // The parent's copy of the write end must go, or the read loop would wait for an end of file
    // that does not come.
    close(fds[1]);
    std::string got;
    char chunk[256];
    ssize_t n;
    while ((n = read(fds[0], chunk, sizeof chunk)) > 0) got.append(chunk, static_cast<std::size_t>(n));
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(got == "console bytes", c.shown) << (c.com1 ? c.com1 : "-") << " " << (c.console ? c.console : "-");
  }
}

}  // namespace
}  // namespace platform
