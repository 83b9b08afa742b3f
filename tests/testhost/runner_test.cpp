// The door runner, the caller's line and dialogues, against a stand-in
// child that does what its words say (tests/testhost/helper).
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>
#include <unistd.h>

#include "support/false_alarms.h"
#include "tests/testhost/testhost.h"

using namespace std::chrono_literals;
using namespace testhost;

namespace {

// The failures a piece of test code records, caught instead of failing the
// test, so their messages can be looked at.
template <class F>
std::vector<std::string> failures_of(F&& f) {
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    // The reporter catches failures only while it exists, so f() has to run inside this block.
    // When the block ends, failures go to the real test again.
    f();
  }
  std::vector<std::string> messages;
  for (int i = 0; i < results.size(); ++i) messages.push_back(results.GetTestPartResult(i).message());
  return messages;
}

// The same, with the line each failure was recorded at.
template <class F>
std::vector<std::pair<int, std::string>> failures_at(F&& f) {
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    // The line number in each result is what lets a test check that a failure points at its own
    // code.
    f();
  }
  std::vector<std::pair<int, std::string>> found;
  for (int i = 0; i < results.size(); ++i)
    found.emplace_back(results.GetTestPartResult(i).line_number(), results.GetTestPartResult(i).message());
  return found;
}

std::unique_ptr<door_runner> helper(std::vector<std::string> words, const board* b = nullptr) {
  auto r = b ? std::make_unique<door_runner>(*b) : std::make_unique<door_runner>();
  r->program(TESTHOST_HELPER).args(std::move(words));
  return r;
}

// A process that is gone or only waits to be reaped by someone else.
bool process_gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  // No file, or nothing to read in it, means that the process no longer exists.
  if (!std::getline(stat, text)) return true;
  // Searches from the end because the command name in parentheses may itself contain a closing
  // one. The state letter is two characters further on: in "123 (sleep) Z" the parenthesis is at
  // 10 and the Z at 12.
  const auto paren = text.rfind(')');
  return paren != std::string::npos && paren + 2 < text.size() &&
         (text[paren + 2] == 'Z' || text[paren + 2] == 'X');
}

}  // namespace

TEST(DoorRunner, KeysTypedLocallyReachTheChildInOrder) {
  auto r = helper({"print=ready", "echo", "exit=4"});
  ASSERT_TRUE(r->start());
  ASSERT_TRUE(r->wait_for("ready"));
  r->type("hello");
  EXPECT_TRUE(r->wait_for("hello"));
  r->press(keys::f10);
  r->press(keys::alt_x);
  r->enter();
  // F10 and Alt-X each arrive as a zero byte and a second byte, and Enter as a carriage return.
  // The length has to be given because the text would otherwise end at the first zero.
  EXPECT_TRUE(r->wait_for(std::string("\0\x44\0\x2D\r", 5)));
  // Ends the child's standard input, which makes it leave its echo step and go on to exit=4.
  r->close_keyboard();
  EXPECT_TRUE(r->wait_for("<EOF>"));
  const exit_status s = r->wait_exit();
  EXPECT_TRUE(s.exited);
  EXPECT_EQ(s.code, 4);
  EXPECT_EQ(r->output(), std::string("readyhello\0\x44\0\x2D\r<EOF>", 20));
}

// In "A1 B A2" the first wait takes the A at 0, the next the B at 3 and the third the A at 5,
// which leaves "2". The last wait finds no B although one was printed, because that one has
// already been passed.
TEST(DoorRunner, EachWaitStartsAfterTheLastMatch) {
  auto r = helper({"print=A1 B A2"});
  ASSERT_TRUE(r->start());
  EXPECT_TRUE(r->wait_for("A"));
  EXPECT_TRUE(r->wait_for("B"));
  EXPECT_TRUE(r->wait_for("A"));
  EXPECT_EQ(r->out().unmatched(), "2");
  // Starts as true, so the check below shows that the wait itself returned false.
  bool found = true;
  EXPECT_NONFATAL_FAILURE(found = r->wait_for("B"), "the stream ended before it appeared");
  EXPECT_FALSE(found);
  EXPECT_EQ(r->wait_exit().code, 0);
}

TEST(DoorRunner, AWaitThatTimesOutFailsWithTheTailAndDoesNotHang) {
  // The long sleep keeps the child's output open, so the waits end by their time limit and not
  // because the stream has ended.
  auto r = helper({"print=hello", "eprint=trouble", "sleep=60000"});
  ASSERT_TRUE(r->start());
  // Takes "hel" and leaves "lo", the part that the failure message has to show further down.
  ASSERT_TRUE(r->wait_for("hel"));
  EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(r->wait_for("never", 200ms)), "never");
  const auto messages = failures_of([&] { r->wait_for("nowhere", 50ms); });
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("not there after 50 ms"), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find("lo"), std::string::npos) << "the tail after the match: " << messages[0];
  EXPECT_NE(messages[0].find("trouble"), std::string::npos) << "standard error: " << messages[0];
}

