// Start-up: the defaults and the command line, the usage text, a local
// call, the choice of the serial driver, a real call from the host's files,
// and the run-time failure path.
#include "host/startup.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/pcboard_sys.h"
#include "host/user_record.h"
#include "host_fixture.h"
#include "support/hooks.h"

namespace {

using host_test::caller;
namespace sys = support::sys;

// Drives the door's start-up from command words and environment to an open call or an exit with
// code 99. Tests set variables and files first, then call start(), which only initialises the
// modules; those that need a call follow it with host::open_door(). Two derived fixtures lay out
// host files, one for a local call and one for a remote caller. Paths that end the program run
// inside EXPECT_EXIT, so in a child process, and the parent then reads the files the child left on
// the test drive.
class startup_test : public host_test::host_fixture {
 protected:
  // The failure handler belongs to the whole process, so a handler installed by one test would
  // still be in place for the next unless it is put back.
  platform::failure_handler saved_handler = nullptr;

  void SetUp() override {
    host_fixture::SetUp();
    saved_handler = platform::current_failure_handler();
    // The program name in usage and log texts comes from this path without its directory and
    // extension: quillet.
    env.program = "/usr/local/bin/quillet.exe";
  }
  void TearDown() override {
    platform::set_failure_handler(saved_handler);
    host_fixture::TearDown();
  }

