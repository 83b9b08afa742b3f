// Programs run through the command processor: the DOS argument forms, exit
// statuses, what the program inherits, and the terminal handed over to an
// interactive shell.
#include "platform/programs.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/doubles/fakes.h"
#include "platform/doubles/temp_dir.h"
#include "platform/posix.h"

namespace {

class programs_test : public ::testing::Test {
 protected:
  platform::temp_dir dir;
  platform::scoped_cwd cwd{dir.path()};
};

TEST_F(programs_test, dos_forms_and_exit_statuses) {
  struct { const char* path; const char* arguments; int status; } cases[] = {
      {"/bin/sh", "/e:1000 /c exit 3", 3},
      {"/bin/sh", "/E:1000 /C exit 4", 4},
      {"/bin/sh", "/c exit 5", 5},
      {"/bin/sh", "  /c   exit 6", 6},
      {"/bin/sh", "/c", 0},
      {"/bin/sh", "/c kill -9 $$", 128 + 9},
      {"", "/c exit 8", 8},                   // no COMSPEC: the POSIX shell
      {"sh", "/c exit 9", 9},                 // found on the PATH
      {"/nonexistent/sh", "/c exit 0", -1},   // cannot be started
  };
  for (auto c : cases) EXPECT_EQ(platform::exec_program(c.path, c.arguments), c.status) << c.path << " " << c.arguments;
}

TEST_F(programs_test, the_line_runs_as_one_shell_command) {
  EXPECT_EQ(platform::exec_program("", "/e:1000 /c printf '%s|' \"$0\" a 'b c' >OUT"), 0);
  EXPECT_EQ(dir.read("OUT"), "/bin/sh|a|b c|");
}

TEST_F(programs_test, other_arguments_are_the_programs_words) {
  dir.write("S.SH", "printf '%s|' \"$@\" >OUT\n");
  EXPECT_EQ(platform::exec_program("/bin/sh", "S.SH one  two"), 0);
  EXPECT_EQ(dir.read("OUT"), "one|two|");
}

TEST_F(programs_test, a_dos_name_is_the_host_file_behind_it) {
  platform::fake_environment env;
  env.variables["TARVIK_DRIVE_C"] = dir.path();
  auto files = platform::make_posix_file_system(env);
  platform::services s;
  s.files = files.get();
  platform::scoped_services installed(s);
  dir.make_dir("BIN");
  ASSERT_EQ(symlink("/bin/sh", (dir / "BIN/SH").c_str()), 0);
  EXPECT_EQ(platform::exec_program("C:\\BIN\\SH", "/c exit 6"), 6);
}

// In a child, with the door's signals settled by the process service and a
// signal blocked: the program sees every signal at its default, none
// blocked, and none of the door's files.
[[noreturn]] void program_inherits_nothing_of_the_door(const std::string& dir) {
  auto process = platform::make_posix_process();
  sigset_t usr1;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  sigprocmask(SIG_BLOCK, &usr1, nullptr);
  platform::fake_environment env;
  env.variables["TARVIK_DRIVE_C"] = dir;
  auto files = platform::make_posix_file_system(env);
  std::FILE* held = std::fopen((dir + "/HELD.DAT").c_str(), "w");
  std::fclose(held);
  auto opened = files->open("C:\\HELD.DAT", platform::open_access::read_write);
  if (!opened.ok()) std::_Exit(2);
  int status = platform::exec_program(
      "", "/c ls -l /proc/$$/fd >FDS; exec grep -E '^Sig(Blk|Ign)' /proc/self/status >SIGNALS");
  if (status != 0) std::_Exit(3);
  std::_Exit(0);
}

TEST_F(programs_test, program_gets_default_signals_and_no_door_files) {
  EXPECT_EXIT(program_inherits_nothing_of_the_door(dir.path()), testing::ExitedWithCode(0), "");
  std::istringstream lines(dir.read("SIGNALS"));
  std::string line;
  int seen = 0;
  while (std::getline(lines, line)) {
    auto tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    EXPECT_EQ(std::stoull(line.substr(tab + 1), nullptr, 16), 0u) << line;
    ++seen;
  }
  EXPECT_EQ(seen, 2);
  EXPECT_EQ(dir.read("FDS").find("HELD.DAT"), std::string::npos) << dir.read("FDS");
}

std::string handover_order;

// In a child whose standard input tells the shell to end with 7.
[[noreturn]] void interactive_shell_gets_the_terminal() {
  int commands[2];
  if (pipe(commands) != 0) std::_Exit(2);
  if (write(commands[1], "exit 7\n", 7) != 7) std::_Exit(2);
  close(commands[1]);
  dup2(commands[0], STDIN_FILENO);
  close(commands[0]);
  platform::add_terminal_handover([] { handover_order += "release1 "; }, [] { handover_order += "retake1 "; });
  platform::add_terminal_handover([] { handover_order += "release2 "; }, [] { handover_order += "retake2 "; });
  int status = platform::exec_program("/bin/sh", "");
  if (status != 7) std::_Exit(3);
  if (handover_order != "release2 release1 retake1 retake2 ") std::_Exit(4);
  std::_Exit(0);
}

TEST_F(programs_test, interactive_shell_gets_the_terminal_and_gives_it_back) {
  EXPECT_EXIT(interactive_shell_gets_the_terminal(), testing::ExitedWithCode(0), "");
}

TEST_F(programs_test, a_line_runs_without_the_handover) {
  int calls = 0;
  static int* counter = nullptr;
  counter = &calls;
  auto count = [] { ++*counter; };
  platform::add_terminal_handover(count, count);
  EXPECT_EQ(platform::exec_program("/bin/sh", "/c exit 0"), 0);
  platform::remove_terminal_handover(count, count);
  EXPECT_EQ(calls, 0);
}

// In a child: the door's ending is requested 100 ms into a program; the
// program and what it started in its process group are ended, the
// stubborn part of it killed after the grace; what the wait took and the
// status go to the file TOOK.
[[noreturn]] void program_ended_with_the_door(const char* line) {
  static std::unique_ptr<platform::process> proc = platform::make_posix_process();
  std::thread([] {
    usleep(100000);
    kill(getpid(), SIGTERM);
  }).detach();
  auto start = std::chrono::steady_clock::now();
  int status = platform::exec_program("/bin/sh", line);
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  FILE* f = std::fopen("TOOK", "w");
  std::fprintf(f, "%lld %d\n", static_cast<long long>(took.count()), status);
  std::fclose(f);
  std::_Exit(platform::ending_requested() ? 0 : 1);
}

// Whether the process whose number the file holds is gone (a zombie left
// to an init that reaps nothing counts as gone).
bool gone(const std::string& number_text) {
  pid_t pid = std::atoi(number_text.c_str());
  if (pid <= 0) return false;
  if (kill(pid, 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::size_t paren = all.rfind(')');
  return paren != std::string::npos && all.compare(paren, 3, ") Z") == 0;
}

TEST_F(programs_test, a_program_is_ended_before_the_door_ends) {
  struct ending_case {
    const char* what;
    const char* line;
    int status;
    bool asked;  // it got SIGTERM and ended by itself
  } cases[] = {
      {"one that ends on SIGTERM",
       "/c trap 'echo TERM >GOT; exit 4' TERM; echo $$ >PID; while :; do sleep 0.02; done", 4, true},
      {"one that will not", "/c trap '' TERM; echo $$ >PID; while :; do sleep 0.02; done", 128 + SIGKILL, false},
      {"what a program started", "/c sh -c 'trap \"\" TERM; echo $$ >PID; while :; do sleep 0.02; done' & wait",
       128 + SIGTERM, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove((dir.path() + "/GOT").c_str());
    std::remove((dir.path() + "/PID").c_str());
    EXPECT_EXIT(program_ended_with_the_door(c.line), testing::ExitedWithCode(0), "");
    std::istringstream took(dir.read("TOOK"));
    long long ms = 0;
    int status = 0;
    took >> ms >> status;
    EXPECT_EQ(status, c.status);
    EXPECT_LT(ms, 1000) << "the program outlived the grace";
    EXPECT_EQ(dir.exists("GOT"), c.asked);
    EXPECT_TRUE(gone(dir.read("PID"))) << dir.read("PID");
  }
}

}  // namespace
