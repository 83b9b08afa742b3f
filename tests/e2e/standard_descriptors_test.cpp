// The caller's line on the door's standard descriptors, as an inetd hands
// over a socket on 0, 1 and 2: with TARVIK_COM1=fd:0 or fd:1 the caller gets
// the call once, no local console mixed in, unless TARVIK_CONSOLE names a
// terminal. And listen: tells the local console where the door waits while
// it waits.
#include <gtest/gtest.h>

#include <unistd.h>

#include "tests/e2e/serial_call.h"

using namespace std::chrono_literals;
using namespace serial_e2e;

namespace {

const std::string message = "Left on a socket that is standard input and output alike";

class CallerOnAStandardDescriptor : public ::testing::TestWithParam<const char*> {};

TEST_P(CallerOnAStandardDescriptor, GetsTheCallOnceAndNoConsole) {
  board b;
  board_files f = remote_board_files(interrupt_driver, 'Y');
  ASSERT_TRUE(f.write_to(b));
  ASSERT_TRUE(b.write("QWELCOME", "Hi\r\n"));
  caller_line line;
  door_runner door(b);
  // The socket on 0 and 1 both, as an inetd leaves it; the console at its
  // default, as a BBS starts the door.
  std::vector<std::string> words = {"-c", "exec \"$0\" \"$@\" <&3 >&3 3>&-", QUILLET_BINARY};
  for (const auto& w : door_words()) words.push_back(w);
  door.program("/bin/sh").args(words).clock(call_clock()).unset_env("TARVIK_CONSOLE");
  door.pass_fd(3, line.take_door_end()).env("TARVIK_COM1", GetParam());
  ASSERT_TRUE(door.start());
  ASSERT_TRUE(dialogue(caller_of(line)).run(whole_call_typed(message)));
  const exit_status s = door.wait_exit();
  EXPECT_TRUE(s.exited && s.code == 0) << s << door.errors();
  const palette p{true};
  EXPECT_EQ(printable(line.text()), printable(whole_call(p, shown_file(p, {"Hi"}), message)));
  expect_reports(b, message);
}

INSTANTIATE_TEST_SUITE_P(Descriptor, CallerOnAStandardDescriptor, ::testing::Values("fd:0", "fd:1"),
                         [](const auto& info) { return std::string(info.param).substr(3) == "0" ? "Input" : "Output"; });

// A BBS that hands the door a pipe as standard output and never reads it
// (the plain console, the default there): the console fills the pipe,
// waits a second for a reader, then drops what it cannot take, and the call
// goes on to its end; standard error says how much the console lacks.
TEST(PlainConsole, APipeNobodyReadsNeverHoldsTheCallUp) {
  board b;
  board_files f = remote_board_files(interrupt_driver, 'Y');
  f.users.record(2).page_length = 0;  // the long welcome non-stop
  ASSERT_TRUE(f.write_to(b));
  std::string welcome;
  for (int n = 1; n <= 3000; ++n) welcome += "LINE " + std::to_string(n) + " " + std::string(70, '.') + "\r\n";
  ASSERT_TRUE(b.write("QWELCOME", welcome));
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  unique_fd never_read(fds[0]);
  caller_line line;
  door_runner door(b);
  std::vector<std::string> words = {"-c", "exec \"$0\" \"$@\" >&4 4>&-", QUILLET_BINARY};
  for (const auto& w : door_words()) words.push_back(w);
  door.program("/bin/sh").args(words).clock(call_clock()).line(line).pass_fd(4, unique_fd(fds[1]));
  ASSERT_TRUE(door.start());
  ASSERT_TRUE(line.wait_for("LINE 3000 "));
  ASSERT_TRUE(dialogue(caller_of(line)).run(whole_call_typed(message)));
  const exit_status s = door.wait_exit(10s);
  EXPECT_TRUE(s.exited && s.code == 0) << s << door.errors();
  EXPECT_NE(door.errors().find("bytes of it were dropped"), std::string::npos) << door.errors();
  expect_reports(b, message);
}

// The plain console (standard output here) shows the line as soon as the
// door waits, with no caller yet; standard error has it too.
TEST(ListenLine, TheConsoleSaysWhereTheDoorWaitsWhileItWaits) {
  board b;
  board_files f = remote_board_files(interrupt_driver, 'N');
  ASSERT_TRUE(f.write_to(b));
  ASSERT_TRUE(b.write("QWELCOME", "Hi\r\n"));
  door_runner door(b);
  door.args(door_words()).clock(call_clock()).env("TARVIK_COM1", "listen:127.0.0.1:0");
  ASSERT_TRUE(door.start());
  const std::string waiting = "TARVIK_COM1: waiting for a caller on 127.0.0.1:";
  ASSERT_TRUE(door.wait_for(waiting));
  ASSERT_TRUE(door.wait_for("\r\n"));
  ASSERT_TRUE(door.err().wait_for(waiting));
  EXPECT_TRUE(door.running()) << "still waiting";
  // Stopped before any caller came: the wait ends at once.
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_TRUE(door.send_signal(SIGTERM));
  const exit_status s = door.wait_exit(5s);
  EXPECT_TRUE(s.exited) << s;
  EXPECT_LT(std::chrono::steady_clock::now() - sent, 2s);
  EXPECT_NE(door.errors().find("TARVIK_COM1: stopped while waiting for a caller"), std::string::npos)
      << door.errors();
}

}  // namespace
