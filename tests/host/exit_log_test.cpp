// The caller log's fixed lines, the logoff of a caller with the user
// record's dates and minutes, the event switch, ENDPCB, and the way out.
#include "host/exit_log.h"
#include "host/pcboard_sys.h"

#include "call_fixture.h"

namespace {

using namespace support;

// The line that closes a logoff. It has the full width of a log line, so it is compared without
// padded().
const std::string stars(62, '*');

// Sets up a caller who logged on at minute 600 (10:00), with the clock now at 10:30. The tests
// then call the log and logoff routines and read back the CALLERS file, the user record and the
// recorded display events.
class exit_log_test : public call_test::call_fixture {
 protected:
  void SetUp() override {
    call_fixture::SetUp();
    logged_on(600, 60);
    at(10, 30);
    user_on("920526", 20);
    savestr(board.dat.logoff_display, "C:\\PCB\\LOGOFF");
    board.pcb.set_text(sys::baud_text, "19200");
    board.pcb.set_text(sys::connect_text, "2400 ");
  }
  // Sets the two fields that the logoff weighs together: minutes stored under today's date are
  // added to, and those under an earlier date are dropped.
  void user_on(std::string_view yymmdd, uint16_t minutes_today) {
    board.user.set_text(usr::last_date_on, yymmdd);
    board.user.set_word(usr::minutes_used_today, minutes_today);
  }
};

TEST_F(exit_log_test, every_line_is_62_characters_and_crlf) {
  // The exact width and three characters over it: the longer text must lose "cut" and nothing
  // else.
  std::string exact(62, 'e');
  std::string longer = std::string(62, 'L') + "cut";
  for (std::string_view t : {std::string_view(""), std::string_view("short"), std::string_view(exact),
                             std::string_view(longer), std::string_view("at @SYSTIME@ sharp")})
    host::log_entry(t);
  EXPECT_EQ(caller_log(), (std::vector<std::string>{padded(""), padded("short"), exact, std::string(62, 'L'),
                                                    padded("at 10:30 sharp")}));
}

// A Ctrl-Z in a caller's name would be where the next node's append starts:
// it would write over the rest of this line and leave the log out of step.
TEST_F(exit_log_test, no_end_of_file_mark_or_line_end_reaches_the_log) {
  // The literal is split after \x1a because the D of DOE is a hex digit and would be read as part
  // of the escape.
  run.caller_full_name = "JOHN\x1a" "DOE\r\nX";
  host::log_entry("      $NAME$ was here");
  host::log_entry("the next node");
  const std::string bytes = board_dir.read("CALLERS");
  // The raw bytes are compared, since an unwanted mark or line end could upset a reader that
  // splits the file into lines. The three replaced characters leave one blank after JOHN and two
  // before X.
  EXPECT_EQ(bytes, padded("      JOHN DOE  X was here") + "\r\n" + padded("the next node") + "\r\n");
}

TEST_F(exit_log_test, a_line_the_log_cannot_take_whole_is_not_there_at_all) {
  board_dir.write("CALLERS", padded("an earlier caller") + "\r\n");
  // The first write to the log reports no error but takes just 30 bytes, as when space runs out.
  // Those 30 bytes must be gone again, or the next line would start in the middle of a 64-byte
  // line.
  files->inject({platform::file_call::write, "CALLERS", 1, 1, platform::dos_ok, 30});
  host::log_entry("cut at the page end");
  host::log_entry("the next line");
  EXPECT_EQ(caller_log(), (std::vector<std::string>{padded("an earlier caller"), padded("the next line")}));
}

// Tries an empty path, a path in a missing directory and then a good one. The last step shows that
// the failures before it do not stop later logging.
TEST_F(exit_log_test, no_log_or_one_that_cannot_be_opened_costs_only_the_line) {
  savestr(board.dat.caller_log_path, "");
  host::log_entry("not logged");
  EXPECT_FALSE(board_dir.exists("CALLERS"));

  savestr(board.dat.caller_log_path, "C:\\MISSING\\CALLERS");
  host::log_event("not logged either", false);
  EXPECT_FALSE(board_dir.exists("MISSING"));

  savestr(board.dat.caller_log_path, "C:\\CALLERS");
  host::log_event("logged", false);
  // log_event puts six blanks before the text, while log_entry writes it from the first column.
  EXPECT_EQ(caller_log(), std::vector<std::string>{padded("      logged")});
}

TEST_F(exit_log_test, lines_are_appended_to_what_the_log_holds) {
  board_dir.write("CALLERS", padded("an earlier caller") + "\r\n");
  host::log_event("Carrier Lost ...", true);
  EXPECT_EQ(caller_log(), (std::vector<std::string>{padded("an earlier caller"), padded("      Carrier Lost ...")}));
}

TEST_F(exit_log_test, logoff_lines) {
  // The mode letter picks the wording, G for Automatically and - for Abnormally. On a network the
  // node stands in brackets before the name, and minutes from a thousand up get a comma.
  struct { char mode; bool networked; int16_t minutes; const char* minutes_text; const char* off_line; } cases[] = {
      {'G', false, 6, "6", "05-26-92 (10:30)  JOHN DOE Off Automatically"},
      {'-', false, 6, "6", "05-26-92 (10:30)  JOHN DOE Off Abnormally"},
      {'G', true, 1234, "1,234", "05-26-92 (10:30) (3) JOHN DOE Off Automatically"},
  };
  for (auto c : cases) {
    fresh_call();
    // The log is a file on disk, so it is removed to let each case be compared with its own three
    // lines.
    std::remove((board_dir / "CALLERS").c_str());
    run.run_mode = support::run_mode_of_letter(c.mode);
    board.dat.networked = c.networked;
    savestr(board.dat.node_text, "3");
    host::log_off_lines(c.minutes);
    EXPECT_EQ(caller_log(), (std::vector<std::string>{padded(std::string("      Minutes Used: ") + c.minutes_text),
                                                      padded(c.off_line), stars}))
        << c.mode << c.networked;
  }
}

// From 23:58 to 0:03 is five minutes and counts as 6, as both end minutes are included. The record
// keeps the logon time but moves to the new date, and the 50 minutes of the old day are dropped.
TEST_F(exit_log_test, a_call_across_midnight) {
  logged_on(1438, 60);  // 23:58
  clock.set(1992, 5, 27, 0, 3);
  user_on("920526", 50);
  run.run_mode = support::run_mode::goodbye;
  host::log_caller_off();
  EXPECT_EQ(board.user.text(usr::last_date_on), "920527");
  EXPECT_EQ(board.user.text(usr::last_time_on), "23:58");
  EXPECT_EQ(board.user.word(usr::minutes_used_today), 4);  // the new day's part only
  EXPECT_EQ(caller_log().at(0), padded("      Minutes Used: 6"));
}

TEST_F(exit_log_test, a_call_on_the_same_day_adds_its_minutes_less_the_credit) {
  board.pcb.set_word(sys::credit_minutes, 3);
  run.run_mode = support::run_mode::goodbye;
  host::log_caller_off();
  EXPECT_EQ(board.user.text(usr::last_date_on), "920526");
  // From 10:00 to 10:30 counts as 31, so the record goes from 20 to 48. The credit lowers only the
  // record: the log line still shows the full 31.
  EXPECT_EQ(board.user.word(usr::minutes_used_today), 20 + 31 - 3);
  EXPECT_EQ(caller_log().at(0), padded("      Minutes Used: 31"));
  EXPECT_EQ(run.logoff_state, support::logoff_state::logged_off);
}

TEST_F(exit_log_test, goodbye_or_the_logoff_screen) {
  // Mode G says goodbye without a command, and mode - needs Q or QUIT. A G typed in mode R does
  // not count, so the logoff screen is shown there.
  struct { char mode; const char* command; bool goodbye; } cases[] = {
      {'G', "", true}, {'-', "Q", true}, {'-', "QUIT", true}, {'-', "", false}, {'R', "G", false}};
  for (auto c : cases) {
    fresh_call();
    // The setup is repeated because a goodbye overwrites the connect text with the baud text,
    // which is how the two ways out are told apart below.
    logged_on(600, 60);
    savestr(board.dat.logoff_display, "C:\\PCB\\LOGOFF");
    board.pcb.set_text(sys::baud_text, "19200");
    board.pcb.set_text(sys::connect_text, "2400 ");
    run.run_mode = support::run_mode_of_letter(c.mode);
    term::set_command_line(c.command);
    host::log_caller_off();
    if (c.goodbye) {
      EXPECT_EQ(board.pcb.text(sys::connect_text), "19200") << c.mode << c.command;
      EXPECT_TRUE(call_test::macros.events.empty()) << c.mode << c.command;
    } else {
      EXPECT_EQ(board.pcb.text(sys::connect_text), "2400 ") << c.mode << c.command;
      EXPECT_EQ(call_test::macros.events, std::vector<std::string>{"display C:\\PCB\\LOGOFF"});
      EXPECT_EQ(call_test::macros.line_count_at_display, -10000);  // no More prompt in it
    }
  }
}

TEST_F(exit_log_test, pcb_g_leaves_the_logoff_to_the_host) {
  env.variables["PCB-G"] = "1";
  user_rec saved = board.user;
  host::log_caller_off();
  // The whole 400-byte record is compared, so a change to any field, not just the dates and
  // minutes, fails the test.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(board.user.bytes), 400),
            std::string(reinterpret_cast<const char*>(saved.bytes), 400));
  EXPECT_FALSE(board_dir.exists("CALLERS"));
  EXPECT_EQ(run.logoff_state, support::logoff_state::not_logged_off);
  EXPECT_TRUE(call_test::macros.events.empty());
}

