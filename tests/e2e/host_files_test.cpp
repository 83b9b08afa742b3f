// The host's files as the door finds them: a caller who is not there, files
// that are missing, short, long or damaged, PCBOARD.DAT's settings seen
// through what the door does with them, the fatal path and the capture file.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>

#include "tests/e2e/real_call.h"

using namespace real_call;
using namespace std::chrono_literals;

namespace {

// " Runtime error: 216 PC=XXXX:XXXX" with upper-case hexadecimal digits.
bool is_runtime_error_216(const std::string& line) {
  const std::string head = " Runtime error: 216 PC=";
  if (line.size() != head.size() + 9 || line.compare(0, head.size(), head) != 0) return false;
  for (std::size_t i = head.size(); i < line.size(); ++i) {
    char c = line[i];
    bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    if (i == head.size() + 4 ? c != ':' : !hex) return false;
  }
  return true;
}

// A caller whose call ended in the fatal path. The clock runs fast so the
// fifteen-second wait for the sysop is short.
std::string fatal_clock() { return clock_at(1992, 5, 26, 10, 5, 0, 100); }

std::size_t count_of(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

exit_status run_to_end(door_runner& r) {
  if (!r.start()) return {};
  return r.wait_exit();
}

// Bytes no host wrote: a fixed sequence so that a failure can be replayed.
std::string garbage(std::size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 23);
  }
  return bytes;
}

}  // namespace

TEST(RealCallHostFiles, NoValidCallerEndsTheDoorAndTheRunModeDecidesOnDoorBat) {
  const struct {
    const char* run_mode;  // the third word; none for the default '-'
    const char* user_number;  // the two bytes at offset 23
    const char* name;
    const char* shown_number;
    bool deletes;
  } cases[] = {
      {"", "\x02\x00", "", "2", true},  // blank name
      {"-", "-1", "JOHN DOE", "12,589", true},
      {"N", "\x02\x00", "", "2", true},
      {"R", "  ", "JOHN DOE", "8,224", true},
      {"NG", "-1", "JOHN DOE", "12,589", true},
      {"G", "\x02\x00", "", "2", false},
      {"K", "-1", "JOHN DOE", "12,589", false},
      {"X", "\x02\x00", "", "2", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("run mode '") + c.run_mode + "', name '" + c.name + "'");
    board b;
    board_files f = caller_files();
    f.sys.full_name_field = c.name;
    f.sys.set_raw(23, std::string(c.user_number, 2));
    ASSERT_TRUE(f.write_to(b));
    ASSERT_TRUE(b.write("$DOOR.BAT", "C:\\DOORS\\QUILLET.BAT\r\n"));
    const host_snapshot before = snapshot(b);

    auto r = start_door(b, c.run_mode, fatal_clock());
    const exit_status s = run_to_end(*r);
    expect_fatal(b, *r, s,
                 std::string("Error: Not Logged In or Invalid User Number in PCBOARD.SYS! U=") +
                     c.shown_number);
    EXPECT_EQ(b.exists("$DOOR.BAT"), !c.deletes);
    expect_untouched(b, before);
    EXPECT_NE(r->output().find("\a\a"), std::string::npos) << "two bells on the local console";
    EXPECT_EQ(r->output().find("Fatal Error!"), std::string::npos) << "nobody on the line to tell";
    EXPECT_FALSE(b.exists("CALLER")) << "no caller log before PCBOARD.DAT is read";
  }
}

