/*
 * Tests the console against a real pseudo-terminal: the console writes to the slave end, the test
 * reads the bytes back from the master end and feeds them to a terminal_model, whose cells are
 * compared with the text_screen that was drawn. The model builds its state from those bytes, so
 * they have to reach it in the order they were sent. Cases that end the process run in a forked
 * child through run_child. pc_screen() and active() are shared by the whole process, so tests that
 * use them in the parent reset or restore them.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "platform/local_console.h"
#include "platform/posix.h"
#include "platform/programs.h"
#include "platform/services.h"
#include "platform/tty_drawing.h"
#include "tests/platform/terminal_model.h"

namespace platform {
namespace {

using testing_support::shows_screen;
using testing_support::taken_terminal;
using testing_support::terminal_model;

// An end that is not open is -1, which the destructor skips. A test that closes an end itself has
// to store -1 as well, or the destructor would close that number a second time.
struct pty_pair {
  int master = -1;
  int slave = -1;
  std::string slave_path;

  pty_pair(int rows, int columns) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    slave_path = ptsname(master);
    slave = open(slave_path.c_str(), O_RDWR | O_NOCTTY);
    termios modes{};
    tcgetattr(slave, &modes);
    // Raw mode turns off output processing, so the master receives exactly the bytes written.
    // Otherwise "\n" could arrive as "\r\n" and the searches for "stray on stdout\n" would miss.
    cfmakeraw(&modes);
    tcsetattr(slave, TCSANOW, &modes);
    resize(rows, columns);
  }
  ~pty_pair() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
  void resize(int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ioctl(master, TIOCSWINSZ, &size);
  }
  // What the terminal received, once it has been quiet for a moment.
  std::string drain() {
    std::string got;
    char chunk[4096];
    pollfd p{master, POLLIN, 0};
    // Each chunk starts a new 200 ms wait, so this returns after 200 ms of silence and not 200 ms
    // after the call. A hang-up also wakes poll; the read then fails or returns 0 and ends the
    // loop.
    while (poll(&p, 1, 200) > 0) {
      ssize_t n = read(master, chunk, sizeof chunk);
      if (n <= 0) break;
      got.append(chunk, static_cast<std::size_t>(n));
    }
    return got;
  }
};

// Runs body in a child process on the terminal's slave side and returns
// what the terminal received until the child ended, and how it ended.
struct child_result {
  std::string received;
  int status = -1;
};
template <typename Body>
child_result run_child(pty_pair& pty, Body body) {
  child_result result;
  pid_t pid = fork();
  if (pid == 0) {
    close(pty.master);
    body();
    _exit(0);
  }
  // The parent's copy has to go as well: while it is open the slave still has a holder, and the
  // read below would block for good after the child has ended.
  close(pty.slave);
  pty.slave = -1;
  char chunk[4096];
  for (;;) {
    ssize_t n = read(pty.master, chunk, sizeof chunk);
    if (n > 0) {
      result.received.append(chunk, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO: every slave descriptor is closed, the child is done
    }
  }
  // Waiting comes after reading, because a child that fills the terminal's buffer blocks until
  // someone reads it. The status is the raw wait status, to be taken apart with WIFEXITED and
  // WEXITSTATUS.
  waitpid(pid, &result.status, 0);
  return result;
}

// Given back after the last drawing: only plain text (the last screen's
// rows, stray output) follows.
bool given_back_at_the_end(const std::string& received) {
  // The last give-back counts, so earlier ones do no harm. A single escape after it, such as a
  // late redraw, makes the result false.
  std::size_t back = received.rfind(tty_drawing::give_back_sequence());
  return back != std::string::npos &&
         received.find('\x1b', back + tty_drawing::give_back_sequence().size()) == std::string::npos;
}

TEST(TtyConsole, DrawsOnTheNamedTerminalAndGivesItBackAsItWas) {
  pty_pair pty(25, 80);
  ASSERT_GE(pty.slave, 0);
  text_screen& s = pc_screen();
  s.reset(25, false);
  s.set_attribute(0x1E);
  // The four bytes are box-drawing characters of the PC character set; the terminal gets them as
  // UTF-8, which is why the ending is searched for "╔══╗".
  s.write("\xc9\xcd\xcd\xbb hello", video_write::direct);
  terminal_model t = terminal_model(25, 80);
  {
    auto console = make_posix_console(pty.slave_path, -1);
    console->flush();
    t.feed(pty.drain());
    EXPECT_TRUE(t.alternate);
    EXPECT_FALSE(t.autowrap);
    EXPECT_TRUE(shows_screen(t, s));

    // The bytes are not shown; the cells are, at the next wait.
    EXPECT_TRUE(console->write("PLAIN BYTES"));
    s.go_to(1, 10);
    s.write("at a wait", video_write::direct);
    give_up_slice();
    std::string drawn = pty.drain();
    EXPECT_EQ(drawn.find("PLAIN BYTES"), std::string::npos);
    t.feed(drawn);
    EXPECT_TRUE(shows_screen(t, s));
  }
  // The console is destroyed by now, but the fixture still holds the slave open, so what was
  // written last can be read without a hang-up.
  std::string ending = pty.drain();
  EXPECT_TRUE(given_back_at_the_end(ending));
  // The last screen's rows in use are left standing.
  EXPECT_NE(ending.find(std::string(tty_drawing::give_back_sequence()) + "╔══╗ hello\r\n"), std::string::npos);
  // "at a wait\r\n" is 9 + 2 = 11 bytes, so this holds when row 10 is the very last thing sent.
  EXPECT_EQ(ending.find("at a wait\r\n"), ending.size() - 11);
  t.feed(ending);
  EXPECT_TRUE(t.not_understood.empty());
  EXPECT_FALSE(t.alternate);
  EXPECT_TRUE(t.autowrap);
  EXPECT_TRUE(t.cursor_visible);
  EXPECT_EQ(t.pen, testing_support::model_pen{});
  s.reset(25, false);
}

TEST(TtyConsole, FitsTheTerminalAndFollowsItsSize) {
  pty_pair pty(10, 40);
  ASSERT_GE(pty.slave, 0);
  // 50 rows on a terminal of 10: rows 41 to 50 are expected, so model row 9 holds "row 50" and its
  // column 4 the "5". Each text is 75 or 76 characters, wider than the 40 columns but too short to
  // wrap on the screen.
  text_screen s(50, false);
  for (int row = 1; row <= 50; ++row) {
    s.go_to(1, row);
    s.write("row " + std::to_string(row) + std::string(70, '.'), video_write::direct);
  }
  auto console = make_tty_console(pty.slave, false, s);
  console->flush();
  terminal_model small = taken_terminal(10, 40);
  small.feed(pty.drain());
  // The bottom rows, the left columns, and nothing drawn outside.
  EXPECT_TRUE(shows_screen(small, s));
  EXPECT_EQ(small.at(9, 0).glyph, "r");
  EXPECT_EQ(small.at(9, 4).glyph, "5");

  pty.resize(30, 100);
  raise(SIGWINCH);  // the pty is not our controlling terminal: say it ourselves
  console->flush();
  std::string drawn = pty.drain();
  // A fresh model that sees nothing from before the resize, so it matches only if this flush
  // painted the whole view again.
  terminal_model large = taken_terminal(30, 100);
  large.feed(drawn);
  EXPECT_TRUE(shows_screen(large, s));
  EXPECT_EQ(large.at(29, 4).glyph, "5");
}

TEST(TtyConsole, StrayOutputToTheTerminalWaitsUntilItIsGivenBack) {
  pty_pair pty(25, 80);
  ASSERT_GE(pty.slave, 0);
  child_result r = run_child(pty, [&] {
    dup2(pty.slave, STDOUT_FILENO);
    dup2(pty.slave, STDERR_FILENO);
    close(pty.slave);
    text_screen& s = pc_screen();
    s.reset(25, false);
    s.write("drawn", video_write::direct);
    // Static, because a normal exit destroys static objects but not the locals of a function that
    // was never left.
    static std::unique_ptr<console> console = make_tty_console(STDOUT_FILENO, false, s);
    std::printf("stray on stdout\n");
    // stdout may be buffered; without the flush its line could reach the terminal after the one on
    // stderr and break the order checked below.
    std::fflush(stdout);
    std::fputs("stray on stderr\n", stderr);
    console->flush();
    exit_program(0);
  });
  EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.status;
  std::size_t given_back = r.received.find("\x1b[?1049l");
  ASSERT_NE(given_back, std::string::npos);
  // find gives npos, the largest value, when the text is missing, so this also fails if "drawn"
  // never arrived.
  EXPECT_LT(r.received.find("drawn"), given_back);
  std::size_t out = r.received.find("stray on stdout\n");
  std::size_t err = r.received.find("stray on stderr\n");
  ASSERT_NE(out, std::string::npos);
  ASSERT_NE(err, std::string::npos);
  EXPECT_GT(out, given_back);
  EXPECT_GT(err, out);
}

// The terminal is one of the descriptors a wait sleeps on: its hang-up ends
// the wait at once, and nothing more is drawn on it.
TEST(TtyConsole, ATerminalThatHangsUpEndsTheWaitAndIsDrawnOnNoMore) {
  pty_pair pty(25, 80);
  ASSERT_GE(pty.slave, 0);
  text_screen& s = pc_screen();
  s.reset(25, false);
  auto clock = make_posix_clock("");
  // The clock belongs to this test and active() gets a bare pointer to it. Checks before the
  // restore are EXPECT, since a failing ASSERT would return early and leave that pointer dangling.
  services saved = active();
  active().time = clock.get();
  {
    auto console = make_posix_console(pty.slave_path, -1);
    console->flush();
    pty.drain();
    EXPECT_TRUE(console->write("still there"));
    // Closing the master is the hang-up. The write before it succeeds and the one after the wait
    // has to fail.
    close(pty.master);
    pty.master = -1;
    auto start = std::chrono::steady_clock::now();
    give_up_slice(5000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_FALSE(console->write("gone"));
  }
  active() = saved;
}

TEST(TtyConsole, TheTerminalIsGivenBackOnAFatalSignalToo) {
  // (SIGTERM ends the door through its normal end, which puts the terminal
  // back as every exit does.)
  for (int signal_number : {SIGSEGV, SIGABRT}) {
    // A new pair for each signal, because run_child closes the slave of the one it is given.
    pty_pair pty(25, 80);
    ASSERT_GE(pty.slave, 0);
    child_result r = run_child(pty, [&] {
      set_failure_handler(nullptr);
      static std::unique_ptr<process> proc = make_posix_process();
      text_screen& s = pc_screen();
      s.reset(25, false);
      s.set_attribute(0x4F);
      s.write("before the end", video_write::direct);
      static std::unique_ptr<console> console = make_tty_console(pty.slave, false, s);
      console->flush();
      raise(signal_number);
    });
    // WIFEXITED is false for a process killed by the signal itself, so the signal has to be turned
    // into an exit with 99. If raise simply returned, run_child would end the child with 0.
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 99) << signal_number;
    EXPECT_NE(r.received.find("before the end"), std::string::npos) << signal_number;
    EXPECT_TRUE(given_back_at_the_end(r.received)) << signal_number;
  }
}

TEST(TtyConsole, LendsTheTerminalToAnInteractiveProgramAndRepaintsAfterwards) {
  pty_pair pty(25, 80);
  ASSERT_GE(pty.slave, 0);
  char program[] = "/tmp/tarvik-shell-XXXXXX";
  int fd = mkstemp(program);
  ASSERT_GE(fd, 0);
  // The "shell": what it writes lands on the terminal between the lending
  // and the taking back.
  std::string script = "#!/bin/sh\nprintf 'C:\\\\>dir\\033[2J' > " + pty.slave_path + "\n";
  // The file holds two backslashes and \033; the shell's printf makes them one backslash and an
  // escape, so the terminal gets C:\>dir and then a clear-screen.
  ASSERT_EQ(write(fd, script.data(), script.size()), static_cast<ssize_t>(script.size()));
  // A file still open for writing cannot be executed, and mkstemp creates it without execute
  // permission, hence the close and the chmod.
  close(fd);
  chmod(program, 0700);

  text_screen s;
  s.write("Type EXIT to return", video_write::direct);
  auto console = make_tty_console(pty.slave, false, s);
  console->flush();
  terminal_model t = terminal_model(25, 80);
  t.feed(pty.drain());
  ASSERT_TRUE(shows_screen(t, s));

  // No flush follows this call, so the repaint checked below has to come from within exec_program.
  EXPECT_EQ(exec_program(program, ""), 0);
  std::string drawn = pty.drain();
  std::size_t program_output = drawn.find("C:\\>dir");
  ASSERT_NE(program_output, std::string::npos);
  // Cutting at the program's first byte stops the model in the state the program found. "Type EXIT
  // to return" is 19 characters, so the cursor stands at column 19, counted from 0.
  t.feed(drawn.substr(0, program_output));
  EXPECT_TRUE(t.alternate) << "the program runs on the door's screen";
  EXPECT_TRUE(t.autowrap);
  EXPECT_TRUE(t.cursor_visible);
  EXPECT_EQ(t.pen, testing_support::model_pen{});
  EXPECT_EQ(t.row, 0);
  EXPECT_EQ(t.column, 19) << "at the door's cursor";

  // The rest begins with the program's own output, whose clear-screen empties the model; unchanged
  // cells must therefore be sent again too.
  t.feed(drawn.substr(program_output));
  EXPECT_FALSE(t.autowrap);
  EXPECT_TRUE(shows_screen(t, s)) << "repainted over what the program left";
  unlink(program);
}

}  // namespace
}  // namespace platform
