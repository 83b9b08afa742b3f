// The caller's time on a running clock (TARVIK_CLOCK, sped up): midnight,
// the host's event, the time limit, the disconnect warnings, and what a
// logoff does for the host (the event batch file, ENDPCB, PCB-G).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include "tests/e2e/real_call.h"
#include "tests/testhost/sample_board.h"

using namespace real_call;
using namespace std::chrono_literals;

namespace {

std::size_t count_of(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Does `step` again and again until `text` has arrived on `stream` after its
// match point (and moves the match point past it); a test failure when it
// has not within `limit`. For what the door does once its clock has passed
// a moment: the test cannot know exactly when that is.
bool keep_doing_until(stream_collector& stream, std::string_view text, const std::function<void()>& step,
                      std::chrono::milliseconds limit = 8000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (stream.unmatched().find(text) != std::string::npos) return stream.wait_for(text);
    step();
    std::this_thread::sleep_for(40ms);
  }
  ADD_FAILURE() << "\"" << printable(text) << "\" did not come on " << stream.what() << "; the tail:\n"
                << printable_tail(stream.text());
  return false;
}

board_files logged_on_at(int hour, int minute, uint16_t allowed) {
  board_files f = caller_files();
  f.sys.logon_minute = static_cast<uint16_t>(hour * 60 + minute);
  char hhmm[8];
  std::snprintf(hhmm, sizeof hhmm, "%02d:%02d", hour, minute);
  f.sys.logon_time = hhmm;
  f.sys.time_allowed = allowed;
  return f;
}

}  // namespace

TEST(RealCallTime, ACallThatBeganBeforeMidnight) {
  // Logged on at 23:58, now 00:03: six minutes used (23:58 to 00:03), four
  // of them on the new day, which starts the day's minutes afresh.
  board b;
  board_files f = logged_on_at(23, 58, 60);
  f.users.record(2).last_date_on = "920526";
  f.users.record(2).minutes_today = 50;
  ASSERT_TRUE(f.write_to(b));
  auto r = start_door(b, "", clock_at(1992, 5, 27, 0, 3, 0, 4));
  ASSERT_TRUE(r->start());
  ASSERT_TRUE(to_menu(*r));
  EXPECT_NE(r->output().find("<\x1b[0;1;35m55 "), std::string::npos);
  ASSERT_TRUE(leave_message(*r, "After midnight", "Y"));
  const exit_status s = r->wait_exit();
  EXPECT_TRUE(s.exited && s.code == 0) << s;
  const auto log = b.read_lines("CALLER");
  ASSERT_TRUE(log);
  EXPECT_EQ(log->lines, logoff_lines(6, "05-27-92", "00:03", "JOHN DOE", "Automatically"));
  const auto users = read_users_file(b);
  ASSERT_TRUE(users);
  const user_record& user = users->record(2);
  EXPECT_EQ(user.last_date_on, "920527");
  EXPECT_EQ(user.last_time_on, "23:58");
  EXPECT_EQ(user.minutes_today, 4);
}

TEST(RealCallTime, MidnightPassesWhileTheCallerIsOn) {
  // Logged on at 23:50 with an hour; the clock runs 20 times fast from
  // 23:59, so midnight comes three seconds into the call.
  board b;
  board_files f = logged_on_at(23, 50, 60);
  ASSERT_TRUE(f.write_to(b));
  auto r = start_door(b, "", clock_at(1992, 5, 26, 23, 59, 0, 20));
  ASSERT_TRUE(r->start());
  ASSERT_TRUE(to_menu(*r));
  ASSERT_NE(r->output().find("<\x1b[0;1;35m51 "), std::string::npos) << "nine minutes used before midnight";
  // The minutes left go on counting down through midnight, no jump.
  ASSERT_TRUE(keep_doing_until(r->out(), "<\x1b[0;1;35m50 ", [&] { r->enter(); }));
  ASSERT_TRUE(r->wait_for("uit ? "));
  ASSERT_TRUE(leave_message(*r, "Across midnight", "Y"));
  const exit_status s = r->wait_exit();
  EXPECT_TRUE(s.exited && s.code == 0) << s;

  // Logged off on the new day: the minutes of the whole call in the log,
  // only those since midnight in the day's minutes (ten were before it).
  const auto log = b.read_lines("CALLER");
  ASSERT_TRUE(log);
  ASSERT_EQ(log->lines.size(), 3u);
  const std::string& minutes_line = log->lines[0];
  ASSERT_EQ(minutes_line.rfind("      Minutes Used: ", 0), 0u) << minutes_line;
  const int used = std::atoi(minutes_line.c_str() + 20);
  EXPECT_GE(used, 11);
  EXPECT_EQ(log->lines[1].rfind("05-27-92 (00:0", 0), 0u) << log->lines[1];
  const auto users = read_users_file(b);
  ASSERT_TRUE(users);
  const user_record& user = users->record(2);
  EXPECT_EQ(user.last_date_on, "920527");
  EXPECT_EQ(user.minutes_today, used - 10);
}