TEST(RealCallHostFiles, AMissingHostFileIsCantOpenWithItsNumber) {
  // Without PCBOARD.SYS its display flag reads as a zero: the local display
  // is off and the message only goes to the error log.
  const struct {
    const char* file;
    const char* message;
    bool shown_locally;
  } cases[] = {
      {"PCBOARD.SYS", "Error: [9,990] Can't open: C:\\PCBOARD.SYS", false},
      {"PCBOARD.DAT", "Error: [108] Can't open: C:\\PCBOARD.DAT", true},
      {"QUILLET.CFG", "Error: [10,000] Can't open: QUILLET.CFG", true},
      {"USERS", "Error: [9,999] Can't open: C:\\USERS", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    board b;
    board_files f = caller_files();
    ASSERT_TRUE(f.write_to(b));
    ASSERT_TRUE(b.remove(c.file));
    const host_snapshot before = snapshot(b);
    // The clock at its real speed: a key pressed while the fatal path waits
    // for the sysop cuts the fifteen seconds short.
    auto r = start_door(b, "", clock_at(1992, 5, 26, 10, 5, 0));
    ASSERT_TRUE(r->start());
    ASSERT_TRUE(r->wait_for("(15 second delay) Press (Enter): "));
    r->enter();
    const exit_status s = r->wait_exit(std::chrono::milliseconds(5000));
    expect_fatal(b, *r, s, c.message, c.shown_locally);
    expect_untouched(b, before);
  }
}

TEST(RealCallHostFiles, WhatTheCallerOnTheLineIsSpared) {
  // A PCBOARD.DAT of another version is the sysop's business, and a
  // graphics field of 'y' (not 'Y') means a caller without colours.
  board b;
  board_files f = caller_files();
  f.sys.connect_text = "9600";
  f.sys.graphics_mode = 'y';
  f.dat.version("*** PCBoard Version 15.0 data file ***");
  ASSERT_TRUE(f.write_to(b));
  caller_line line;
  auto r = start_door(b);
  r->line(line);
  ASSERT_TRUE(r->start());
  ASSERT_TRUE(line.wait_for("Press (Enter) to continue: "));
  line.type("\r");
  ASSERT_TRUE(line.wait_for("<55 minutes left> [E]nter, [D]isplay, [Q]uit ? "));
  line.type("Q\r");
  const exit_status s = r->wait_exit();
  EXPECT_TRUE(s.exited && s.code == 0) << s;
  EXPECT_NE(r->output().find("Warning: not tested with this version of PCBoard!\r\n"), std::string::npos);
  const std::string received = line.text();
  EXPECT_EQ(received.find("Warning"), std::string::npos) << printable(received);
  EXPECT_EQ(received.find('\x1b'), std::string::npos) << printable(received);
}

TEST(RealCallHostFiles, AUsersFileTooShortForTheCallersRecord) {
  const struct {
    uint16_t user_number;
    std::size_t partial;  // bytes of a record after the whole ones
    const char* message;
  } cases[] = {
      // Record 2 is the one just past the end: a short read of nothing.
      {2, 0, "Error: READ FAILURE, FN=C:\\USERS B=400 N=0 P=400"},
      {2, 150, "Error: READ FAILURE, FN=C:\\USERS B=400 N=150 P=400"},
      {3, 0, "Error: ATTEMPTED READ BEYOND EOF, FN=C:\\USERS N=2 EOF=1"},
      {7, 399, "Error: ATTEMPTED READ BEYOND EOF, FN=C:\\USERS N=6 EOF=1"},
      // Record numbers count from 1: a 0 is no record at all.
      {0, 0, "Error: ATTEMPTED READ BEYOND EOF, FN=C:\\USERS N=65,535 EOF=1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    board b;
    board_files f = caller_files();
    f.sys.user_number = c.user_number;
    f.users.partial = f.users.record(2).bytes().substr(0, c.partial);
    f.users.records.pop_back();
    ASSERT_TRUE(f.write_to(b));
    const host_snapshot before = snapshot(b);
    auto r = start_door(b, "", fatal_clock());
    const exit_status s = run_to_end(*r);
    expect_fatal(b, *r, s, c.message);
    expect_untouched(b, before);
    // PCBOARD.DAT was read, so the caller log has the message, indented.
    const auto log = b.read_lines("CALLER");
    ASSERT_TRUE(log);
    std::string line = std::string("      ") + c.message;
    line.resize(62, ' ');
    EXPECT_EQ(log->lines, std::vector<std::string>{line});
  }
}

TEST(RealCallHostFiles, ShortAndOddPcboardSysFiles) {
  // Nothing in the file, or only its first byte: no caller in it.
  for (const std::size_t length : {0u, 1u}) {
    SCOPED_TRACE(length);
    board b;
    board_files f = caller_files();
    f.sys.length = length;
    ASSERT_TRUE(f.write_to(b));
    const host_snapshot before = snapshot(b);
    auto r = start_door(b, "", fatal_clock());
    const exit_status s = run_to_end(*r);
    // The display flag is the first byte: without it ('-') the local
    // display is off and the message is only logged, not shown.
    expect_fatal(b, *r, s, "Error: Not Logged In or Invalid User Number in PCBOARD.SYS! U=0",
                 length == 1);
    expect_untouched(b, before);
  }

  // A record one byte short of whole is served and goes back as 143 bytes,
  // with the low byte of the conference word it holds refreshed.
  board b;
  board_files f = caller_files();
  f.sys.length = 143;
  ASSERT_TRUE(f.write_to(b));
  const std::string sys_before = *b.read("PCBOARD.SYS");
  auto r = start_door(b);
  ASSERT_TRUE(r->start());
  ASSERT_TRUE(to_menu(*r));
  r->type_line("Q");
  const exit_status s = r->wait_exit();
  EXPECT_TRUE(s.exited && s.code == 0) << s;
  std::string expected = sys_before;
  expected[65] = 3;
  expected[109] = 55;
  expected[110] = 0;
  expected[142] = 0x02;
  EXPECT_EQ(*b.read("PCBOARD.SYS"), expected) << sys_differences(expected, *b.read("PCBOARD.SYS"));
}

TEST(RealCallHostFiles, APcboardDatOfGarbageNeverCrashesTheDoor) {
  for (const uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    SCOPED_TRACE(seed);
    board b;
    board_files f = caller_files();
    // Bytes of any value, line ends and Ctrl-Z among them: from the first
    // line, or after the lines that name the host's files.
    const bool paths_first = seed > 2;
    std::string head;
    if (paths_first) {
      for (std::size_t n = 1; n <= 30; ++n) head += f.dat.get(n) + "\r\n";
    }
    f.dat.raw_bytes(head + garbage(6000 + seed * 1000, seed));
    ASSERT_TRUE(f.write_to(b));
    const host_snapshot before = snapshot(b);
    auto r = start_door(b, "", fatal_clock());
    ASSERT_TRUE(r->start());
    // The caller's keys typed ahead: past the welcome, then Q.
    r->type("\rQ\r");
    const exit_status s = r->wait_exit();
    ASSERT_TRUE(s.exited) << s << "\n" << printable(r->output());
    if (!paths_first) {
      EXPECT_EQ(s.code, 99) << "the USERS file is named on line 29";
      const auto log = b.read_lines("$door.err");
      ASSERT_TRUE(log);
      ASSERT_EQ(log->lines.size(), 2u);
      EXPECT_EQ(log->lines[1].rfind(" Error: [9,999] Can't open: ", 0), 0u) << printable(log->lines[1]);
      expect_untouched(b, before);
      continue;
    }
    // Served: the caller quit to the board and went back to it as read.
    EXPECT_EQ(s.code, 0) << printable(r->output());
    EXPECT_NE(r->output().find("Closing "), std::string::npos);
    const auto sys = read_pcboard_sys(b);
    ASSERT_TRUE(sys);
    EXPECT_EQ(sys->length, 128u);
    EXPECT_EQ(sys->full_name_field, "JOHN DOE");
    EXPECT_EQ(sys->user_number, 2);
    EXPECT_EQ(b.read("USERS"), before.users);
  }
}

TEST(RealCallHostFiles, LinesLongerThanTheReaderTakesCountAsOneLineEach) {
  board b;
  board_files f = caller_files();
  // Every line the door reads as text, and every line it skips, is 300
  // characters long, apart from the paths and settings it is seen using.
  const std::string long_text(300, 'L');
  f.dat.version(f.dat.get(1) + long_text);
  for (std::size_t n = 2; n <= 150; ++n) {
    if (n == 29 || n == 30 || n == 112 || n == 113 || n == 114 || n == 110 || n == 111) continue;
    f.dat.set(n, n == 89 || n == 90 || n == 116 ? "0" + long_text : long_text);
  }
  f.dat.event_active(true).event_time("10:30").event_minutes_before(5);
  ASSERT_TRUE(f.write_to(b));
  auto r = start_door(b);
  ASSERT_TRUE(r->start());
  ASSERT_TRUE(to_menu(*r));
  EXPECT_EQ(r->output().find("Warning: not tested"), std::string::npos) << "the version is in the line";
  EXPECT_NE(r->output().find("Time limit reduced from (55) because an event is scheduled in 20 minutes."),
            std::string::npos)
      << printable(r->output());
  ASSERT_TRUE(leave_message(*r, "Long lines", "Y"));
  const exit_status s = r->wait_exit();
  EXPECT_TRUE(s.exited && s.code == 0) << s;
  const auto log = b.read_lines("CALLER");
  ASSERT_TRUE(log);
  EXPECT_EQ(log->lines, logoff_lines(6, "05-26-92", "10:05", "JOHN DOE", "Automatically"));
}

TEST(RealCallHostFiles, AUsersFileWithAPartialLastRecordServesTheWholeOnes) {
  board b;
  board_files f = caller_files();
  f.users.partial = host_pattern(123);
  ASSERT_TRUE(f.write_to(b));
  auto r = start_door(b);
  ASSERT_TRUE(r->start());
  ASSERT_TRUE(to_menu(*r));
  ASSERT_TRUE(leave_message(*r, "Partial", "Y"));
  const exit_status s = r->wait_exit();
  EXPECT_TRUE(s.exited && s.code == 0) << s;
  const auto users = read_users_file(b);
  ASSERT_TRUE(users);
  ASSERT_EQ(users->records.size(), 2u);
  EXPECT_EQ(users->partial, f.users.partial) << "the host's partial record stays as it was";
  EXPECT_EQ(users->record(2).last_date_on, "920526");
  EXPECT_EQ(users->record(2).minutes_today, 6);
}

TEST(RealCallHostFiles, PcboardDatSettingsAsTheDoorUsesThem) {
  const struct {
    const char* shape;
    std::size_t lines;  // written; the rest read as end-of-file lines
    bool ctrl_z;
    const char* colour_first;  // lines 111 and 110
    const char* colour_second;
    const char* default_colour;
  } shapes[] = {{"150 lines", 150, false, "1", "37", "\x1b[0;1;37m"},
                {"120 lines", 120, false, "0;1", "32;44", "\x1b[0;1;32;44m"},
                {"120 lines and Ctrl-Z", 120, true, "0", "36", "\x1b[0;36m"}};
  for (const auto& sh : shapes) {
    SCOPED_TRACE(sh.shape);
    board b;
    board_files f = caller_files();
    f.dat.lines_written(sh.lines).end_with_ctrl_z(sh.ctrl_z);
    // Comments after a flag, the event time and a number: the flags and the
    // time are still read, the number is not a number any more (0).
    f.dat.event_active(true).comment(dat_line::event_active, "the nightly event");
    // A leading blank and a comment right after the time: cut to seven
    // characters first, then stripped.
    f.dat.event_time(" 10:30# half past ten");
    f.dat.event_minutes_before(10).comment(dat_line::event_minutes_before, "margin");
    f.dat.networked(true).comment(dat_line::networked, "two nodes").node_text("7");
    f.dat.color_first(sh.colour_first).color_second(sh.colour_second);
    ASSERT_TRUE(f.write_to(b));
    auto r = start_door(b);
    ASSERT_TRUE(r->start());
    ASSERT_TRUE(to_menu(*r));
    const std::string console = r->output();
    // The default colour (line 111 "1" is "0;1"), written to the local
    // screen as soon as the file is read, before anything else.
    EXPECT_EQ(console.rfind(sh.default_colour, 0), 0u) << printable(console.substr(0, 40));
    // 10:30 less 10:05, and no margin.
    EXPECT_NE(console.find("Time limit reduced from (55) because an event is scheduled in 25 minutes."),
              std::string::npos)
        << printable(console);
    EXPECT_NE(console.find("<\x1b[0;1;35m25 "), std::string::npos);
    ASSERT_TRUE(leave_message(*r, "Settings", "Y"));
    const exit_status s = r->wait_exit();
    EXPECT_TRUE(s.exited && s.code == 0) << s;
    EXPECT_NE(r->output().find(std::string("Minutes Used: 6\r\n\r\n") + sh.default_colour),
              std::string::npos)
        << "the default colour after the minutes";
    // A networked board: the caller log's name and its logoff line carry
    // the node.
    EXPECT_FALSE(b.exists("CALLER"));
    const auto log = b.read_lines("CALLER7");
    ASSERT_TRUE(log);
    EXPECT_EQ(log->lines, logoff_lines(6, "05-26-92", "10:05", "JOHN DOE", "Automatically", "7"));
  }
}

TEST(RealCallHostFiles, AShortPcboardDatSendsNoEndOfFileMark) {
  // A networked board whose PCBOARD.DAT ends after line 90: the node text,
  // the board's name, the function-key texts, the default colour and the
  // event time are past its end. None of them brings the end-of-file mark
  // to the caller, the local screen or a file name; each is its empty
  // setting, and the default colour is the reset.
  board b;
  board_files f;  // a remote caller on COM1
  f.dat.lines_written(90).networked(true);
  ASSERT_TRUE(f.write_to(b));
  ASSERT_TRUE(b.write("QWELCOME", "[@BOARDNAME@][$NODE$][@EVENT@]\r\n"));
  caller_line line;
  auto r = start_door(b);
  r->line(line);
  ASSERT_TRUE(r->start());
  ASSERT_TRUE(line.wait_for("Press (Enter) to continue: "));
  line.type("\r");
  ASSERT_TRUE(line.wait_for("uit ? "));
  // Shift-F1 types its (empty) text for the caller; then the sysop types
  // E, and the caller leaves a message and logs off.
  r->press(keys::shift_f1);
  r->type("E\r");
  ASSERT_TRUE(dialogue(caller_of(line))
                  .run({{")\r\n ", answer("Short")}, {"(Enter=yes)? ", enter}, {"(Enter=no)? ", answer("Y")}}));
  const exit_status s = r->wait_exit();
  EXPECT_TRUE(s.exited && s.code == 0) << s;
  ASSERT_TRUE(line.received().wait_end(2000ms));

  const std::string received = line.text();
  EXPECT_EQ(received.find('\x1a'), std::string::npos) << printable(received);
  EXPECT_EQ(r->output().find('\x1a'), std::string::npos) << printable(r->output());
  EXPECT_NE(received.find("\x1b[0m[][][]\r\n"), std::string::npos) << printable(received);
  // Nothing typed by Shift-F1: the E follows the menu's question.
  EXPECT_NE(received.find("uit ? \x1b[0m\x1b[0mE\x1b[0m\r\n"), std::string::npos) << printable(received);
  EXPECT_EQ(received.find('\x18'), std::string::npos) << "a control key answered";
  // The caller log's name is the path of line 30 with nothing after it,
  // and the node in the logoff line is empty.
  const auto log = b.read_lines("CALLER");
  ASSERT_TRUE(log) << "no caller log named CALLER";
  ASSERT_EQ(log->lines.size(), 3u);
  std::string off = "05-26-92 (10:05) () JOHN DOE Off Automatically";
  off.resize(62, ' ');
  EXPECT_EQ(log->lines[1], off);
}

TEST(RealCallHostFiles, TheKeyboardTimeOutEndsASilentCall) {
  board b;
  board_files f = caller_files();
  f.dat.keyboard_timeout(1);
  ASSERT_TRUE(f.write_to(b));
  auto r = start_door(b, "", clock_at(1992, 5, 26, 10, 5, 0, 120));
  ASSERT_TRUE(r->start());
  ASSERT_TRUE(r->wait_for("Press (Enter) to continue: "));
  ASSERT_TRUE(r->wait_for("\x07")) << "the warning bells of the last 90 seconds";
  ASSERT_TRUE(r->wait_for("Keyboard Time Expired!\r\n"));
  const exit_status s = r->wait_exit();
  EXPECT_TRUE(s.exited && s.code == 0) << s;
  const auto log = b.read_lines("CALLER");
  ASSERT_TRUE(log);
  ASSERT_EQ(log->lines.size(), 4u);
  EXPECT_EQ(log->lines[0], "      Keyboard Time Expired!" + std::string(34, ' '));
  EXPECT_EQ(log->lines[1].rfind("      Minutes Used: ", 0), 0u);
  EXPECT_NE(log->lines[2].find("  JOHN DOE Off Abnormally"), std::string::npos) << log->lines[2];
  EXPECT_EQ(log->lines[3], std::string(62, '*'));
}

TEST(RealCallHostFiles, AFatalSignalEndsThroughTheRunTimeErrorPath) {
  // A caller on the line, so the fatal path has someone to tell.
  board b;
  board_files f = caller_files();
  f.sys.connect_text = "9600";
  ASSERT_TRUE(f.write_to(b));
  const host_snapshot before = snapshot(b);
  caller_line line;
  auto r = start_door(b, "", fatal_clock());
  r->line(line);
  ASSERT_TRUE(r->start());
  ASSERT_TRUE(line.wait_for("Press (Enter) to continue: "));
  ASSERT_TRUE(line.type("\r"));
  ASSERT_TRUE(line.wait_for("uit ? "));
  ASSERT_TRUE(r->send_signal(SIGSEGV));
  const exit_status s = r->wait_exit();
  EXPECT_TRUE(s.exited) << s;
  EXPECT_EQ(s.code, 99);
  const auto log = b.read_lines("$door.err");
  ASSERT_TRUE(log);
  ASSERT_EQ(log->lines.size(), 2u);
  EXPECT_TRUE(is_runtime_error_216(log->lines[1]))
      << log->lines[1];
  EXPECT_NE(log->lines[0].find(" (1) JOHN DOE in Quillet v1.20 3.44 of 05-22-92"), std::string::npos)
      << log->lines[0];
  const std::string message = log->lines[1].substr(1);
  EXPECT_NE(r->output().find(message), std::string::npos);
  EXPECT_TRUE(line.wait_for(message + "\r\n"));
  EXPECT_TRUE(line.wait_for("Fatal Error!  Returning to system...\r\n"));
  // The caller log has the message; nothing else was written back.
  const auto caller_log = b.read_lines("CALLER");
  ASSERT_TRUE(caller_log);
  ASSERT_EQ(caller_log->lines.size(), 1u);
  EXPECT_EQ(caller_log->lines[0].substr(0, 6 + message.size()), "      " + message);
  expect_untouched(b, before);
}

TEST(RealCallHostFiles, DebugModeCapturesTheOutput) {
  const struct {
    const char* vexdebug;
    const char* capfile;
    bool networked;
    const char* file;  // nothing when no capture is made
  } cases[] = {
      {"ON", "", false, "DEBUG.OUT"},
      {"ON", "", true, "DEBUG7.OUT"},
      {"ON", "C:\\LOGS\\CAPTURE.TXT", false, "LOGS/CAPTURE.TXT"},
      {"on", "", false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.vexdebug) + " " + c.capfile);
    board b;
    board_files f = caller_files();
    f.dat.networked(c.networked).node_text("7");
    ASSERT_TRUE(f.write_to(b));
    ASSERT_TRUE(b.make_dir("LOGS"));
    auto r = start_door(b);
    r->env("VEXDEBUG", c.vexdebug);
    if (*c.capfile) r->env("CAPFILE", c.capfile);
    ASSERT_TRUE(r->start());
    ASSERT_TRUE(to_menu(*r));
    r->type_line("Q");
    const exit_status s = r->wait_exit();
    EXPECT_TRUE(s.exited && s.code == 0) << s;
    if (!c.file) {
      EXPECT_FALSE(b.exists("DEBUG.OUT"));
      continue;
    }
    const auto capture = b.read(c.file);
    ASSERT_TRUE(capture) << "no " << c.file << " in " << ::testing::PrintToString(b.list());
    EXPECT_EQ(capture->rfind("05-26-92 10:05 (Local) JOHN DOE\r\n", 0), 0u) << printable(*capture);
    EXPECT_NE(capture->find("Welcome to Quillet 1.20, 05-26-92"), std::string::npos);
    EXPECT_NE(capture->find("Closing \x1b[0;1;31mQuillet"), std::string::npos) << printable(*capture);
  }
}

TEST(RealCallHostFiles, AWriteBackThatFailsEndsThroughTheFatalPath) {
  // The host's files are changed under the door during the call; the
  // write-back at the end then fails. The record goes first, PCBOARD.SYS
  // after it, so a failing record leaves PCBOARD.SYS as the host left it.
  const struct {
    const char* what;
    void (*change)(const board&);
    const char* message;
    bool users_written;
  } cases[] = {
      {"the USERS file emptied", [](const board& b) { b.write("USERS", ""); },
       "Error: ATTEMPTED WRITE BEYOND EOF, FN=C:\\USERS N=1 EOF=0", false},
      {"the USERS file a directory",
       [](const board& b) {
         b.remove("USERS");
         b.make_dir("USERS");
       },
       "Error: [9,998] Can't open: C:\\USERS", false},
      {"PCBOARD.SYS a directory",
       [](const board& b) {
         b.remove("PCBOARD.SYS");
         b.make_dir("PCBOARD.SYS");
       },
       "Error: [112] Can't open: C:\\PCBOARD.SYS", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    board b;
    board_files f = caller_files();
    ASSERT_TRUE(f.write_to(b));
    const std::string sys_before = *b.read("PCBOARD.SYS");
    auto r = start_door(b, "", fatal_clock());
    ASSERT_TRUE(r->start());
    ASSERT_TRUE(to_menu(*r));
    c.change(b);
    r->type_line("Q");
    const exit_status s = r->wait_exit();
    expect_fatal(b, *r, s, c.message, true, "Quillet v1.20");
    if (c.users_written) {
      const auto users = read_users_file(b);
      ASSERT_TRUE(users);
      EXPECT_EQ(users->record(2).bytes(), f.users.record(2).bytes());
    } else {
      EXPECT_EQ(b.read("PCBOARD.SYS"), sys_before);
    }
  }
}

TEST(RealCallHostFiles, TheCallerLogIsBestEffort) {
  // No caller log configured, or one the door cannot open: the lines are
  // lost, the call is not; with PCBOARD.SYS's printer flag on, the printer
  // still gets them. (Each line that cannot be opened costs the file
  // layer's diagnostic and pause; the clock runs fast to keep them short.)
  for (const char* path : {"", "C:\\NOWHERE\\CALLER"}) {
    SCOPED_TRACE(path);
    board b;
    board_files f = caller_files();
    f.dat.caller_log_path(path).printer_port(1);
    f.sys.printer_flag = true;
    ASSERT_TRUE(f.write_to(b));
    auto r = start_door(b, "", clock_at(1992, 5, 26, 10, 5, 0, 20));
    r->env("TARVIK_PRINTER", b.path("PRINTER"));
    ASSERT_TRUE(r->start());
    ASSERT_TRUE(to_menu(*r));
    ASSERT_TRUE(leave_message(*r, "Unlogged", "Y"));
    const exit_status s = r->wait_exit();
    EXPECT_TRUE(s.exited && s.code == 0) << s;
    const std::string console = r->output();
    const auto at = console.find("Minutes Used: ");
    ASSERT_NE(at, std::string::npos);
    const int used = std::atoi(console.c_str() + at + 14);
    EXPECT_EQ(read_pcboard_sys(b)->full_name_field, "");
    EXPECT_EQ(read_users_file(b)->record(2).minutes_today, used);
    EXPECT_FALSE(b.exists("NOWHERE"));
    EXPECT_FALSE(b.exists("CALLER"));

    // The printer gets each line as it was made, not filled out.
    char off[80];
    std::snprintf(off, sizeof off, "05-26-92 (10:%02d)  JOHN DOE Off Automatically", used - 1);
    EXPECT_EQ(b.read("PRINTER"), "      Minutes Used: " + std::to_string(used) + "\r\n" + off + "\r\n" +
                                     std::string(62, '*') + "\r\n");
  }
}

TEST(RealCallHostFiles, InDebugModeTheFileLayersDiagnosticsGoToTheCaptureFile) {
  // The caller log in a directory that does not exist: each logoff line
  // costs a diagnostic, written where the capture file is while it is open.
  board b;
  board_files f = caller_files();
  f.dat.caller_log_path("C:\\NOWHERE\\CALLER");
  ASSERT_TRUE(f.write_to(b));
  auto r = start_door(b, "", clock_at(1992, 5, 26, 10, 5, 0, 20));
  r->env("VEXDEBUG", "ON");
  ASSERT_TRUE(r->start());
  ASSERT_TRUE(to_menu(*r));
  ASSERT_TRUE(leave_message(*r, "Debugging", "Y"));
  const exit_status s = r->wait_exit();
  EXPECT_TRUE(s.exited && s.code == 0) << s;
  const std::string diagnostic = " DOS error [DIR NOT FOUND] on file [C:\\NOWHERE\\CALLER] during [CREAT]\r\n";
  const auto capture = b.read("DEBUG.OUT");
  ASSERT_TRUE(capture);
  EXPECT_EQ(count_of(*capture, diagnostic), 3u) << printable(*capture);
  EXPECT_EQ(r->output().find("DOS error"), std::string::npos) << printable(r->output());
}
