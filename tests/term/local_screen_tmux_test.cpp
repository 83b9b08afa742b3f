// The local screen drawn on a real terminal: this test program runs itself
// in a tmux pane (a test of its own, below, that only runs when asked), and
// the test looks at the pane while it draws and after it ended, normally and
// on a fatal signal.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/services.h"
#include "platform/state_reset.h"
#include "platform/text_screen.h"
#include "support/dos_file.h"
#include "term/local_screen.h"

namespace term {
namespace {

constexpr const char* demo_variable = "QUILLET_SCREEN_DEMO";

// The program the pane runs: a screen of text, colours and box drawing on
// the real tty console, then, at a key, an ordinary end or a fatal signal.
TEST(LocalScreenTmuxDemo, DISABLED_DrawsUntilAKey) {
  const char* mode = std::getenv(demo_variable);
  if (!mode) GTEST_SKIP() << "runs only inside the tmux test";
  char name[] = "screen-demo";
  char* argv[] = {name, nullptr};
  platform::install_posix_services(1, argv);
  platform::set_failure_handler(nullptr);
  platform::reset_all_state();
  screen_init();
  support::console_write("\x1b[2J\x1b[1;33;44m\xc9\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xbb\x1b[0m\r\n");
  support::console_write("\x1b[1;33;44m\xba DEMO BOX \xba\x1b[0m \x1b[31mred\x1b[0m \x1b[1;32mgreen\x1b[0m\r\n");
  support::console_write("\x1b[1;33;44m\xc8\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xbc\x1b[0m\r\n");
  support::console_write("\x01 \x03 \xb0\xb1\xb2\xdb \x82t\x82 \x9c\r\n");
  goto_xy(1, 25);
  color_black_on_gray();
  support::console_write(" status row ");
  set_text_attribute(0x07);
  goto_xy(1, 6);
  std::fputs("held until the end\n", stderr);
  while (!key_pressed()) platform::give_up_slice();
  read_key();
  if (std::string(mode) == "crash") raise(SIGSEGV);
  platform::exit_program(0);
}

std::string run(const std::string& command) {
  std::string output;
  if (FILE* p = popen(command.c_str(), "r")) {
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, p)) > 0) output.append(chunk, n);
    pclose(p);
  }
  return output;
}

std::string shell_quoted(const std::string& text) {
  std::string q = "'";
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

class LocalScreenTmux : public testing::Test {
 protected:
  std::string socket = "quillet-screen-test-" + std::to_string(getpid());
  std::string dir;

  void SetUp() override {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    char pattern[] = "/tmp/quillet-tmux-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    if (dir.empty()) return;
    tmux("kill-server 2>/dev/null");
    std::system(("rm -rf " + shell_quoted(dir)).c_str());
  }

  std::string tmux(const std::string& arguments) {
    return run("env -u TMUX tmux -L " + socket + " -f /dev/null " + arguments);
  }
  std::string pane(bool escapes = false) { return tmux(std::string("capture-pane -p ") + (escapes ? "-e " : "") + "-t demo"); }
  std::string flags() {
    return tmux("display -p -t demo '#{alternate_on} #{cursor_flag} #{wrap_flag}'");
  }
  bool wait_for(const std::string& text) {
    for (int i = 0; i < 200; ++i) {
      if (pane().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  std::string file(const std::string& name) {
    std::ifstream in(dir + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // The pane's shell notes the terminal's modes before and after the demo,
  // and how it ended.
  void start_demo(const std::string& mode) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    std::string script = "cd " + shell_quoted(dir) + "; echo BEFORE-DEMO; stty -g > modes.before; " +
                         std::string(demo_variable) + "=" + mode + " TARVIK_SCREEN_DUMP=dump " + shell_quoted(self) +
                         " --gtest_filter=LocalScreenTmuxDemo.DISABLED_DrawsUntilAKey"
                         " --gtest_also_run_disabled_tests --gtest_brief=1;"
                         " echo EXIT=$?; stty -g > modes.after; sleep 60";
    tmux("new-session -d -s demo -x 90 -y 30 " + shell_quoted(script));
  }

  // What the demo drew, while it runs.
  void expect_demo_drawn() {
    ASSERT_TRUE(wait_for("DEMO BOX")) << pane();
    std::string shown = pane();
    EXPECT_NE(shown.find("╔══════════╗\n║ DEMO BOX ║ red green\n╚══════════╝\n☺ ♥ ░▒▓█ été £"), std::string::npos)
        << shown;
    EXPECT_NE(shown.find("\n status row"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("BEFORE-DEMO"), std::string::npos) << "drawn on the alternate screen";
    EXPECT_EQ(shown.find("held until the end"), std::string::npos) << "stray output waits";
    // tmux writes each colour where it changes.
    std::string coloured = pane(true);
    for (const char* drawn : {"\x1b[93m\x1b[44m╔", "\x1b[31mred", "\x1b[92mgreen", "\x1b[30m\x1b[47m status row"})
      EXPECT_NE(coloured.find(drawn), std::string::npos) << drawn + 1;
    EXPECT_EQ(flags(), "1 1 0\n") << "alternate screen, cursor shown, no autowrap";
  }

  // The terminal after the demo ended with the code.
  void expect_given_back(int code) {
    ASSERT_TRUE(wait_for("EXIT=" + std::to_string(code))) << pane();
    // Back on the main screen, below what was there: the demo's last screen
    // as text, then what it printed to standard error meanwhile.
    std::string shown = pane();
    std::size_t before = shown.find("BEFORE-DEMO");
    std::size_t last_screen = shown.find("║ DEMO BOX ║ red green\n");
    std::size_t held = shown.find("held until the end");
    std::size_t exit = shown.find("EXIT=");
    EXPECT_LT(before, last_screen) << shown;
    EXPECT_LT(last_screen, held) << shown;
    EXPECT_LT(held, exit) << shown;
    EXPECT_NE(shown.find("\n status row\n"), std::string::npos) << shown;
    EXPECT_EQ(flags(), "0 1 1\n") << "main screen, cursor shown, autowrap";
    for (int i = 0; i < 100 && file("modes.after").empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(file("modes.after"), file("modes.before"));
    EXPECT_FALSE(file("modes.before").empty());
    // The screen dump was written on the way out too.
    std::string dump = file("dump");
    ASSERT_EQ(dump.size(), 25u * 81u);
    EXPECT_EQ(dump.substr(81, 24), "\xba DEMO BOX \xba red green  ");
    EXPECT_EQ(file("dump.attr").substr(0, 4), "1E1E");
  }
};

TEST_F(LocalScreenTmux, DrawsTheScreenAndGivesTheTerminalBackAtTheEnd) {
  start_demo("quit");
  expect_demo_drawn();
  tmux("send-keys -t demo q");
  expect_given_back(0);
}

TEST_F(LocalScreenTmux, GivesTheTerminalBackAfterAFatalSignalToo) {
  start_demo("crash");
  expect_demo_drawn();
  tmux("send-keys -t demo q");
  expect_given_back(99);
}

}  // namespace
}  // namespace term
