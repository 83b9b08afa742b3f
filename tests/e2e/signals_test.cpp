// SIGHUP and SIGTERM end the call as a lost carrier does, from wherever the
// door is: at the menu, during a long display (also one stalled on a line
// nobody reads), during a chat, while a program runs (a program that will
// not end on SIGTERM is killed). The caller log gets the lost carrier's
// lines, PCBOARD.SYS and the USERS record are written back as after a
// hang-up, the line is released and the exit code is 0, within about a
// second. A local call whose terminal goes away ends the same way.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/real_call.h"
#include "tests/e2e/serial_call.h"

using namespace std::chrono_literals;
using namespace serial_e2e;

namespace {

// The ending's own bound is a second; this leaves room for a loaded test
// machine while still failing a door that waits out the lost carrier's
// second, the hang-up's five seconds for a locked port or the closing dots.
constexpr auto ends_within = 2000ms;

enum class point { menu, long_display, stalled_display, stalled_terminal, chat, program, stubborn_program };

struct signal_case {
  const char* name;
  int signal_number;
  int second_signal;  // sent right after the first, 0 for none
  point where;
  const char* driver = interrupt_driver;
};

// A script run by "EXEC-" that notes its process number and runs until it is
// ended; the stubborn one ignores SIGTERM.
constexpr std::string_view program_body =
    "trap 'echo TERM > GOT; exit 0' TERM\n"
    "echo $$ > PID\n"
    "while :; do sleep 0.02; done\n";
constexpr std::string_view stubborn_body =
    "trap '' TERM\n"
    "echo $$ > PID\n"
    "while :; do sleep 0.02; done\n";

bool write_program(const board& b, std::string_view body) {
  if (!b.write("PROG", "#!/bin/sh\n" + std::string(body))) return false;
  return ::chmod(b.path("PROG").c_str(), 0755) == 0;
}

// Gone, or a zombie left for an init that does not reap.
bool process_gone(pid_t pid) {
  if (::kill(pid, 0) == -1 && errno == ESRCH) return true;
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat").value_or("");
  const std::size_t paren = stat.rfind(')');
  return paren != std::string::npos && stat.compare(paren, 3, ") Z") == 0;
}

// The caller's record as a logoff at 10:05 leaves it (last on an earlier
// day): today's date, the logon time, six minutes today; every other byte
// as it was.
user_record after_logoff(user_record user) {
  user.last_date_on = "920526";
  user.last_time_on = "10:00";
  user.minutes_today = 6;
  return user;
}

class SignalEndsTheCall : public ::testing::TestWithParam<signal_case> {};

TEST_P(SignalEndsTheCall, AsALostCarrierWithin) {
  const signal_case& c = GetParam();
  board b;
  // The port locked above the connect speed: a hang-up would wait five
  // seconds for the modem's buffer.
  board_files f = remote_board_files(c.driver, 'N');
  user_record& caller = f.users.record(2);
  caller.other = real_call::host_pattern(user_record::record_size);
  caller.page_length = 0;  // the long displays go without More prompts
  caller.last_date_on = "920520";
  caller.minutes_today = 33;
  ASSERT_TRUE(f.write_to(b));
  const bool stalled = c.where == point::stalled_display || c.where == point::stalled_terminal;
  const bool long_welcome = c.where == point::long_display || stalled;
  ASSERT_TRUE(b.write("QWELCOME", long_welcome ? long_file(stalled ? 6000 : 1000) : "Hi\r\n"));
  const bool program = c.where == point::program || c.where == point::stubborn_program;
  if (program) {
    ASSERT_TRUE(b.write("VEXXMORE", "0 RUN EXEC-./PROG\r\n"));
    ASSERT_TRUE(write_program(b, c.where == point::stubborn_program ? stubborn_body : program_body));
  }

  caller_line line;
  unique_fd stalled_caller;
  door_runner door(b);
  door.args(door_words()).clock(call_clock());
  if (c.where == point::stalled_display) {
    // The caller's end is never read: the door's output stops once the
    // socket's small buffer is full.
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    int small = 4096;
    ::setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    stalled_caller.reset(ends[0]);
    door.pass_fd(3, unique_fd(ends[1])).env("TARVIK_COM1", "fd:3");
  } else if (c.where == point::stalled_terminal) {
    // The same on a pseudo-terminal: no hang-up there, as lowering DTR
    // means nothing to it; the output left is given up on at the exit.
    int caller_end = -1, door_end = -1;
    ASSERT_EQ(::openpty(&caller_end, &door_end, nullptr, nullptr, nullptr), 0);
    stalled_caller.reset(caller_end);
    door.pass_fd(3, unique_fd(door_end)).env("TARVIK_COM1", "fd:3");
  } else {
    door.line(line);
    if (c.where == point::long_display) door.env("TARVIK_COM1", "fd:3,baud=9600");
  }
  if (program) door.unset_env("COMSPEC");
  ASSERT_TRUE(door.start());

  std::vector<std::string> log_before;
  switch (c.where) {
    case point::menu:
      ASSERT_TRUE(line.wait_for("continue: "));
      line.type("\r");
      ASSERT_TRUE(line.wait_for("uit ? "));
      ASSERT_TRUE(line_goes_quiet(line, 100ms));
      break;
    case point::long_display:
      ASSERT_TRUE(line.wait_for("Line 5 "));
      break;
    case point::stalled_display:
    case point::stalled_terminal: {
      ASSERT_TRUE(door.wait_for("Line 5 "));
      // Stalled: the console shows no more lines.
      std::size_t seen = 0;
      ASSERT_TRUE(eventually([&] {
        std::this_thread::sleep_for(100ms);
        const std::size_t now = door.output().size();
        const bool still = now == seen;
        seen = now;
        return still;
      }));
      ASSERT_EQ(door.output().find("Line 6000 "), std::string::npos) << "the line never stalled";
      break;
    }
    case point::chat:
      ASSERT_TRUE(line.wait_for("continue: "));
      line.type("\r");
      ASSERT_TRUE(line.wait_for("uit ? "));
      ASSERT_TRUE(door.press(keys::f10));
      ASSERT_TRUE(door.wait_for("Press (ESC) to exit chat mode.  "));
      ASSERT_TRUE(line_goes_quiet(line, 100ms));
      log_before.push_back(log_line("      Sysop CHAT active at 10:05"));
      break;
    case point::program:
    case point::stubborn_program:
      ASSERT_TRUE(line.wait_for("continue: "));
      line.type("RUN\r");
      ASSERT_TRUE(eventually([&] { return b.read("PID").value_or("").find('\n') != std::string::npos; }));
      break;
  }
  pid_t program_pid = program ? std::atoi(b.read("PID")->c_str()) : 0;

  const auto sent = std::chrono::steady_clock::now();
  ASSERT_TRUE(door.send_signal(c.signal_number));
  if (c.second_signal) {
    std::this_thread::sleep_for(20ms);
    door.send_signal(c.second_signal);
  }
  const exit_status s = door.wait_exit(10s);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
  std::cout << "[ signal  ] " << c.name << ": exit after " << took.count() << " ms\n";
  EXPECT_TRUE(s.exited && s.code == 0) << s << "\n" << door.errors();
  EXPECT_LT(took, ends_within);

  log_before.push_back(log_line("      Carrier Lost ..."));
  if (c.where == point::chat) log_before.push_back(log_line("      Sysop CHAT ended at 10:05"));
  expect_caller_log(b, logoff_log(log_before, 6, false));
  expect_pcboard_sys_blanked(b, f.sys);
  const auto users = read_users_file(b);
  ASSERT_TRUE(users);
  ASSERT_EQ(users->records.size(), 2u);
  EXPECT_EQ(users->record(2).bytes(), after_logoff(caller).bytes())
      << real_call::user_differences(after_logoff(caller).bytes(), users->record(2).bytes());
  EXPECT_EQ(users->record(1).bytes(), f.users.record(1).bytes());
  EXPECT_NE(door.output().find("Drop Carrier ....  "), std::string::npos) << printable(door.output());
  if (!stalled) {
    EXPECT_TRUE(eventually([&] { return line.door_closed(); }, 2000ms)) << "the line was not released";
  }
  if (c.where == point::long_display) {
    EXPECT_EQ(line.text().find("Line 1000 "), std::string::npos) << "the display went on";
  }
  if (program) {
    EXPECT_TRUE(process_gone(program_pid)) << "the program outlived the door";
    EXPECT_EQ(b.exists("GOT"), c.where == point::program) << "the program was asked to end first";
  }
}

INSTANTIATE_TEST_SUITE_P(
    WhereAndWhich, SignalEndsTheCall,
    ::testing::Values(signal_case{"SighupAtTheMenu", SIGHUP, 0, point::menu},
                      signal_case{"SigtermAtTheMenu", SIGTERM, 0, point::menu},
                      signal_case{"SigtermTwiceAtTheMenu", SIGTERM, SIGTERM, point::menu},
                      signal_case{"SighupDuringALongDisplay", SIGHUP, 0, point::long_display},
                      signal_case{"SigtermDuringALongDisplay", SIGTERM, SIGHUP, point::long_display},
                      signal_case{"SighupWithOutputStalled", SIGHUP, 0, point::stalled_display},
                      signal_case{"SigtermWithOutputStalled", SIGTERM, 0, point::stalled_display},
                      signal_case{"SigtermWithOutputStalledOnATerminal", SIGTERM, 0, point::stalled_terminal},
                      signal_case{"SigtermWithOutputStalledBiosDriver", SIGTERM, 0, point::stalled_display, bios_driver},
                      signal_case{"SighupAtTheMenuBiosDriver", SIGHUP, 0, point::menu, bios_driver},
                      signal_case{"SighupDuringAChat", SIGHUP, 0, point::chat},
                      signal_case{"SigtermDuringAChat", SIGTERM, 0, point::chat},
                      signal_case{"SighupWhileAProgramRuns", SIGHUP, 0, point::program},
                      signal_case{"SigtermWhileAProgramRuns", SIGTERM, SIGTERM, point::program},
                      signal_case{"SigtermWhileAProgramIgnoresIt", SIGTERM, 0, point::stubborn_program}),
    [](const auto& info) { return std::string(info.param.name); });

// The sysop's terminal of a local call goes away: the door, the session
// leader on that pseudo-terminal, gets SIGHUP, and every write to the
// terminal fails from then on. The local call ends as close_door ends it:
// the sysop's record written back, PCBOARD.SYS left alone, exit 0.
TEST(TerminalGoesAway, ALocalCallEndsAsAfterALostCarrier) {
  board b;
  board_files f;
  ASSERT_TRUE(f.write_to(b));
  ASSERT_TRUE(b.write("QWELCOME", "Hi\r\n"));
  const real_call::host_snapshot before = real_call::snapshot(b);

  int err_pipe[2];
  ASSERT_EQ(::pipe2(err_pipe, O_CLOEXEC), 0);
  const std::vector<std::string> words = door_words(true);
  std::vector<std::string> argv_text = {QUILLET_BINARY};
  argv_text.insert(argv_text.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = {"PATH=/usr/bin:/bin", "TERM=xterm", "TARVIK_CLOCK=" + call_clock()};
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string dir = b.dir();

  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(err_pipe[1], 2);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(err_pipe[1]);
  unique_fd err_read(err_pipe[0]);

  // The terminal's side: everything the door draws, read as it comes.
  std::mutex mutex;
  std::string drawn;
  std::atomic<bool> reading{true};
  std::thread reader([&] {
    char chunk[4096];
    while (reading) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = ::read(master, chunk, sizeof chunk);
      if (n <= 0) break;
      std::lock_guard<std::mutex> lock(mutex);
      drawn.append(chunk, static_cast<std::size_t>(n));
    }
  });
  auto shows = [&](std::string_view text) {
    return eventually(
        [&] {
          std::lock_guard<std::mutex> lock(mutex);
          return drawn.find(text) != std::string::npos;
        },
        10s);
  };
  const bool at_pause = shows("Press (Enter) to continue");
  if (at_pause) {
    ASSERT_EQ(::write(master, "\r", 1), 1);
  }
  const bool at_menu = at_pause && shows("uit ? ");
  std::this_thread::sleep_for(200ms);
  reading = false;
  reader.join();
  const auto closed = std::chrono::steady_clock::now();
  ::close(master);

  int status = 0;
  bool ended = eventually([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 10s);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - closed);
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  std::cout << "[ signal  ] terminal closed: exit after " << took.count() << " ms\n";
  ASSERT_TRUE(at_menu) << printable(drawn);
  ASSERT_TRUE(ended) << "the door did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_LT(took, ends_within);

  EXPECT_FALSE(b.exists("$door.err")) << *b.read("$door.err");
  // The local logon's entry and nothing else: a local call logs no logoff.
  const auto log = b.read_lines("CALLER");
  ASSERT_TRUE(log);
  EXPECT_EQ(log->lines, std::vector<std::string>{log_line("05-26-92 (10:05)  SYSOP (Local) quillet")});
  EXPECT_EQ(b.read("PCBOARD.SYS"), before.pcboard_sys);
  EXPECT_TRUE(real_call::still_backdated(b, "PCBOARD.SYS")) << "a local call leaves PCBOARD.SYS alone";
  EXPECT_FALSE(real_call::still_backdated(b, "USERS")) << "the sysop's record was not written back";
  EXPECT_EQ(b.read("USERS"), before.users);
}

}  // namespace
