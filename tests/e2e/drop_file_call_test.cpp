// Calls from the drop files of today's boards on the built door: DOOR32.SYS
// with the caller's telnet socket handed over, or a caller at the console;
// DOOR.SYS and DORINFO1.DEF for remote and local callers, with and without
// graphics, named by their path or found in the directory, in any case; a
// PCBOARD.DAT beside the drop file; the minutes the drop file gives,
// enforced; the sample board's DOOR32.SYS, called again and again; and bad
// drop files, each ending with its message.
#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/drop_call.h"
#include "tests/e2e/local_call.h"
#include "tests/e2e/real_call.h"
#include "tests/e2e/sysop_call.h"

namespace {

using namespace drop_e2e;
using e2e_local::ansi_report;
using e2e_local::style;
using e2e_local::sysop_entry;
using e2e_local::text_report;
using serial_e2e::palette;

// The three reports of the message, by that caller, as the configuration
// names them (PCBoard style).
void expect_reports_by(const board& b, const std::string& name, const std::string& message) {
  EXPECT_EQ(b.read("LASTCALL.ANS"), ansi_report(style::pcboard, name, message));
  EXPECT_EQ(b.read("LASTCALL.TXT"), text_report(style::pcboard, name, message));
  EXPECT_EQ(b.read("LASTSYS.TXT"), sysop_entry(name, message));
}

// The caller's whole call on the line, from the welcome: 60 minutes left,
// one used.
std::string remote_call(const palette& p, std::string_view message) {
  return serial_e2e::whole_call(p, serial_e2e::shown_file(p, {"Hi"}), message, "QUILLET TEST BOARD", 60, 1);
}

TEST(Door32Sys, TheTelnetSocketHandedOverCarriesTheWholeCall) {
  // Comm type 2 and the socket at descriptor 5, as a native socket door
  // gets it: no TARVIK_COM1, the telnet protocol on the socket.
  drop_board d;
  door32_sys drop;
  drop.handle = "5";
  ASSERT_TRUE(d.lay_out("DOOR32.SYS", drop.bytes()));
  board elsewhere;  // the screen dump, outside the drop file's directory
  caller_line line;
  door_runner door(d.b);
  door.args(door_words()).clock(call_clock()).env("TARVIK_SCREEN_DUMP", elsewhere.path("SCREEN.DMP"));
  door.pass_fd(5, line.take_door_end());
  ASSERT_TRUE(door.start());

  ASSERT_TRUE(line.type(telnet_agreement));
  ASSERT_TRUE(dialogue(caller_of(line)).run(serial_e2e::whole_call_typed("Hello over telnet")));
  const exit_status s = door.wait_exit();
  EXPECT_TRUE(s.exited && s.code == 0) << s << door.errors();
  EXPECT_EQ(printable(without_telnet(line.text())), printable(remote_call(palette{true}, "Hello over telnet")));
  // The name shown is the alias.
  expect_reports_by(d.b, "Night Owl", "Hello over telnet");
  EXPECT_EQ(d.changed_besides(report_names), std::vector<std::string>{});

  // The sysop's screen: the menu with the drop file's minutes, and the
  // status rows with the caller's speed and name.
  const std::string dump = read_file(elsewhere.path("SCREEN.DMP")).value_or("");
  const e2e_sysop::screen_dump screen{dump, read_file(elsewhere.path("SCREEN.DMP.attr")).value_or("")};
  ASSERT_EQ(screen.rows(), 25) << printable(dump);
  EXPECT_NE(dump.find("<60 minutes left> [E]nter, [D]isplay, [Q]uit ? E"), std::string::npos) << dump;
  EXPECT_EQ(screen.row(24).substr(0, 25), " (38400) Night Owl -     ");
  EXPECT_NE(screen.row(24).find(" Quillet v1.20 10:05 10:05 "), std::string::npos) << screen.row(24);
  EXPECT_EQ(screen.row(25).substr(0, 30), " (00-00-00)  #On=0  Sec0=20  U");
}

TEST(Door32Sys, ASettingForCom1StandsInsteadOfTheHandle) {
  // A board that gives its doors standard input writes no handle (-1);
  // TARVIK_COM1 names the line, and the handle is not read.
  drop_board d;
  door32_sys drop;
  drop.handle = "-1";
  drop.emulation = "0";
  ASSERT_TRUE(d.lay_out("door32.sys", drop.bytes()));
  caller_line line;
  door_runner door(d.b);
  door.args({"QUILLET.CFG", "C:\\door32.sys"}).clock(call_clock()).line(line);
  ASSERT_TRUE(door.start());
  ASSERT_TRUE(dialogue(caller_of(line)).run(serial_e2e::whole_call_typed("No colours")));
  const exit_status s = door.wait_exit();
  EXPECT_TRUE(s.exited && s.code == 0) << s << door.errors();
  EXPECT_EQ(printable(line.text()), printable(remote_call(palette{false}, "No colours")));
  expect_reports_by(d.b, "Night Owl", "No colours");
  EXPECT_EQ(d.changed_besides(report_names), std::vector<std::string>{});
}

TEST(Door32Sys, CommTypeZeroIsACallAtTheConsole) {
  drop_board d;
  door32_sys drop;
  drop.local_caller();
  drop.alias = "";
  ASSERT_TRUE(d.lay_out("DOOR32.SYS", drop.bytes()));
  door_runner door(d.b);
  // A caller log without PCBOARD.DAT: the one TARVIK_CALLER_LOG names.
  door.args(door_words()).clock(call_clock()).env("TARVIK_CALLER_LOG", "C:\\CALLS.LOG");
  ASSERT_TRUE(door.start());
  ASSERT_TRUE(dialogue(door).run(serial_e2e::whole_call_typed("From the console")));
  const exit_status s = door.wait_exit();
  EXPECT_TRUE(s.exited && s.code == 0) << s << door.errors();
  EXPECT_NE(door.output().find("<\x1b[0;1;35m60 \x1b[0;1;37mminutes left"), std::string::npos)
      << printable(door.output());
  expect_reports_by(d.b, "John Doe", "From the console");
  const auto log = d.b.read_lines("CALLS.LOG");
  ASSERT_TRUE(log.has_value());
  EXPECT_EQ(log->lines, real_call::logoff_lines(1, "05-26-92", "10:05", "John Doe", "Automatically"));
  std::vector<std::string> allowed = report_names;
  allowed.push_back("CALLS.LOG");
  EXPECT_EQ(d.changed_besides(allowed), std::vector<std::string>{});
}

// DOOR.SYS and DORINFO1.DEF, each for a caller on COM1 (carried by fd:3)
// and one at the console.
struct drop_case {
  const char* name;
  bool dorinfo;      // DORINFO1.DEF, else DOOR.SYS
  const char* file;  // its name inside the board
  const char* word;  // the second command-line word
  bool remote;
  bool graphics;
  const char* node = "";  // TARVIK_NODE
};

class DoorSysAndDorinfo : public ::testing::TestWithParam<drop_case> {};

std::string drop_bytes(const drop_case& c) {
  if (c.dorinfo) {
    dorinfo_def f;
    if (!c.remote) f.local_caller();
    f.graphics = c.graphics ? "1" : "0";
    return f.bytes();
  }
  door_sys f;
  if (!c.remote) f.local_caller();
  f.graphics = c.graphics ? "GR" : "NG";
  f.line_end = "\n";  // as boards on Linux write it
  return f.bytes();
}

TEST_P(DoorSysAndDorinfo, TheWholeCall) {
  const drop_case& c = GetParam();
  drop_board d;
  // Another node's file, which would end the door if it were taken.
  if (*c.node) {
    ASSERT_TRUE(d.b.write("DORINFO1.DEF", ""));
  }
  ASSERT_TRUE(d.lay_out(c.file, drop_bytes(c)));
  caller_line line;
  door_runner door(d.b);
  door.args({"QUILLET.CFG", c.word}).clock(call_clock());
  if (*c.node) door.env("TARVIK_NODE", c.node);
  if (c.remote) door.line(line);
  ASSERT_TRUE(door.start());
  const std::string message = "Hello from " + std::string(c.name);
  if (c.remote) {
    ASSERT_TRUE(dialogue(caller_of(line)).run(serial_e2e::whole_call_typed(message)));
  } else {
    ASSERT_TRUE(dialogue(door).run(serial_e2e::whole_call_typed(message)));
  }
  const exit_status s = door.wait_exit();
  EXPECT_TRUE(s.exited && s.code == 0) << s << door.errors();
  if (c.remote) {
    EXPECT_EQ(printable(line.text()), printable(remote_call(palette{c.graphics}, message)));
  }
  expect_reports_by(d.b, c.dorinfo ? "JOHN DOE" : "Night Owl", message);
  EXPECT_EQ(d.changed_besides(report_names), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Callers, DoorSysAndDorinfo,
    ::testing::Values(drop_case{"DOOR.SYS remote", false, "DOOR.SYS", "C:\\", true, true},
                      drop_case{"DOOR.SYS remote without graphics", false, "NODE1/door.sys", "C:\\NODE1\\door.sys",
                                true, false},
                      drop_case{"DOOR.SYS local", false, "door.sys", "C:\\", false, true},
                      drop_case{"DORINFO1.DEF remote", true, "NODE1/DORINFO1.DEF", "C:\\NODE1\\DORINFO1.DEF", true,
                                true},
                      drop_case{"DORINFO1.DEF remote without graphics", true, "dorinfo1.def", "C:\\", true, false},
                      drop_case{"DORINFO1.DEF local", true, "NODE1/DORINFO1.DEF", "C:\\NODE1", false, false},
                      // Node 3's file found beside node 1's.
                      drop_case{"DORINFO3.DEF on node 3", true, "DORINFO3.DEF", "C:\\", true, true, "3"}),
    [](const auto& info) {
      std::string name;
      for (char ch : std::string(info.param.name))
        if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
      return name;
    });

TEST(DropFileBoard, APcboardDatBesideTheDropFileGivesTheBoardsSettings) {
  // The board's caller log, named on PCBOARD.DAT's line 30; its USERS file
  // is never looked for, and its port line gives way to the drop file's.
  drop_board d;
  pcboard_dat dat;
  dat.port("COM2");
  ASSERT_TRUE(d.b.write("PCBOARD.DAT", dat.bytes()));
  door_sys drop;
  ASSERT_TRUE(d.lay_out("DOOR.SYS", drop.bytes()));
  caller_line line;
  door_runner door(d.b);
  door.args(door_words()).clock(call_clock()).line(line);
  ASSERT_TRUE(door.start());
  ASSERT_TRUE(dialogue(caller_of(line)).run(serial_e2e::whole_call_typed("Settings from PCBOARD.DAT")));
  const exit_status s = door.wait_exit();
  EXPECT_TRUE(s.exited && s.code == 0) << s << door.errors();
  EXPECT_EQ(printable(line.text()), printable(remote_call(palette{true}, "Settings from PCBOARD.DAT")));
  const auto log = d.b.read_lines("CALLER");
  ASSERT_TRUE(log.has_value());
  EXPECT_EQ(log->lines, real_call::logoff_lines(1, "05-26-92", "10:05", "Night Owl", "Automatically"));
  std::vector<std::string> allowed = report_names;
  allowed.push_back("CALLER");
  EXPECT_EQ(d.changed_besides(allowed), std::vector<std::string>{});
}

TEST(DropFileBoard, TheMinutesLeftAreEnforced) {
  // Two minutes left from 10:05 and the clock thirty times fast: the
  // caller sits at the welcome's pause until the time is up.
  drop_board d;
  door32_sys drop;
  drop.minutes_left = "2";
  drop.handle = "3";
  ASSERT_TRUE(d.lay_out("DOOR32.SYS", drop.bytes()));
  caller_line line;
  door_runner door(d.b);
  door.args(door_words()).clock(call_clock(30)).pass_fd(3, line.take_door_end());
  ASSERT_TRUE(door.start());
  ASSERT_TRUE(line.type(telnet_agreement));
  ASSERT_TRUE(dialogue(caller_of(line)).run({
      {"Press (Enter) to continue: "},
      {"\x1b[0;1;37mTime Limit Exceeded!\r\n"},
      {"Minutes Used: 3\r\n"},
  }));
  const exit_status s = door.wait_exit(std::chrono::seconds(20));
  EXPECT_TRUE(s.exited && s.code == 0) << s << door.errors();
  EXPECT_EQ(d.changed_besides({}), std::vector<std::string>{});
}

TEST(SampleBoard, TheRemoteTrialWorksEveryTimeItIsTyped) {
  // The README's remote trial names the sample board's DOOR32.SYS, which
  // the door never writes; fd:3 stands in for the telnet client.
  board b;
  door_runner tool;
  tool.program(MAKE_SAMPLE_BOARD).args({b.dir()}).clock(call_clock());
  ASSERT_TRUE(tool.start());
  ASSERT_EQ(tool.wait_exit().code, 0) << tool.errors();
  const auto drop = b.read("DOOR32.SYS");
  ASSERT_TRUE(drop.has_value());
  for (int call = 1; call <= 2; ++call) {
    caller_line line;
    door_runner door(b);
    door.args({"QUILLET.CFG", "DOOR32.SYS"}).clock(call_clock()).line(line);
    ASSERT_TRUE(door.start());
    const std::string message = "Trial call " + std::to_string(call);
    ASSERT_TRUE(dialogue(caller_of(line)).run(serial_e2e::whole_call_typed(message))) << "call " << call;
    const exit_status s = door.wait_exit();
    EXPECT_TRUE(s.exited && s.code == 0) << "call " << call << ": " << s << door.errors();
    EXPECT_NE(line.text().find("GUEST"), std::string::npos);
    EXPECT_EQ(b.read("LASTSYS.TXT").value_or("").find(message) != std::string::npos, true);
  }
  EXPECT_EQ(b.read("DOOR32.SYS"), drop);
}

// Bad drop files: each ends the door through the fatal path with its
// message (the file, the line, what was expected) and exit 99, without a
// crash or a hang, and leaves the board as it was.
struct bad_case {
  const char* name;
  const char* file;
  std::string bytes;  // "FIFO" for a named pipe
  const char* word;
  std::string message;
};

class BadDropFiles : public ::testing::TestWithParam<bad_case> {};

door32_sys door32_with(std::size_t line, std::string value) {
  door32_sys f;
  f.line(line) = std::move(value);
  return f;
}

TEST_P(BadDropFiles, EndWithTheirMessage) {
  const bad_case& c = GetParam();
  drop_board d;
  if (c.bytes == "FIFO") {
    ASSERT_TRUE(d.lay_out("QWELCOME", d.welcome));
    ASSERT_EQ(::mkfifo(d.b.path(c.file).c_str(), 0644), 0);
    d.before = files_under(d.b);
  } else {
    ASSERT_TRUE(d.lay_out(c.file, c.bytes));
  }
  door_runner door(d.b);
  door.args({"QUILLET.CFG", c.word}).clock(clock_at(1992, 5, 26, 10, 5, 0, 100));
  ASSERT_TRUE(door.start());
  const exit_status s = door.wait_exit(std::chrono::seconds(20));
  real_call::expect_fatal(d.b, door, s, c.message);
  EXPECT_EQ(d.changed_besides({"$door.err"}), std::vector<std::string>{});
}

std::string ten_megabytes() { return std::string(10 * 1024 * 1024, 'A'); }

door_sys door_sys_without_a_name() {
  door_sys f;
  f.full_name = "";
  f.alias = "";
  return f;
}

dorinfo_def dorinfo_with_graphics(std::string value) {
  dorinfo_def f;
  f.graphics = std::move(value);
  return f;
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadDropFiles,
    ::testing::Values(
        bad_case{"OneLine", "DOOR32.SYS", "2\r\n", "C:\\",
                 "Error: DOOR32.SYS line 2: a descriptor number 0 to 1048575 was expected, the file ends at line 1"},
        bad_case{"NegativeHandle", "DOOR32.SYS", door32_with(2, "-1").bytes(), "C:\\",
                 "Error: DOOR32.SYS line 2: a descriptor number 0 to 1048575 was expected, found \"-1\""},
        bad_case{"HugeHandle", "DOOR32.SYS", door32_with(2, "99999999999999999999").bytes(), "C:\\",
                 "Error: DOOR32.SYS line 2: a descriptor number 0 to 1048575 was expected, found "
                 "\"99999999999999999999\""},
        bad_case{"HandleNotOpen", "door32.sys", door32_with(2, "250").bytes(), "C:\\door32.sys",
                 "Error: door32.sys line 2: descriptor 250 is not open (the caller's socket or port, handed over "
                 "open)"},
        bad_case{"HandleOfStandardInput", "DOOR32.SYS", door32_with(2, "0").bytes(), "C:\\",
                 "Error: DOOR32.SYS line 2: descriptor 0 is standard input or output: set TARVIK_COM1=stdio to keep "
                 "the console off it"},
        bad_case{"AMacroInALine", "DOOR32.SYS", door32_with(9, "@WAIT@").bytes(), "C:\\",
                 "Error: DOOR32.SYS line 9: a number of minutes 0 to 65535 was expected, found \"?WAIT?\""},
        bad_case{"BinaryBytes", "DOOR.SYS", std::string("\x01\x02\xFF\xFE\x00garbage\r\n", 13), "C:\\",
                 "Error: DOOR.SYS line 1: COM0: to COM8: was expected, found \"??\xFF\xFE?garbage\""},
        bad_case{"TenMegabytesOfText", "DOOR.SYS", ten_megabytes(), "C:\\DOOR.SYS",
                 "Error: DOOR.SYS line 1: more than 64 KB of text before this line; a drop file is a few hundred "
                 "bytes"},
        bad_case{"NoName", "DOOR.SYS", door_sys_without_a_name().bytes(), "C:\\",
                 "Error: DOOR.SYS line 10: the caller's name (here or on line 36) was expected, found an empty "
                 "line"},
        bad_case{"Empty", "DORINFO1.DEF", "", "C:\\",
                 "Error: DORINFO1.DEF line 4: COM0 to COM8 was expected, the file is empty"},
        bad_case{"BadGraphics", "DORINFO1.DEF", dorinfo_with_graphics("7").bytes(), "C:\\",
                 "Error: DORINFO1.DEF line 10: a graphics setting 0 to 2 was expected, found \"7\""},
        bad_case{"NotADropFile", "QUILLET.CFG", door_config().bytes(), "C:\\QUILLET.CFG",
                 "Error: \"C:\\QUILLET.CFG\" is not a drop file: PCBOARD.SYS, DOOR32.SYS, DOOR.SYS or "
                 "DORINFOn.DEF was expected"},
        bad_case{"APipe", "DOOR32.SYS", "FIFO", "C:\\",
                 "Error: DOOR32.SYS: not a plain file (a pipe, a device or a directory)"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
