// The shell (with a program runner that stands in for the sysop at the
// shell), lock-out, disconnect and input from a file.
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/programs.h"
#include "sysop_fixture.h"
#include "tests/term/term_state_access.h"

namespace sysop_test {
namespace {

using support::board;
using support::run;
namespace usr = support::usr;

// What the sysop does at the shell: it records how it was started and may
// leave it in another directory.
class sysop_at_the_shell : public platform::program_runner {
 public:
  // Holds its own strings, because run() gets views that need not outlive the call.
  struct started {
    std::string path;
    std::string arguments;
  };
  std::vector<started> runs;
  std::string leave_in;  // a host directory to change to before returning
  // What run() answers; -1 plays a shell that could not be started.
  int status = 0;

  // The start is recorded before the directory changes. A chdir that fails marks the test as
  // failed, but run() still returns, so the door's way back from the shell is exercised too.
  int run(std::string_view path, std::string_view arguments) override {
    runs.push_back({std::string(path), std::string(arguments)});
    if (!leave_in.empty() && ::chdir(leave_in.c_str()) != 0) ADD_FAILURE() << "chdir " << leave_in;
    return status;
  }
};

// The directory of the test process itself, as the host sees it; empty if getcwd fails, for
// instance on a path longer than the buffer.
std::string host_cwd() {
  char buffer[PATH_MAX];
  return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

class shell_test : public sysop_fixture {
 protected:
  sysop_at_the_shell sysop_at_shell;
  // The runner is a member of the fixture and dies with it, so the one it replaced is kept here
  // and put back in TearDown.
  platform::program_runner* previous_runner = nullptr;

  void SetUp() override {
    sysop_fixture::SetUp();
    previous_runner = platform::install_program_runner(&sysop_at_shell);
    env.variables["CAPFILE"] = "C:\\CAPTURE";
    host::load_door_names();
  }
  void TearDown() override {
    platform::install_program_runner(previous_runner);
    sysop_fixture::TearDown();
  }
  // Closes the capture first, so that the file is complete when it is read; text sent after this
  // call is not in it. No file gives an empty string.
  std::string captured() {
    host::close_capture();
    return board_dir.exists("CAPTURE") ? rendered(board_dir.read("CAPTURE")) : std::string();
  }
  // Hands the scan code straight to the key handler, past the scripted keyboard; the scripted keys
  // then serve for what the handler asks.
  static void press(uint8_t scan_code) { sysop::sysop_key(scan_code); }
  // The keys of the next waits, as the door's input reads them.
  static std::string next_keys(int n) {
    std::string keys;
    for (int i = 0; i < n; ++i) keys += static_cast<char>(term::wait_key().byte);
    return keys;
  }
};

// ---- the shell ----

TEST_F(shell_test, the_shell_runs_and_the_door_comes_back_to_its_own_directory) {
  run.comspec = "/bin/sh";  // COMSPEC as start-up read it
  board_dir.make_dir("ELSEWHERE");
  sysop_at_shell.leave_in = board_dir / "ELSEWHERE";
  // Taken before the shell runs, since the runner moves the whole process to ELSEWHERE and the
  // door has to undo that.
  std::string home = host_cwd();
  host::open_capture();

  sysop::sysop_shell();

  ASSERT_EQ(sysop_at_shell.runs.size(), 1u);
  EXPECT_EQ(sysop_at_shell.runs[0].path, "/bin/sh");
  EXPECT_EQ(sysop_at_shell.runs[0].arguments, "") << "an interactive shell";
  EXPECT_EQ(host_cwd(), home);
  EXPECT_EQ(shown(),
            "\r\n\r\n<W>Sysop exited to DOS at 12:34\r\n"
            "\r\nType EXIT to return to Orvanel\r\n"
            "\r\n\r\n<W>Sysop back from DOS at 12:34\r\n\r\n");
  EXPECT_EQ(captured(),
            "\r\n\r\n<W>Sysop exited to DOS at 12:34\r\n"
            "\r\n\r\n<W>Sysop back from DOS at 12:34\r\n\r\n")
      << "the reminder is the sysop's";
  // The log has the same two texts as the screen, without the colour mark and indented by six
  // blanks.
  EXPECT_EQ(caller_log(), (std::vector<std::string>{log_line("      Sysop exited to DOS at 12:34"),
                                                    log_line("      Sysop back from DOS at 12:34")}));
  EXPECT_EQ(term::line_count(), term::output_aborted) << "the caller's screen is shown again";
}

TEST_F(shell_test, a_shell_that_cannot_start_returns_at_once) {
  // The failure shows in the return value alone: the run is still recorded, and both log lines,
  // exit and return, are still written.
  sysop_at_shell.status = -1;
  press(sysop::scan::f5);
  EXPECT_EQ(sysop_at_shell.runs.size(), 1u);
  EXPECT_EQ(sysop_at_shell.runs[0].path, "") << "no COMSPEC: the platform's own shell";
  EXPECT_EQ(caller_log().size(), 2u);
  EXPECT_FALSE(run.logoff_requested);
}

TEST_F(shell_test, a_door_that_cannot_return_to_its_directory_cannot_go_on) {
  // The threadsafe style starts the test program anew for the child, which then runs the set-up
  // again. The exit with code 99 takes place in that child, so the other tests go on.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  run.home_dir = "C:\\GONE";
  EXPECT_EXIT(sysop::sysop_shell(), ::testing::ExitedWithCode(99), "Runtime error: 3");
}

// ---- lock-out and disconnect ----

TEST_F(shell_test, f2_locks_a_remote_caller_out) {
  caller_on_the_line();
  // The security level exists twice, here and in the user record. The lock-out sets the record to
  // 0 and leaves this copy at 20.
  run.caller_security = 20;
  board.user.set_byte(usr::security_level, 20);
  press(sysop::scan::f2);
  EXPECT_EQ(board.user.byte(usr::security_level), 0);
  EXPECT_EQ(run.caller_security, 20) << "the rows keep the statistics";
  EXPECT_TRUE(run.logoff_requested);
  EXPECT_EQ(caller_log(), std::vector<std::string>{log_line("      Automatic Lock-Out completed!")});
  EXPECT_NE(shown().find("<W>Automatic Lock-Out completed!\r\n"), std::string::npos);
}

TEST_F(shell_test, f2_leaves_a_caller_at_the_console_alone) {
  // Without caller_on_the_line() the caller sits at the console: F2 then keeps the level, requests
  // no logoff and logs nothing.
  board.user.set_byte(usr::security_level, 20);
  press(sysop::scan::f2);
  EXPECT_EQ(board.user.byte(usr::security_level), 20);
  EXPECT_FALSE(run.logoff_requested);
  EXPECT_TRUE(caller_log().empty());
}

TEST_F(shell_test, f8_disconnects_without_telling_the_caller_why) {
  run.local_caller = false;
  board.user.set_byte(usr::security_level, 20);
  // Opened before the key, so that the disconnect message would be in the file if it went to the
  // caller.
  host::open_capture();
  press(sysop::scan::f8);
  EXPECT_TRUE(run.logoff_requested);
  EXPECT_EQ(board.user.byte(usr::security_level), 20);
  EXPECT_EQ(caller_log(), std::vector<std::string>{log_line("      Automatic Disconnect Completed!")});
  EXPECT_EQ(captured().find("Disconnect"), std::string::npos);
  // The next wait ends the call.
  EXPECT_EQ(term::wait_key(), support::no_more_input_key);
}

// ---- input from a file ----

TEST_F(shell_test, alt_i_feeds_the_input_from_a_file_until_it_ends) {
  board_dir.write("FEED.TXT", "AB\r\nC");
  // The name is typed in small letters and still opens FEED.TXT.
  keys.sysop_types("feed.txt\r");
  press(sysop::scan::alt_i);
  ASSERT_TRUE(sysop::input_file_open());
  EXPECT_TRUE(term::command_line().empty()) << "the name is no command";
  EXPECT_NE(shown().find("Input from what file: <G>(Enter)=none? "), std::string::npos);

  // Queued before the file has been read, to show that the file goes first: the next five keys are
  // A, B, CR, LF and C, and z is the sixth.
  keys.sysop_types("z");
  // Starts as true, so that the false below must come from reading the file's keys.
  set_waiting_remote(true);
  EXPECT_EQ(next_keys(5), "AB\r\nC");
  EXPECT_FALSE(term::input().waiting_remote) << "the file's keys are the sysop's";
  EXPECT_EQ(next_keys(1), "z") << "then the keyboard again";
  EXPECT_FALSE(sysop::input_file_open());
}

TEST_F(shell_test, the_end_of_file_mark_ends_the_input) {
  // Ctrl-Z is not passed on as a key, nor is what follows it: after Y the next key is the k from
  // the keyboard.
  board_dir.write("FEED.TXT", "Y\x1aNOT THIS");
  keys.sysop_types("FEED.TXT\r");
  press(sysop::scan::alt_i);
  keys.sysop_types("k");
  EXPECT_EQ(next_keys(2), "Yk");
  EXPECT_FALSE(sysop::input_file_open());
}

TEST_F(shell_test, a_second_alt_i_stops_the_input) {
  board_dir.write("FEED.TXT", "ABCDEF");
  keys.sysop_types("FEED.TXT\r");
  press(sysop::scan::alt_i);
  EXPECT_EQ(next_keys(2), "AB");
  // Drops the question the first Alt-I asked, which the search below would otherwise find.
  console.written.clear();
  press(sysop::scan::alt_i);
  EXPECT_FALSE(sysop::input_file_open());
  EXPECT_EQ(shown().find("Input from"), std::string::npos) << "no question when stopping";
  // The unread CDEF is dropped: the next key is this q, not C.
  keys.sysop_types("q");
  EXPECT_EQ(next_keys(1), "q");
}

TEST_F(shell_test, no_name_or_a_missing_file_changes_nothing_and_says_nothing) {
  for (const char* answer : {"\r", "NOSUCH.TXT\r"}) {
    keys.sysop_types(answer);
    press(sysop::scan::alt_i);
    EXPECT_FALSE(sysop::input_file_open()) << answer;
    EXPECT_TRUE(term::command_line().empty());
    std::string s = shown();
    EXPECT_EQ(s.find("DOS error"), std::string::npos) << s;
    // Looks for a second copy of the name after the first. When Enter alone was typed the inner
    // search gives npos, npos + 1 wraps to 0, and the whole text is searched without a match.
    EXPECT_EQ(s.find("NOSUCH.TXT", s.find("NOSUCH.TXT") + 1), std::string::npos) << "only the echo: " << s;
  }
}

TEST_F(shell_test, only_the_sysop_names_the_file) {
  board_dir.write("SECRET.TXT", "PASSWORDS");
  // The same name and key as a sysop would use, but typed on the caller's side: the file exists
  // and still is not opened.
  keys.caller_types("SECRET.TXT\r");
  press(sysop::scan::alt_i);
  EXPECT_FALSE(sysop::input_file_open());
  EXPECT_TRUE(term::command_line().empty());
}

}  // namespace
}  // namespace sysop_test