TEST(RealCallTime, TheHostsEventShortensTheCallOnceWithAWarning) {
  const struct {
    const char* what;
    bool active;
    const char* event_time;
    long minutes_before;
    bool no_shorten;
    int warned_minutes;  // -1: no warning
    int left;            // in the menu and in PCBOARD.SYS at the end
  } cases[] = {
      // 10:30 less 5 minutes' margin is 20 minutes away, within the 55 left.
      {"an event within the time", true, "10:30", 5, false, 20, 20},
      {"an event after the time", true, "11:30", 5, false, -1, 55},
      // Before the logon: tomorrow's.
      {"an event earlier in the day", true, "09:00", 5, false, -1, 55},
      {"the event may not shorten", true, "10:30", 5, true, -1, 55},
      {"no event", false, "10:30", 5, false, -1, 55},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    board b;
    board_files f = caller_files();
    f.dat.event_active(c.active).event_time(c.event_time).event_minutes_before(c.minutes_before);
    f.dat.no_shorten(c.no_shorten);
    ASSERT_TRUE(f.write_to(b));
    auto r = start_door(b);
    ASSERT_TRUE(r->start());
    ASSERT_TRUE(to_menu(*r));
    EXPECT_NE(r->output().find("<\x1b[0;1;35m" + std::to_string(c.left) + " "), std::string::npos);
    ASSERT_TRUE(leave_message(*r, "Before the event", ""));
    ASSERT_TRUE(r->wait_for("uit ? "));
    r->type_line("Q");
    const exit_status s = r->wait_exit();
    EXPECT_TRUE(s.exited && s.code == 0) << s;
    const std::string warning = "Time limit reduced from (55) because an event is scheduled in ";
    if (c.warned_minutes < 0) {
      EXPECT_EQ(r->output().find("Time limit reduced"), std::string::npos);
    } else {
      EXPECT_EQ(count_of(r->output(), "Time limit reduced"), 1u) << "once";
      EXPECT_NE(r->output().find("\x1b[0;1;37m" + warning + std::to_string(c.warned_minutes) + " minutes.\r\n"),
                std::string::npos)
          << printable(r->output());
    }
    // The host gets the shortened time back: the adjustment and the minutes.
    const auto sys = read_pcboard_sys(b);
    ASSERT_TRUE(sys);
    EXPECT_EQ(sys->minutes_left_field, c.left);
    EXPECT_EQ(sys->event_adjust, c.left - 55);
  }
}

TEST(RealCallTime, TimeLimitExceededOnlyInTheModesThatEnforceIt) {
  // Six minutes allowed from 10:00; the clock runs 30 times fast from
  // 10:05:30, so the last minute goes in a second.
  for (const char* mode : {"-", "N"}) {
    SCOPED_TRACE(mode);
    board b;
    board_files f = logged_on_at(10, 0, 6);
    ASSERT_TRUE(f.write_to(b));
    auto r = start_door(b, mode, clock_at(1992, 5, 26, 10, 5, 30, 30));
    ASSERT_TRUE(r->start());
    ASSERT_TRUE(r->wait_for("Press (Enter) to continue: "));
    ASSERT_TRUE(r->wait_for("\x1b[0;1;37mTime Limit Exceeded!\r\n"));
    const exit_status s = r->wait_exit();
    EXPECT_TRUE(s.exited && s.code == 0) << s;
    // The door logged the caller off, not the caller.
    const auto log = b.read_lines("CALLER");
    ASSERT_TRUE(log);
    ASSERT_EQ(log->lines.size(), 4u);
    EXPECT_EQ(log->lines[0], "      Time Limit Exceeded!" + std::string(36, ' '));
    EXPECT_EQ(log->lines[1].rfind("      Minutes Used: 7 ", 0), 0u) << log->lines[1];
    EXPECT_NE(log->lines[2].find("  JOHN DOE Off Abnormally"), std::string::npos) << log->lines[2];
    EXPECT_EQ(read_pcboard_sys(b)->full_name_field, "");
  }

  // Run mode R: nothing is said at 0 minutes, and the menu ends by itself
  // after the next command; the caller goes back to the board as a caller.
  board b;
  board_files f = logged_on_at(10, 0, 6);
  ASSERT_TRUE(f.write_to(b));
  auto r = start_door(b, "R", clock_at(1992, 5, 26, 10, 5, 30, 30));
  ASSERT_TRUE(r->start());
  ASSERT_TRUE(to_menu(*r));
  ASSERT_TRUE(keep_doing_until(r->out(), "Closing ", [&] { r->enter(); }));
  const exit_status s = r->wait_exit();
  EXPECT_TRUE(s.exited && s.code == 0) << s;
  EXPECT_EQ(r->output().find("Time Limit Exceeded!"), std::string::npos);
  EXPECT_FALSE(b.exists("CALLER"));
  const auto sys = read_pcboard_sys(b);
  ASSERT_TRUE(sys);
  EXPECT_EQ(sys->full_name_field, "JOHN DOE");
  EXPECT_LE(sys->minutes_left_field, 0);
}

