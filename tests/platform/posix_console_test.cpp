/*
 * Checks the console that make_posix_console builds from a setting and a descriptor: plain passes
 * bytes through, none swallows them, and tty or a path draws the shared pc_screen() instead. A
 * test typically hands it the write end of a pipe and compares what comes out of the read end. The
 * write end is closed before read_all, which would otherwise wait for more. A write answers true
 * even for bytes it drops, and false when the descriptor itself fails.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/posix.h"
#include "platform/state_reset.h"
#include "platform/text_screen.h"

namespace platform {
namespace {

std::string read_all(int fd) {
  std::string got;
  char buffer[256];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<std::size_t>(n));
  return got;
}

TEST(PosixConsole, PlainWritesEveryByteAsWritten) {
  const std::string bytes("\x1b[2J\x1b[1;31mHi\r\n\0\x07\x82\xdb\xff", 19);
  // Not a terminal: the default is plain too.
  for (const char* setting : {"plain", ""}) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    auto out = make_posix_console(setting, fds[1]);
    EXPECT_TRUE(out->write(bytes));
    EXPECT_TRUE(out->write(""));
    out->flush();
    close(fds[1]);
    EXPECT_EQ(read_all(fds[0]), bytes) << setting;
    close(fds[0]);
  }
}

TEST(PosixConsole, NoneShowsNothingAndSucceeds) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  auto out = make_posix_console("none", fds[1]);
  EXPECT_TRUE(out->write("text"));
  close(fds[1]);
  EXPECT_EQ(read_all(fds[0]), "");
  close(fds[0]);
}

// A reader that stops taking the plain console's bytes (a pipe nobody
// drains) costs the door one wait, then its bytes are dropped at once; once
// the reader takes bytes again, they go out again, whole and in order.
TEST(PosixConsole, APipeNobodyDrainsDropsItsBytesUntilItIsReadAgain) {
  reset_all_state();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  auto out = make_posix_console("plain", fds[1]);
  const std::string line(99, 'x');
  const auto start = std::chrono::steady_clock::now();
  for (int n = 0; n < 2000; ++n) ASSERT_TRUE(out->write(line + "\n"));  // three times what a pipe holds
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  const int flags = fcntl(fds[1], F_GETFL);
  EXPECT_FALSE(flags & O_NONBLOCK) << "the descriptor is left as the door found it";

  // The write end is still open, so a blocking read would hang once the pipe is empty. A
  // non-blocking one fails instead, and read_all stops on that just as it does at end of file.
  fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  const std::string kept = read_all(fds[0]);
  EXPECT_GT(kept.size(), 0u);
  // Fewer than the 200000 bytes offered shows that some were dropped, although each write returned
  // true.
  EXPECT_LT(kept.size(), 2000u * 100u);
  EXPECT_TRUE(out->write("after the reader came back\n"));
  EXPECT_EQ(read_all(fds[0]), "after the reader came back\n");
  close(fds[1]);
  close(fds[0]);
  reset_all_state();
}

TEST(PosixConsole, AFailedWriteIsFalseNotTheEnd) {
  // SIGPIPE keeps its default here: a console that let it through would end
  // the test program.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  // With the read end closed a write meets EPIPE, which has to come back as false.
  auto out = make_posix_console("plain", fds[1]);
  EXPECT_FALSE(out->write("nobody reads this"));
  EXPECT_FALSE(out->write("nor this"));
  close(fds[1]);

  auto closed = make_posix_console("plain", 1000);  // no such descriptor
  EXPECT_FALSE(closed->write("x"));
}

TEST(PosixConsole, TtyAndAPathDrawTheScreenNotTheBytes) {
  char name[] = "/tmp/tarvik-console-XXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  pc_screen().reset(25, false);
  pc_screen().write("ON THE SCREEN", video_write::direct);
  {
    // The console opens the path itself and is destroyed at the end of this block, so its closing
    // output is in the file before the check. fd has its own offset and still reads from the
    // start.
    auto out = make_posix_console(name, -1);
    EXPECT_TRUE(out->write("the bytes"));
    out->flush();
  }
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    auto out = make_posix_console("tty", fds[1]);
    EXPECT_TRUE(out->write("the bytes"));
    out->flush();
  }
  close(fds[1]);
  for (const std::string& drawn : {read_all(fd), read_all(fds[0])}) {
    EXPECT_EQ(drawn.find("the bytes"), std::string::npos);
    EXPECT_NE(drawn.find("ON THE SCREEN"), std::string::npos);
    // The sequence leaves the terminal's alternate screen; the text is then repeated on the normal
    // one, with nothing after it.
    const std::string given_back = "\x1b[?1049lON THE SCREEN\r\n";
    EXPECT_EQ(drawn.rfind(given_back), drawn.size() - given_back.size()) << "given back at the end";
  }
  close(fds[0]);
  close(fd);
  unlink(name);
  pc_screen().reset(25, false);
}

TEST(PosixConsole, AnUnreadableSettingSaysSoAndIsPlain) {
  // One setting is no known word, the other a path that cannot be opened.
  for (const char* setting : {"fancy", "/no/such/dir/tty"}) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    testing::internal::CaptureStderr();
    auto out = make_posix_console(setting, fds[1]);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << setting;
    EXPECT_NE(said.find("TARVIK_CONSOLE"), std::string::npos);
    EXPECT_TRUE(out->write("ok"));
    close(fds[1]);
    EXPECT_EQ(read_all(fds[0]), "ok");
    close(fds[0]);
  }
}

}  // namespace
}  // namespace platform