  // The words leave out the program's own name. Variables such as COMSPEC and VEXDEBUG must be set
  // before this call, because initialisation reads them.
  void start(std::vector<std::string> words) {
    env.command_words = std::move(words);
    host::initialise_modules();
  }
  // The first line expected in the error log. It reads program_name when called, so a test that
  // skips start() has to set that name first. The @ tokens are expected unexpanded.
  std::string header() const {
    // Before PCBOARD.DAT: no node text, the node empty.
    return "@SYSDATE@ @SYSTIME@ () @USER@ in " + support::run.program_name.str() + " 3.44 of 05-22-92";
  }
};

TEST_F(startup_test, HostDefaultsBeforeAnyFileIsRead) {
  env.variables["COMSPEC"] = "/bin/sh";
  env.variables["RETRY_COUNT"] = "3";
  env.variables["VEXDEBUG"] = "ON";
  // This line and the next three leave stale values behind, so the expectations below show that
  // initialisation resets them rather than finding them already clear.
  support::board.user.bytes[10] = 1;
  term::set_command_line("old");
  support::run.logoff_state = support::logoff_state::logged_off;
  term::line_count().set_abort_pending();
  start({"CFG", "C:\\PCB"});

  // The image is blank-filled except for three fields: -1 at offset 0, 19200 at 13 to 17 and Local
  // at 18 to 22. The last two touch, with no separator between them.
  std::string image(reinterpret_cast<const char*>(support::board.pcb.bytes), 144);
  std::string expected(144, ' ');
  expected.replace(0, 2, "-1");
  expected.replace(13, 5, "19200");
  expected.replace(18, 5, "Local");
  EXPECT_EQ(image, expected);
  // The user record is cleared to zero bytes, not to blanks like the image above.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(support::board.user.bytes), 400), std::string(400, '\0'));
  EXPECT_EQ(support::run.kit_version, "3.44 of 05-22-92");
  EXPECT_EQ(term::command_line(), "");
  EXPECT_EQ(support::run.logoff_state, support::logoff_state::not_logged_off);
  EXPECT_EQ(term::line_count(), 0);
  EXPECT_TRUE(support::board.dat.caller_log_path.view().empty());
  EXPECT_EQ(support::run.comspec, "/bin/sh");
  EXPECT_FALSE(support::run.capture_on);
  // The debug switch and the retry count come before the host defaults,
  // which leave them alone.
  EXPECT_TRUE(support::run.debug_on);
  EXPECT_EQ(support::file_layer().retry_count, 3);
  // Seconds since midnight: 11:59:55 gives 43195.
  EXPECT_EQ(host::times().reference_seconds, 11 * 3600 + 59 * 60 + 55);
}

// The paths are held whole; start-up cuts them at 50, as the host's own
// programs do.
// A DOS door cut these at 50 characters; on this host they are paths of
// any length, kept whole to the file layer.
TEST_F(startup_test, PathsFromOutsideAreKeptWhole) {
  std::string long_path = "C:\\" + std::string(200, 'Q') + "\\QUILLET.CFG";
  std::string long_dir = "C:\\" + std::string(200, 'P');
  env.variables["COMSPEC"] = "/usr/bin/" + std::string(200, 's');
  start({long_path, long_dir});
  EXPECT_EQ(support::run.config_file, long_path);
  EXPECT_EQ(support::run.system_dir, long_dir);
  // The directory has no trailing backslash, so one is added before the file name: 3 + 200 + 12
  // makes 215 characters.
  EXPECT_EQ(host::system_file_paths().pcboard_sys, "C:\\" + std::string(200, 'P') + "\\PCBOARD.SYS");
  EXPECT_EQ(support::run.comspec, "/usr/bin/" + std::string(200, 's'));
}

TEST_F(startup_test, CommandLineWords) {
  struct words_case {
    std::vector<std::string> words;
    const char* system_dir;
    support::run_mode run_mode;
    bool no_pauses;
    const char* pcboard_sys;
  };
  using mode = support::run_mode;
  const words_case cases[] = {
      // a root directory loses its backslash
      {{"CFG", "C:\\"}, "C:", mode::standard, false, "C:\\PCBOARD.SYS"},
      {{"CFG", "C:\\PCB\\"}, "C:\\PCB\\", mode::standard, false, "C:\\PCB\\PCBOARD.SYS"},
      {{"CFG", "pcb"}, "pc", mode::standard, false, "PC\\PCBOARD.SYS"},  // any three characters lose the last
      {{"CFG", "C:\\PCB", "LOCAL"}, "C:\\PCB", mode::other, false, "C:\\PCB\\PCBOARD.SYS"},
      {{"CFG", "C:\\PCB", "XG"}, "C:\\PCB", mode::other, true, "C:\\PCB\\PCBOARD.SYS"},
      {{"CFG", "C:\\PCB", "G"}, "C:\\PCB", mode::goodbye, false, "C:\\PCB\\PCBOARD.SYS"},
      {{"CFG", "C:\\PCB", "NGX"}, "C:\\PCB", mode::no_warning, false, "C:\\PCB\\PCBOARD.SYS"},
      {{"CFG", "C:\\PCB", ""}, "C:\\PCB", mode::standard, false, "C:\\PCB\\PCBOARD.SYS"},
      {{"CFG", "C:\\PCB", "X", "LOCAL"}, "C:\\PCB", mode::other, false, "C:\\PCB\\PCBOARD.SYS"},
  };
  for (const words_case& c : cases) {
    // Each row starts from default run state, so the no_pauses flag set by the XG row cannot carry
    // over into the rows after it.
    support::run = support::run_state{};
    start(c.words);
    EXPECT_EQ(support::run.config_file, "CFG");
    EXPECT_EQ(support::run.system_dir, c.system_dir);
    EXPECT_EQ(support::run.run_mode, c.run_mode) << c.system_dir;
    EXPECT_EQ(support::run.no_pauses, c.no_pauses) << c.words.back();
    EXPECT_EQ(host::system_file_paths().pcboard_sys, c.pcboard_sys);
  }
  // The paths still belong to the last row, whose directory is C:\PCB.
  EXPECT_EQ(host::system_file_paths().door_bat, "C:\\PCB\\$DOOR.BAT");
}

TEST_F(startup_test, DebugOnlyWithVexdebugExactlyOn) {
  for (const auto& [value, on] : {std::pair{"ON", true}, std::pair{"on", false}, std::pair{"ON ", false},
                                  std::pair{"", false}}) {
    env.variables["VEXDEBUG"] = value;
    // Diagnostics are pointed at the capture file first, so the null check shows that the call
    // detaches them, even when the value is ON.
    support::send_diagnostics_to(&support::run.capture_file);
    host::init_debug_switch();
    EXPECT_EQ(support::run.debug_on, on) << value;
    EXPECT_EQ(support::file_layer().diag_out, nullptr);
  }
}

TEST_F(startup_test, FewerThanTwoWordsShowTheUsageAndEndTheDoor) {
  // Both counts that fall short are tried: no words at all, and a configuration file without a
  // directory.
  for (std::vector<std::string> words : {std::vector<std::string>{}, std::vector<std::string>{"CFG"}}) {
    start(words);
    // EXPECT_EXIT matches only what the child writes to stderr, which is why the console is
    // redirected inside the statement. The pattern is a regular expression, hence the escaped
    // brackets, dot and backslashes.
    EXPECT_EXIT(
        {
          console.to_stderr = true;
          host::open_door();
        },
        ::testing::ExitedWithCode(99),
        "^\r\nUsage:   quillet CONFIG_FILE SYSTEM_DIR \\[LOCAL\\]\r\n"
        "Example: tarvik tarvik\\.cnf c:\\\\pcb2 LOCAL\r\n\a\a\r\n");
    EXPECT_EQ(error_log(), "@SYSDATE@ @SYSTIME@ () @USER@ in quillet 3.44 of 05-22-92\r\n"
                           " Error:  Invalid command parameters\r\n");
    // The log is compared whole, so the first pass's text must be gone before the second.
    std::filesystem::remove(drive / "$door.err");
  }
}

// Writes only PCBOARD.DAT and a USERS file of three records. With no PCBOARD.SYS or configuration
// file on the drive, a start that needs either one fails.
class local_call_test : public startup_test {
 protected:
  void SetUp() override {
    startup_test::SetUp();
    host_test::pcboard_dat_file dat;
    dat.set(5, "-1");
    drive.write("PCB/PCBOARD.DAT", dat.bytes());
    drive.write("PCB/USERS", host_test::users_bytes(3));
  }
};

// LOCAL counts here as the fourth word too. The mode stays other, from X, until open_door changes
// it to local.
TEST_F(local_call_test, ALocalCallFillsTheImageAndReadsRecordOne) {
  start({"CFG", "C:\\PCB", "X", "LOCAL"});
  EXPECT_EQ(support::run.run_mode, support::run_mode::other);
  host::open_door();

  EXPECT_TRUE(support::run.local_run);
  EXPECT_EQ(support::run.run_mode, support::run_mode::local);
  EXPECT_EQ(support::run.program_name, "quillet");
  EXPECT_EQ(support::run.caller_speed, "Local");
  EXPECT_EQ(support::run.caller_full_name, "SYSOP");
  EXPECT_EQ(support::run.caller_first_name, "SYSOP");
  EXPECT_EQ(support::run.home_dir, "C:\\");
  const auto& pcb = support::board.pcb;
  EXPECT_EQ(pcb.text(sys::logon_time), "11:59");
  EXPECT_EQ(pcb.text(sys::caller_alarm_flag), "-1");
  EXPECT_EQ(pcb.word(sys::user_number), 1);
  EXPECT_EQ(pcb.text(sys::full_name_field), "SYSOP                    ");
  // Minutes since midnight: 11 * 60 + 59 = 719, the same moment as the logon time text above.
  EXPECT_EQ(pcb.word(sys::logon_minute), 719);
  EXPECT_EQ(pcb.word(sys::time_allowed), 120);
  EXPECT_EQ(pcb.word(sys::event_adjust), 0);
  EXPECT_EQ(pcb.word(sys::credit_minutes), 0);
  EXPECT_EQ(pcb.word(sys::added_minutes), 0);
  EXPECT_EQ(pcb.byte(sys::conference_byte), 0);
  // Graphics from PCBOARD.DAT's line 5.
  EXPECT_TRUE(support::run.graphics_on);
  EXPECT_EQ(pcb.ch(sys::graphics_mode), 'Y');
  support::user_rec first = host_test::user_record(1);
  EXPECT_EQ(std::memcmp(support::board.user.bytes, first.bytes, 400), 0);
  // Neither PCBOARD.SYS nor the configuration file is looked at.
  EXPECT_EQ(faults->calls(platform::file_call::open, "PCBOARD.SYS"), 0);
  EXPECT_EQ(faults->calls(platform::file_call::open, "CFG"), 0);
  EXPECT_TRUE(support::run.use_bios_driver);

  // Record 1 is what goes back.
  support::board.user.set_text(support::usr::last_time_on, "12:00");
  host::save_user();
  std::string users = bytes_of("PCB/USERS");
  // Record 1 starts at offset 0, so its last time on lies at 93 to 97 of the file.
  EXPECT_EQ(users.substr(93, 5), "12:00");
  // Three records of 400 bytes: the save overwrites record 1 in place and appends nothing.
  EXPECT_EQ(users.size(), 1200u);
  EXPECT_FALSE(drive.exists("PCB/PCBOARD.SYS"));
}

// The match is case-sensitive, so the door goes on to PCBOARD.SYS, which this fixture does not
// write, and ends with code 99.
TEST_F(local_call_test, LocalInLowerCaseIsARealCall) {
  start({"CFG", "C:\\PCB", "local"});
  EXPECT_EXIT(host::open_door(), ::testing::ExitedWithCode(99), "");
  EXPECT_NE(error_log().find(" Error: [9990] Can't open: C:\\PCB\\PCBOARD.SYS\r\n"), std::string::npos);
}

class comm_driver_test : public startup_test {};

TEST_F(comm_driver_test, TheFirstConfigurationLineChoosesTheDriverForARemoteCaller) {
  struct driver_case {
    const char* first_line;
    bool local_caller;
    bool bios;
  };
  const driver_case cases[] = {
      {"interrupt", false, false}, {"I", false, false},  {"H", false, false},
      {"BIOS", false, true},       {"", false, true},     {" I", false, true},
      {"I", true, true},  // a caller at the console never gets the UART driver
  };
  drive.write("QUILLET.CFG", "");
  for (const driver_case& c : cases) {
    platform::reset_all_state();  // each case a start-up of its own
    drive.write("QUILLET.CFG", std::string(c.first_line) + "\r\nREPORT.ANS\r\n");
    support::run.config_file = "QUILLET.CFG";
    support::run.local_caller = c.local_caller;
    // Preset to the opposite of the expected answer, so a call that left the flag alone would fail
    // the row.
    support::run.use_bios_driver = !c.bios;
    host::choose_comm_driver();
    EXPECT_EQ(support::run.use_bios_driver, c.bios) << c.first_line << " " << c.local_caller;
    EXPECT_EQ(support::run.home_dir, "C:\\");
  }

  // NONE stands for no configuration file. The count is taken just before the call and must not
  // move, since nothing may be opened.
  int opens = faults->calls(platform::file_call::open);
  support::run.config_file = "NONE";
  support::run.local_caller = false;
  host::choose_comm_driver();
  EXPECT_TRUE(support::run.use_bios_driver);
  EXPECT_EQ(faults->calls(platform::file_call::open), opens);
}

TEST_F(comm_driver_test, AMissingConfigurationFileIsCantOpen10000) {
  support::run.config_file = "C:\\NOCONFIG.CFG";
  EXPECT_EXIT(host::choose_comm_driver(), ::testing::ExitedWithCode(99), "");
  EXPECT_NE(error_log().find(" Error: [10000] Can't open: C:\\NOCONFIG.CFG\r\n"), std::string::npos);
}

// Adds a configuration file starting with INTERRUPT to the laid-out board, so a remote caller gets
// the UART driver.
class real_call_test : public startup_test {
 protected:
  void SetUp() override {
    startup_test::SetUp();
    lay_out_board();
    drive.write("PCB/QUILLET.CFG", "INTERRUPT\r\n");
  }
};

// VEXDEBUG is set before start(), which reads it. The capture file itself opens only in open_door.
TEST_F(real_call_test, OpenDoorLoadsTheCallerAndOpensTheCaptureFile) {
  env.variables["VEXDEBUG"] = "ON";
  start({"C:\\PCB\\QUILLET.CFG", "C:\\PCB"});
  host::open_door();

  EXPECT_FALSE(support::run.local_run);
  EXPECT_FALSE(support::run.local_caller);
  EXPECT_FALSE(support::run.use_bios_driver);
  EXPECT_EQ(support::run.run_mode, support::run_mode::standard);
  EXPECT_EQ(support::run.caller_speed, "2400");
  EXPECT_EQ(support::run.caller_full_name, "JOHN DOE");
  EXPECT_EQ(support::run.caller_security, 20);
  EXPECT_EQ(support::run.home_dir, "C:\\");
  support::user_rec third = host_test::user_record(3);
  EXPECT_EQ(std::memcmp(support::board.user.bytes, third.bytes, 400), 0);
  EXPECT_EQ(host::door_file_names().capture_name, "DEBUG.OUT");
  // The scratch name is byte 394 of the caller's record written in decimal, so a byte of 7 would
  // give 7.ZIP.
  EXPECT_EQ(host::door_file_names().scratch_name, std::to_string(third.bytes[394]) + ".ZIP");
  EXPECT_TRUE(support::run.capture_on);
  EXPECT_TRUE(support::run.debug_on);
  EXPECT_EQ(term::command_line(), "");

  // Closed before reading, so that the whole line has reached the file.
  host::close_capture();
  EXPECT_EQ(bytes_of("DEBUG.OUT"), "05-26-92 11:59 (2400) JOHN DOE\r\n");
}

// The child changes both the host image and the user record in memory before failing. The files
// must still match the copies taken beforehand, because the fatal path saves neither.
TEST_F(real_call_test, AFatalErrorWritesNoHostFileBack) {
  std::string sys_before = bytes_of("PCB/PCBOARD.SYS");
  std::string users_before = bytes_of("PCB/USERS");
  start({"C:\\PCB\\QUILLET.CFG", "C:\\PCB"});
  EXPECT_EXIT(
      {
        host::open_door();
        support::board.pcb.set_word(sys::minutes_left_field, 1);
        support::board.user.set_text(support::usr::last_time_on, "23:59");
        host::fatal_error("Something broke");
      },
      ::testing::ExitedWithCode(99), "");
  EXPECT_EQ(bytes_of("PCB/PCBOARD.SYS"), sys_before);
  EXPECT_EQ(bytes_of("PCB/USERS"), users_before);
  EXPECT_NE(error_log().find("\r\n Something broke\r\n"), std::string::npos);
}

// ---- the run-time failure path ----

void earlier_handler(uint16_t, uintptr_t) {}

// The second install must not record the door's own handler as the previous one. That would lose
// the earlier handler and make the chain point back at itself.
TEST_F(startup_test, InstallHandlersPutsTheFailurePathInFrontOfTheEarlierOne) {
  platform::set_failure_handler(earlier_handler);
  host::install_handlers();
  EXPECT_EQ(platform::current_failure_handler(), host::runtime_error_exit);
  EXPECT_EQ(host::previous_failure_handler(), earlier_handler);
  host::install_handlers();
  EXPECT_EQ(host::previous_failure_handler(), earlier_handler);
}

// The address is printed as two 16-bit halves in hex, so 0x0001ABCD becomes 0001:ABCD, while the
// error number stays decimal.
TEST_F(startup_test, RuntimeFailuresEndThroughTheFatalPathWithTheirNumberAndAddress) {
  // start() is not run here, so the name that header() and the log share is set by hand.
  support::run.program_name = "quillet";
  EXPECT_EXIT(host::runtime_error_exit(216, 0x0001ABCDu), ::testing::ExitedWithCode(99), "");
  EXPECT_EQ(error_log(), header() + "\r\n Runtime error: 216 PC=0001:ABCD\r\n");
  std::filesystem::remove(drive / "$door.err");

  // Through the support layer's hook, as the composition root wires it.
  EXPECT_EXIT(
      {
        support::install_hooks({.runtime_failure = host::runtime_failure});
        support::runtime_failure(203);
      },
      ::testing::ExitedWithCode(99), "");
  // The support hook passes a number but no address, so the address prints as zeros.
  EXPECT_EQ(error_log(), header() + "\r\n Runtime error: 203 PC=0000:0000\r\n");
}

}  // namespace