// The sample board's logoff screen (PCBOARD.DAT line 47) as its guest
// receives it: the default colour, then each line with its @X codes and
// macros.
const std::string sample_logoff_screen =
    "\x1b[0;37m"
    "\x1b[0;1;33m\r\n"
    "\x1b[0;1;33m   Thank you for calling THE QUILLET SAMPLE BOARD, GUEST.\r\n"
    "\x1b[0m   SYSOP hopes to see you again soon.\r\n"
    "\x1b[0m\r\n";

// The sample board with its guest on the line (120 minutes from 10:00),
// the door started at 11:59:30 on a clock 30 times fast: the time runs out
// a second into the call, while the welcome waits for Enter.
struct guest_out_of_time {
  board b;
  caller_line line;
  std::unique_ptr<door_runner> door;

  // In place of the sample's logoff screen when not empty.
  std::string logoff_screen;

  bool start(std::string_view com1 = "") {
    std::string error;
    if (!lay_out_sample_board(b.dir(), sample_board_source(), 10, 0, error, true)) {
      ADD_FAILURE() << error;
      return false;
    }
    if (!logoff_screen.empty() && !b.write("LOGOFF", logoff_screen)) return false;
    door = start_door(b, "", clock_at(1992, 5, 26, 11, 59, 30, 30));
    door->line(line);
    if (!com1.empty()) door->env("TARVIK_COM1", std::string(com1));
    return door->start();
  }
};

TEST(RealCallTime, TheLogoffScreenReachesACallerWhoseTimeRanOut) {
  guest_out_of_time call;
  ASSERT_TRUE(call.start());
  ASSERT_TRUE(call.line.wait_for("Time Limit Exceeded!\r\n"));
  // Between the reason and the minutes: the screen, whole.
  ASSERT_TRUE(call.line.wait_for(sample_logoff_screen + "\r\n\x1b[0;1;37mMinutes Used: "));
  const exit_status s = call.door->wait_exit();
  EXPECT_TRUE(s.exited && s.code == 0) << s;
  EXPECT_TRUE(call.line.received().wait_end(2000ms)) << "the carrier is dropped";
  EXPECT_NE(call.door->output().find("Thank you for calling"), std::string::npos) << "and on the local screen";
}

TEST(RealCallTime, ACallerWhoHangsUpBeforeOrDuringTheLogoffScreenEndsTheDoorAtOnce) {
  // Before: the caller hangs up at the welcome's pause, so the door logs
  // the caller off for the lost carrier; no screen is shown, not even on
  // the local screen. During: a logoff screen of 2,000 lines on a 2400-baud
  // line, over a minute of output; the caller hangs up once its first line
  // arrives.
  for (bool during : {false, true}) {
    SCOPED_TRACE(during ? "during the screen" : "before it");
    guest_out_of_time call;
    if (during) {
      call.logoff_screen = "FIRST LINE OF THE LOGOFF SCREEN\r\n";
      for (int i = 1; i < 2000; ++i) call.logoff_screen += "Line " + std::to_string(i) + " of the logoff screen\r\n";
      call.logoff_screen += "LAST LINE OF THE LOGOFF SCREEN\r\n";
      ASSERT_TRUE(call.start("fd:3,baud=2400"));
      ASSERT_TRUE(call.line.wait_for("FIRST LINE OF THE LOGOFF SCREEN"));
    } else {
      ASSERT_TRUE(call.start());
      ASSERT_TRUE(call.line.wait_for("Press (Enter) to continue: "));
    }
    const auto hung_up = std::chrono::steady_clock::now();
    call.line.hang_up();
    // The door's own waits at this clock take a few tens of milliseconds.
    const exit_status s = call.door->wait_exit(3000ms);
    EXPECT_TRUE(s.exited && s.code == 0) << s;
    EXPECT_LT(std::chrono::steady_clock::now() - hung_up, 3000ms);
    const std::string console = call.door->output();
    EXPECT_EQ(console.find(during ? "LAST LINE OF THE LOGOFF SCREEN" : "Thank you for calling"), std::string::npos);
    EXPECT_NE(console.find("Minutes Used: "), std::string::npos) << "the caller was logged off";
  }
}

