// F5: the sysop's shell during a call. COMSPEC is unset, so the shell is
// /bin/sh; it reads the sysop's commands from the door's standard input
// (the keyboard), and the caller waits on the line meanwhile.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "tests/e2e/sysop_call.h"

namespace e2e_sysop {
namespace {

namespace keys = testhost::keys;

std::string real_path(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

TEST(SysopShell, F5RunsAShellAndTheCallGoesOnInTheDoorsDirectory) {
  sysop_call call;
  // Reports named without a drive: relative to the door's current directory.
  call.files.config.ansi_report_path = "LASTCALL.ANS";
  call.files.config.text_report_path = "LASTCALL.TXT";
  call.files.config.sysop_report_path = "LASTSYS.TXT";
  ASSERT_TRUE(call.b.make_dir("ELSEWHERE"));
  call.door.unset_env("COMSPEC");
  ASSERT_TRUE(call.start());
  ASSERT_TRUE(call.to_menu());

  ASSERT_TRUE(call.press(keys::f5, "\r\nType EXIT to return to Quillet v1.20\r\n"));
  ASSERT_TRUE(call.line.wait_for("Sysop exited to DOS at 10:05"));
  EXPECT_EQ(call.line.text().find("Type EXIT"), std::string::npos) << "the note is the sysop's";
  // The shell has the keyboard now: it takes the sysop's commands, goes
  // somewhere else and leaves from there.
  call.door.type("cd ELSEWHERE && echo \"SHELL IN $(pwd)\" && echo \"ITS PARENT IS $PPID\"\nexit\n");
  ASSERT_TRUE(call.door.wait_for("SHELL IN " + real_path(call.b.path("ELSEWHERE")) + "\n"));
  ASSERT_TRUE(call.door.wait_for("ITS PARENT IS " + std::to_string(call.door.pid()) + "\n"));

  // Back in the door: the caller is still on the line, told so, and goes
  // on with the call.
  ASSERT_TRUE(call.line.wait_for("Sysop back from DOS at 10:05"));
  ASSERT_TRUE(call.line.wait_for("uit ? "));
  call.line.type("E\r");
  ASSERT_TRUE(call.line.wait_for("Enter Your Message Here"));
  call.line.type("AFTER THE SHELL\r\r");
  ASSERT_TRUE(call.line.wait_for("Do you wish to logoff now?"));
  call.line.type("N\r");
  ASSERT_TRUE(call.ended_normally());

  auto report = call.b.read("LASTCALL.TXT");
  ASSERT_TRUE(report) << testing::PrintToString(call.b.list());
  EXPECT_NE(report->find("AFTER THE SHELL"), std::string::npos);
  EXPECT_EQ(call.b.list("ELSEWHERE"), std::vector<std::string>{}) << "nothing went where the shell went";
  const auto log = call.caller_log();
  EXPECT_TRUE(contains(log, log_line("      Sysop exited to DOS at 10:05"))) << testing::PrintToString(log);
  EXPECT_TRUE(contains(log, log_line("      Sysop back from DOS at 10:05"))) << testing::PrintToString(log);
}

}  // namespace
}  // namespace e2e_sysop