TEST(DoorRunner, WordsEnvironmentAndWorkingDirectoryAreExactlyWhatTheTestGives) {
  board b;
  ::setenv("TESTHOST_SHOULD_NOT_LEAK", "1", 1);
  // The words count as arguments from 1, since 0 is the program, so "two words" is argument 4 and
  // the empty one is 5. The child runs args, env and cwd and then stops at "two words" with code
  // 2.
  auto r = helper({"args", "env", "cwd", "two words", "", "\xC4\xB3"}, &b);
  r->env("PCB-G", "YES").clock(clock_at(1992, 5, 26, 23, 58, 0, 60));
  ASSERT_TRUE(r->start());
  EXPECT_EQ(r->wait_exit().code, 2) << "the helper stops at the first word it does not know";
  ::unsetenv("TESTHOST_SHOULD_NOT_LEAK");
  const std::string out = r->output();
  EXPECT_NE(out.find("ARG 0=" TESTHOST_HELPER "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("ARG 4=two words\nARG 5=\nARG 6=\xC4\xB3\n"), std::string::npos) << out;
  char real[PATH_MAX];
  // Links in the path are resolved first, because the child reports its real working directory.
  ASSERT_NE(::realpath(b.dir().c_str(), real), nullptr);
  EXPECT_NE(out.find(std::string("CWD ") + real + "\n"), std::string::npos) << out;

  std::vector<std::string> env;
  for (const auto& line : split_dos_lines(out).lines) {
    if (line.rfind("ENV ", 0) == 0) env.push_back(line.substr(4, line.find('=') - 4));
  }
  // The whole list is compared, so a variable that leaked in from the test's own environment, such
  // as the one set above, would appear as an extra name.
  EXPECT_EQ(env, (std::vector<std::string>{"HOME", "PATH", "PCB-G", "TARVIK_CLOCK", "TARVIK_CONSOLE"}));
  EXPECT_NE(out.find("ENV TARVIK_CLOCK=1992-05-26T23:58:00*60\n"), std::string::npos);
  EXPECT_NE(out.find("ENV TARVIK_CONSOLE=plain\n"), std::string::npos);

  auto r2 = helper({"env"});
  // The test's own value replaces the "plain" that the runner gives by default, and HOME can be
  // taken away although it is normally passed on.
  r2->env("TARVIK_CONSOLE", "none").unset_env("HOME");
  ASSERT_TRUE(r2->start());
  r2->wait_exit();
  EXPECT_NE(r2->output().find("ENV TARVIK_CONSOLE=none\n"), std::string::npos);
  EXPECT_EQ(r2->output().find("ENV HOME="), std::string::npos);
  EXPECT_EQ(clock_speed(10), "*10");
}

TEST(DoorRunner, ExitCodesAndStandardError) {
  FALSE_ALARM_GCC_STRING_RESTRICT_BEGIN
  for (const int code : {0, 1, 99, 255}) {
    auto r = helper({"eprint=E" + std::to_string(code), "exit=" + std::to_string(code)});
    ASSERT_TRUE(r->start());
    const exit_status s = r->wait_exit();
    EXPECT_TRUE(s.exited);
    EXPECT_EQ(s.code, code);
    EXPECT_EQ(r->errors(), "E" + std::to_string(code));
  }
  FALSE_ALARM_GCC_STRING_RESTRICT_END
}

TEST(DoorRunner, SignalsEndTheChildUnlessItIgnoresThem) {
  auto plain = helper({"print=ready", "echo"});
  ASSERT_TRUE(plain->start());
  ASSERT_TRUE(plain->wait_for("ready"));
  EXPECT_TRUE(plain->send_signal(SIGTERM));
  // A child ended by a signal has no exit code, so `exited` is false and `signal` tells what ended
  // it.
  const exit_status s = plain->wait_exit();
  EXPECT_FALSE(s.exited);
  EXPECT_EQ(s.signal, SIGTERM);
  EXPECT_FALSE(plain->send_signal(SIGTERM)) << "nothing left to signal";

  // The signal is ignored before "ready" is printed, so once the test has seen that text, SIGTERM
  // can no longer end the child.
  auto stubborn = helper({"ignore=TERM", "print=ready", "echo", "exit=3"});
  ASSERT_TRUE(stubborn->start());
  ASSERT_TRUE(stubborn->wait_for("ready"));
  stubborn->send_signal(SIGTERM);
  // An echo after the signal proves that the child is still running.
  stubborn->type("alive");
  EXPECT_TRUE(stubborn->wait_for("alive"));
  stubborn->close_keyboard();
  EXPECT_EQ(stubborn->wait_exit().code, 3);
}

TEST(DoorRunner, AChildThatDoesNotEndIsKilledAndTheTestFails) {
  auto r = helper({"ignore=TERM", "print=ready", "sleep=60000"});
  ASSERT_TRUE(r->start());
  ASSERT_TRUE(r->wait_for("ready"));
  exit_status s;
  // The child ignores SIGTERM and sleeps for a minute, so only SIGKILL can end it. The wait fails
  // the test and still returns a status, marked as timed out.
  EXPECT_NONFATAL_FAILURE(s = r->wait_exit(200ms), "did not end within 200 ms");
  EXPECT_TRUE(s.timed_out);
  EXPECT_EQ(s.signal, SIGKILL);
  EXPECT_FALSE(r->running());
  EXPECT_TRUE(r->status()->timed_out) << "the same status afterwards";
}

TEST(DoorRunner, NothingIsLeftBehind) {
  pid_t pid;
  {
    auto r = helper({"sleep=60000"});
    ASSERT_TRUE(r->start());
    // Kept in a variable because the runner is destroyed at the end of this block.
    pid = r->pid();
    EXPECT_TRUE(r->running());
  }
  // Signal 0 sends nothing and only asks whether the process exists. A killed child that nobody
  // has reaped would still be found, so ESRCH proves both steps.
  EXPECT_EQ(::kill(pid, 0), -1) << "killed and reaped by the destructor";
  EXPECT_EQ(errno, ESRCH);

  // What the child left running is ended with it.
  auto r = helper({"spawn-sleeper", "exit=0"});
  ASSERT_TRUE(r->start());
  ASSERT_TRUE(r->wait_for("SLEEPER "));
  EXPECT_EQ(r->wait_exit().code, 0);
  // The wait stopped after "SLEEPER ", so the unmatched rest begins with the process number. Text
  // without a number gives 0, which the next check rejects.
  const pid_t sleeper = std::atoi(r->out().unmatched().c_str());
  ASSERT_GT(sleeper, 0);
  // A killed process takes a moment to die; the limit only stops a broken
  // host from hanging the test.
  for (int i = 0; i < 500 && !process_gone(sleeper); ++i) std::this_thread::sleep_for(10ms);
  // The sleeper is the child's child and not the test's, so the test cannot reap it; a state of Z
  // counts as gone.
  EXPECT_TRUE(process_gone(sleeper));
}

TEST(DoorRunner, AProgramThatCannotStartIsATestFailure) {
  door_runner r;
  r.program("/nonexistent/quillet");
  bool started = true;
  // The program is missing only from the new process's point of view, yet start() has to return
  // false and name the step that failed.
  EXPECT_NONFATAL_FAILURE(started = r.start(), "executing the program failed");
  EXPECT_FALSE(started);
  door_runner in_missing_dir;
  in_missing_dir.program(TESTHOST_HELPER).working_dir("/nonexistent");
  EXPECT_NONFATAL_FAILURE(in_missing_dir.start(), "entering the working directory failed");
}

TEST(CallerLine, ASocketPairOnDescriptor3AndNothingElseInherited) {
  caller_line line;
  ASSERT_TRUE(line.ok());
  auto r = helper({"env", "fds", "fd-write=3:CONNECT 9600\r\n", "fd-echo=3"});
  // Without further arguments the line becomes COM1 on descriptor 3, which the child sees as
  // TARVIK_COM1=fd:3.
  r->line(line);
  ASSERT_TRUE(r->start());
  EXPECT_TRUE(r->wait_for("ENV TARVIK_COM1=fd:3\n"));
  // The child lists its open descriptors; any other one of the test process would show up here.
  EXPECT_TRUE(r->wait_for("FDS 0 1 2 3\n"));
  EXPECT_TRUE(line.wait_for("CONNECT 9600\r\n"));
  // type() sends the bytes as given, while type_line() adds the carriage return.
  line.type("E\r");
  line.type_line("message");
  EXPECT_TRUE(line.wait_for("E\rmessage\r"));
  line.hang_up();
  EXPECT_TRUE(r->wait_for("<FD-EOF>")) << "the door sees the caller hang up";
  EXPECT_EQ(r->wait_exit().code, 0);
  // The caller hung up first, so the end of the connection does not count as closed by the door.
  EXPECT_FALSE(line.door_closed());
  EXPECT_NONFATAL_FAILURE(line.type("x"), "hung up");
}

TEST(CallerLine, TheDoorEndingClosesTheLine) {
  caller_line line;
  auto r = helper({"fd-write=5:NO CARRIER", "fds", "exit=0"});
  // Port 2 on descriptor 5, so the list has a gap: 0 1 2 5. The explicit setting takes the place
  // of the one the line would give.
  r->line(line, 2, 5).env("TARVIK_COM2", "fd:5,telnet");
  ASSERT_TRUE(r->start());
  EXPECT_TRUE(r->wait_for("FDS 0 1 2 5\n"));
  EXPECT_TRUE(line.wait_for("NO CARRIER"));
  r->wait_exit();
  // The end of the stream can arrive a little after the child's exit, so it is waited for before
  // door_closed() is asked.
  EXPECT_TRUE(line.received().wait_end(5s));
  EXPECT_TRUE(line.door_closed());

  auto env = helper({"env"});
  caller_line other;
  env->line(other, 2, 5).env("TARVIK_COM2", "fd:5,telnet");
  ASSERT_TRUE(env->start());
  env->wait_exit();
  EXPECT_NE(env->output().find("ENV TARVIK_COM2=fd:5,telnet\n"), std::string::npos)
      << "the test's own setting wins";
}

TEST(CallerLine, APseudoTerminalPassesEveryByteUnchanged) {
  caller_line line(caller_line::kind::pseudo_terminal);
  ASSERT_TRUE(line.ok());
  EXPECT_EQ(line.terminal_path().rfind("/dev/pts/", 0), 0u) << line.terminal_path();
  auto r = helper({"isatty=3", "fd-echo=3"});
  r->line(line);
  ASSERT_TRUE(r->start());
  EXPECT_TRUE(r->wait_for("TTY 3=1\n"));
  // Bytes that a terminal in its usual mode would act on or change: carriage return, delete,
  // Ctrl-C (03) and Ctrl-S (13). A zero byte is among them, so the length of 12 is given.
  const std::string bytes("a\r\n\x1B[A\x7F\x03\x13\xFF\0z", 12);
  line.type(bytes);
  EXPECT_TRUE(line.wait_for(bytes));
  line.hang_up();
  EXPECT_TRUE(r->wait_for("<FD-EOF>"));
  EXPECT_EQ(r->wait_exit().code, 0);
}

// All the children are started before any of them is used, so each later one is created while the
// test holds the descriptors of the earlier ones. Different texts and exit codes show whether any
// output or status is mixed up.
TEST(DoorRunner, TwentyAtOnce) {
  std::vector<std::unique_ptr<door_runner>> runners;
  std::vector<std::unique_ptr<caller_line>> lines;
  for (int i = 0; i < 20; ++i) {
    lines.push_back(std::make_unique<caller_line>());
    runners.push_back(helper({"fds", "fd-write=3:node " + std::to_string(i), "echo", "exit=" + std::to_string(i)}));
    runners.back()->line(*lines.back());
    ASSERT_TRUE(runners.back()->start());
  }
  for (int i = 0; i < 20; ++i) runners[i]->type("key " + std::to_string(i));
  for (int i = 0; i < 20; ++i) {
    EXPECT_TRUE(runners[i]->wait_for("FDS 0 1 2 3\n")) << "no descriptor of another door inherited";
    EXPECT_TRUE(runners[i]->wait_for("key " + std::to_string(i)));
    EXPECT_TRUE(lines[i]->wait_for("node " + std::to_string(i)));
    // Each child echoes until its keyboard is closed, so without this the waits for the exit codes
    // would time out.
    runners[i]->close_keyboard();
  }
  for (int i = 0; i < 20; ++i) EXPECT_EQ(runners[i]->wait_exit().code, i);
}

TEST(Dialogue, EachStepWaitsForItsTextThenTypesItsKeys) {
  auto r = helper({"print=Name? ", "echo", "exit=3"});
  ASSERT_TRUE(r->start());
  // An empty text means that the step does not wait: F10 is pressed at once, and the echo of "ab"
  // is looked for only in the step after it. The last step has a text and no keys, so it only
  // waits.
  EXPECT_TRUE(dialogue(*r).run({
      {"Name? ", answer("JOHN")},
      {"JOHN\r", types("ab")},
      {"", press(keys::f10)},
      {"ab", control('K')},
      {std::string("\0\x44\x0b", 3), enter},
      {"\r"},
  }));
  r->close_keyboard();
  EXPECT_EQ(r->wait_exit().code, 3);
  // The 22 bytes are 6 for the prompt, 5 for JOHN and Enter, 2 for ab, 2 for F10, 1 each for
  // Ctrl-K and Enter, and 5 for the end mark.
  EXPECT_EQ(r->output(), std::string("Name? JOHN\rab\0\x44\x0b\r<EOF>", 22));
}

TEST(Dialogue, StepsSayWhatIsTypedInTheKeyboardsNames) {
  // A key with a name is described by it, one without by its code in hex. Escape characters in
  // typed text are written out, so that a message stays readable.
  const std::pair<typing, const char*> cases[] = {
      {press(keys::f10), "presses F10"},       {press(keys::shift_f(3)), "presses Shift-F3"},
      {press(keys::alt_m), "presses Alt-M"},   {press(keys::alt_q), "presses Alt-Q"},
      {press(keys::alt_l), "presses Alt-L"},   {press(keys::page_down), "presses PgDn"},
      {press(0x01), "presses the extended key 01h"}, {control('K'), "presses Ctrl-K"},
      {enter, "presses Enter"},                {answer("Q"), "types the line \"Q\""},
      {types("\x1b[A"), "types \"\\e[A\""},    {hang_up, "hangs up"},
  };
  for (const auto& [typed, description] : cases) EXPECT_EQ(typed.description, description);
}

TEST(Dialogue, TheCallersStepsAndTheConsolesAndAHangUp) {
  caller_line caller;
  auto r = helper({"print=ready", "fd-echo=3"});
  r->line(caller);
  ASSERT_TRUE(r->start());
  // With a caller in the dialogue, an unmarked step reads and types on the caller's line;
  // on_console makes a step look at the child's own output instead. The last step sees there that
  // the hang-up has reached the child.
  EXPECT_TRUE(dialogue(*r, caller).run({
      {on_console, "ready"},
      {"", answer("hello")},
      {"hello\r", hang_up},
      {on_console, "<FD-EOF>"},
  }));
  EXPECT_EQ(r->wait_exit().code, 0);
  EXPECT_TRUE(caller.hung_up());
}

TEST(Dialogue, TheFailingStepIsNamedWithWhatArrivedAndNothingAfterItRuns) {
  auto r = helper({"print=Menu? ", "echo"});
  ASSERT_TRUE(r->start());
  // The second step is meant to time out, so the shared limit is made short. It applies to the
  // whole test program and is put back below, as later tests use it too.
  settings().wait_timeout = 300ms;
  const std::vector<step> steps = {
      {"Menu? ", answer("E")},
      {"Message? ", answer("never typed")},
      {"", answer("nor this")},
  };
  int run_line = 0;
  const auto failures = failures_at([&] {
    // Has to stay directly above the call, as it works out that line's number.
    run_line = __LINE__ + 1;
    EXPECT_FALSE(dialogue(*r).run(steps));
  });
  settings().wait_timeout = testhost_settings{}.wait_timeout;
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].first, run_line) << "where the dialogue was run";
  const std::string& message = failures[0].second;
  EXPECT_NE(message.find("waited for \"Message? \""), std::string::npos) << message;
  EXPECT_NE(message.find("E\\r"), std::string::npos) << "what arrived instead: " << message;
  EXPECT_NE(message.find("step 2 of 3 of this dialogue: the console sees \"Message? \", then types the line "
                         "\"never typed\""),
            std::string::npos)
      << message;
  r->close_keyboard();
  r->wait_exit();
  // Only the answer of the first step was echoed, so neither the failing step nor the one after it
  // typed anything.
  EXPECT_EQ(r->output(), "Menu? E\r<EOF>");

  // A step of the console in a dialogue without one, and a console that
  // cannot hang up.
  caller_line spare;
  auto other = helper({"echo"});
  ASSERT_TRUE(other->start());
  // Both dialogues are refused with one failure each: the first asks for a console it was not
  // given, the second for a hang-up, which only a caller's line can do.
  const auto refused = failures_at([&] {
    EXPECT_FALSE(dialogue(caller_of(spare)).run({{on_console, "x"}}));
    EXPECT_FALSE(dialogue(*other).run({{"", hang_up}}));
  });
  ASSERT_EQ(refused.size(), 2u);
  EXPECT_NE(refused[0].second.find("this dialogue has no console"), std::string::npos) << refused[0].second;
  EXPECT_NE(refused[1].second.find("the console cannot hang up"), std::string::npos) << refused[1].second;
  other->close_keyboard();
  other->wait_exit();
}