TEST(RealCallTime, TheDisconnectWarningsCountDownOnTheCallersLine) {
  // A caller on the line with six minutes from 10:00, the clock 60 times
  // fast from 10:01:30: five minutes left at the menu, four half a second
  // later, three a second after that. The warning comes while the door
  // waits in a line of input, when a key arrives (a line feed does
  // nothing else).
  for (const char* mode : {"-", "N"}) {
    SCOPED_TRACE(mode);
    const bool warns = std::string(mode) == "-";
    board b;
    board_files f = logged_on_at(10, 0, 6);
    f.sys.connect_text = "9600";
    ASSERT_TRUE(f.write_to(b));
    caller_line line;
    auto r = start_door(b, mode, clock_at(1992, 5, 26, 10, 1, 30, 60));
    r->line(line);
    ASSERT_TRUE(r->start());
    ASSERT_TRUE(line.wait_for("Press (Enter) to continue: "));
    line.type("\r");
    ASSERT_TRUE(line.wait_for("uit ? "));
    const auto nudge = [&] { line.type("\n"); };
    if (warns) {
      ASSERT_TRUE(keep_doing_until(line.received(), "Warning: Automatic disconnect in (4) minutes! \r\n", nudge));
      ASSERT_TRUE(keep_doing_until(line.received(), "Warning: Automatic disconnect in (3) minutes! \r\n", nudge));
    } else {
      // Past 10:03 on the door's clock.
      const auto end = std::chrono::steady_clock::now() + 2000ms;
      while (std::chrono::steady_clock::now() < end) {
        nudge();
        std::this_thread::sleep_for(40ms);
      }
    }
    line.type("Q\r");
    const exit_status s = r->wait_exit();
    EXPECT_TRUE(s.exited && s.code == 0) << s;
    const std::string received = line.text();
    EXPECT_EQ(received.find("(5) minutes"), std::string::npos);
    EXPECT_EQ(count_of(received, "Warning: Automatic disconnect"), warns ? 2u : 0u) << printable(received);
    if (warns) {
      // Red, and a bell after the line; the menu's line is shown again.
      EXPECT_NE(received.find("\x1b[0;1;31mWarning: Automatic disconnect in (4) minutes! \r\n\x07"),
                std::string::npos)
          << printable(received);
    }
  }
}