TEST_F(exit_log_test, event_due_moves_event_sys_to_event_bat) {
  board.dat.event_active = true;
  // The same minute as the clock: an event counts as due when its time is reached, not just when
  // it has passed.
  board.dat.event_time = "10:30";
  board_dir.write("PCB/EVENT.SYS", "CALL NIGHTLY\r\n");
  run.run_mode = support::run_mode::goodbye;
  host::log_caller_off();
  EXPECT_TRUE(host::event_ran());
  EXPECT_FALSE(board_dir.exists("PCB/EVENT.SYS"));
  EXPECT_EQ(board_dir.read("PCB/EVENT.BAT"), "CALL NIGHTLY\r\n");
  auto log = caller_log();
  // Three logoff lines, then the event line and a second row of stars.
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[3], padded("      Scheduled Event ran at 10:30"));
  EXPECT_EQ(log[4], stars);
}

TEST_F(exit_log_test, event_not_due_stays) {
  board.dat.event_active = true;
  // Ten minutes after the clock, so EVENT.SYS must keep its name and the log holds the three
  // logoff lines alone.
  board.dat.event_time = "10:40";
  board.dat.no_event_shorten = true;
  board_dir.write("PCB/EVENT.SYS", "CALL NIGHTLY\r\n");
  host::log_caller_off();
  EXPECT_FALSE(host::event_ran());
  EXPECT_TRUE(board_dir.exists("PCB/EVENT.SYS"));
  EXPECT_FALSE(board_dir.exists("PCB/EVENT.BAT"));
  EXPECT_EQ(caller_log().size(), 3u);
}