TEST(RealCallTime, WhatALogoffLeavesForTheHost) {
  const struct {
    const char* what;
    char sysop_flag;
    bool auto_exit;
    bool pcb_g;
    bool event_ran;
    bool endpcb;
    char sysop_flag_after;
  } cases[] = {
      {"the event due", ' ', false, false, true, false, ' '},
      {"the sysop wants the board to exit", 'X', false, false, true, true, 'X'},
      {"the board exits after a logoff", ' ', true, false, true, false, 'X'},
      {"the host logs the caller off itself", 'X', false, true, false, false, 'X'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    board b;
    board_files f = caller_files();
    f.sys.sysop_flag = c.sysop_flag;
    f.dat.auto_exit(c.auto_exit);
    // Due at 10:05 (the time is not cut for it, so the call goes on).
    f.dat.event_active(true).event_time("10:05").event_minutes_before(5).no_shorten(true);
    ASSERT_TRUE(f.write_to(b));
    ASSERT_TRUE(b.write("EVENT.SYS", "REM the nightly event\r\n"));
    const std::string users_before = *b.read("USERS");
    auto r = start_door(b);
    if (c.pcb_g) r->env("PCB-G", "1");
    ASSERT_TRUE(r->start());
    ASSERT_TRUE(to_menu(*r));
    ASSERT_TRUE(leave_message(*r, "Event night", "Y"));
    const exit_status s = r->wait_exit();
    EXPECT_TRUE(s.exited && s.code == 0) << s;

    EXPECT_EQ(b.exists("EVENT.BAT"), c.event_ran);
    EXPECT_EQ(b.exists("EVENT.SYS"), !c.event_ran);
    if (c.event_ran) {
      EXPECT_EQ(b.read("EVENT.BAT"), "REM the nightly event\r\n");
    }
    EXPECT_EQ(b.exists("ENDPCB"), c.endpcb);
    if (c.endpcb) {
      EXPECT_EQ(b.read("ENDPCB"), "");
    }

    const auto sys = read_pcboard_sys(b);
    ASSERT_TRUE(sys);
    EXPECT_EQ(sys->sysop_flag, c.sysop_flag_after);
    EXPECT_EQ(sys->full_name_field, "") << "logged off either way";
    if (c.pcb_g) {
      EXPECT_FALSE(b.exists("CALLER"));
      EXPECT_EQ(b.read("USERS"), users_before) << "the host updates the record itself";
      continue;
    }
    const auto log = b.read_lines("CALLER");
    ASSERT_TRUE(log);
    std::vector<std::string> want = logoff_lines(6, "05-26-92", "10:05", "JOHN DOE", "Automatically");
    std::string ran = "      Scheduled Event ran at 10:05";
    ran.resize(62, ' ');
    want.push_back(ran);
    want.push_back(std::string(62, '*'));
    EXPECT_EQ(log->lines, want);
  }
}

TEST(RealCallTime, ASystemDirectoryOfItsOwn) {
  // The host's files in C:\PCB rather than the root the door starts in:
  // everything the host exchanges is found and left there; the error log
  // stays in the door's current directory.
  const struct {
    const char* system_dir;
    bool valid;
  } cases[] = {{"C:\\PCB", true}, {"C:\\PCB\\", true}, {"C:\\PCB", false}};
  for (const auto& [system_dir, valid] : cases) {
    SCOPED_TRACE(std::string(system_dir) + (valid ? ", a logoff" : ", no caller"));
    board b;
    board_files f = caller_files();
    f.sys.sysop_flag = 'X';
    if (!valid) f.sys.full_name_field = "";
    f.dat.event_active(true).event_time("10:05").event_minutes_before(5).no_shorten(true);
    ASSERT_TRUE(b.write("QUILLET.CFG", f.config.bytes()));
    ASSERT_TRUE(b.write("PCB/PCBOARD.DAT", f.dat.bytes()));
    ASSERT_TRUE(b.write("PCB/PCBOARD.SYS", f.sys.bytes()));
    ASSERT_TRUE(b.write("USERS", f.users.bytes()));
    ASSERT_TRUE(b.write("PCB/EVENT.SYS", "REM event\r\n"));
    ASSERT_TRUE(b.write("PCB/$DOOR.BAT", "REM door\r\n"));
    auto r = std::make_unique<door_runner>(b);
    r->args({"QUILLET.CFG", system_dir}).clock(valid ? default_clock() : clock_at(1992, 5, 26, 10, 5, 0, 100));
    ASSERT_TRUE(r->start());
    if (!valid) {
      const exit_status s = r->wait_exit();
      EXPECT_EQ(s.code, 99) << s;
      EXPECT_TRUE(b.exists("$door.err"));
      EXPECT_FALSE(b.exists("PCB/$DOOR.BAT"));
      EXPECT_TRUE(b.exists("PCB/EVENT.SYS"));
      continue;
    }
    ASSERT_TRUE(to_menu(*r));
    ASSERT_TRUE(leave_message(*r, "In a directory", "Y"));
    const exit_status s = r->wait_exit();
    EXPECT_TRUE(s.exited && s.code == 0) << s;
    EXPECT_EQ(b.list(), (std::vector<std::string>{"CALLER", "LASTCALL.ANS", "LASTCALL.TXT", "LASTSYS.TXT",
                                                  "PCB/", "QUILLET.CFG", "USERS"}));
    EXPECT_EQ(b.list("PCB"), (std::vector<std::string>{"$DOOR.BAT", "ENDPCB", "EVENT.BAT", "PCBOARD.DAT",
                                                       "PCBOARD.SYS"}));
    const auto sys = read_pcboard_sys(b, "PCB/PCBOARD.SYS");
    ASSERT_TRUE(sys);
    EXPECT_EQ(sys->full_name_field, "");
    EXPECT_EQ(sys->sysop_flag, 'X');
  }
}