TEST_F(exit_log_test, endpcb_and_the_exit_after_the_call) {
  // Flag X creates ENDPCB. With auto_exit a blank flag becomes X but no ENDPCB is made in that
  // same call, and a flag of N is left as it is.
  struct { char flag; bool auto_exit; bool endpcb; char flag_after; } cases[] = {
      {'X', false, true, 'X'}, {' ', true, false, 'X'}, {'N', true, false, 'N'}, {' ', false, false, ' '}};
  for (auto c : cases) {
    fresh_call();
    // ENDPCB from the first case would still be on disk and make the second one fail.
    std::remove((board_dir / "PCB/ENDPCB").c_str());
    logged_on(600, 60);
    board.pcb.set_ch(sys::sysop_flag, c.flag);
    board.dat.auto_exit = c.auto_exit;
    host::log_caller_off();
    EXPECT_EQ(board_dir.exists("PCB/ENDPCB"), c.endpcb) << c.flag << c.auto_exit;
    // ENDPCB works by its presence and holds no bytes.
    if (c.endpcb) {
      EXPECT_EQ(board_dir.read("PCB/ENDPCB"), "");
    }
    EXPECT_EQ(board.pcb.ch(sys::sysop_flag), c.flag_after) << c.flag << c.auto_exit;
  }
}

// close_door ends the process: each case runs in a child, and what it left
// behind is read here.
class close_door_test : public exit_log_test {
 protected:
  void SetUp() override {
    exit_log_test::SetUp();
    // Starts from the hooks already installed and replaces one, so the others stay in force.
    host::host_hooks hooks = host::hooks();
    // A variable set in the child would be lost with it, so the hook leaves a file that the parent
    // can look for.
    hooks.close_status_line = [] { std::fclose(std::fopen("STATUS-CLOSED", "w")); };
    host::install_hooks(hooks);
    // The caller's record and PCBOARD.SYS are written back at the end.
    board_dir.write("PCB/USERS", std::string(2 * 400, '\0'));
    support::savestr(board.dat.users_path, "C:\\PCB\\USERS");
    board.pcb.set_word(sys::user_number, 2);
    host::set_system_paths("C:\\PCB");
  }
};

TEST_F(close_door_test, a_logoff_logs_the_caller_off_and_ends_with_0) {
  run.local_caller = false;
  run.logoff_requested = true;
  run.run_mode = support::run_mode::goodbye;
  EXPECT_EXIT(host::close_door(), testing::ExitedWithCode(0), "");
  auto log = caller_log();
  // The full set of logoff lines shows that close_door went through the caller's logoff before it
  // ended.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1], padded("05-26-92 (10:30)  JOHN DOE Off Automatically"));
  EXPECT_FALSE(board_dir.exists("STATUS-CLOSED"));
}

TEST_F(close_door_test, without_a_logoff_nothing_is_logged) {
  run.local_caller = false;
  EXPECT_EXIT(host::close_door(), testing::ExitedWithCode(0), "");
  EXPECT_TRUE(caller_log().empty());
  EXPECT_TRUE(board_dir.exists("PCB/PCBOARD.SYS"));
}

// The local run takes precedence over the logoff request: nothing is logged and PCBOARD.SYS is not
// written.
TEST_F(close_door_test, a_local_run_clears_the_status_rows_and_never_logs_off) {
  run.local_run = true;
  run.logoff_requested = true;
  EXPECT_EXIT(host::close_door(), testing::ExitedWithCode(0), "");
  EXPECT_TRUE(caller_log().empty());
  EXPECT_TRUE(board_dir.exists("STATUS-CLOSED"));
  EXPECT_FALSE(board_dir.exists("PCB/PCBOARD.SYS"));
}

}  // namespace
