// The fatal sequence and its error log, the checked record transfers, the
// warnings during a call and the capture file.
#include "host/errors.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "host_fixture.h"
#include "support/strings.h"

namespace {

using host_test::params;

// Fixture for the fatal path and the warnings; record_file_test builds on it. Most tests let
// host::fatal_error end a child process, so the parent can judge only the exit code, the child's
// standard error and files left on the drive. Memory the child changed is lost to the parent.
class errors_test : public host_test::host_fixture {
 protected:
  // No PCBOARD.DAT read: no node text, the node empty in the header.
  const std::string header = "@SYSDATE@ @SYSTIME@ () @USER@ in QUILLET 3.44 of 05-22-92";

  // The base SetUp runs first; the program name is set after it because both the log header and
  // the standard error line are expected to carry QUILLET.
  void SetUp() override {
    host_fixture::SetUp();
    support::run.program_name = "QUILLET";
  }
};

TEST_F(errors_test, FatalErrorLogsTwoLinesShowsTheHeaderWaitsAndEndsWith99) {
  // A line already in the log shows that the fatal path appends and does not truncate.
  drive.write("$door.err", "earlier\r\n");
  // The regular expression is anchored at both ends, so it fixes the whole output and its order.
  // The $3$ in the message expands to nothing here, which leaves "()" on standard error and in the
  // log alike.
  EXPECT_EXIT(
      {
        console.to_stderr = true;
        host::fatal_error("Disk on fire ($3$)");
      },
      ::testing::ExitedWithCode(99),
      // Standard error's line first (the program and the message), then
      // the console's.
      "^QUILLET: Disk on fire \\(\\)\n"
      "@SYSDATE@ @SYSTIME@ \\(\\) @USER@ in QUILLET 3\\.44 of 05-22-92\r\n\r\n"
      "\\(15 second delay\\) Press \\(Enter\\): \a\a$");
  // Appended after what was there; the text after expansion, behind a blank.
  EXPECT_EQ(error_log(), "earlier\r\n" + header + "\r\n Disk on fire ()\r\n");
}

TEST_F(errors_test, TheHeaderNamesTheNodeOncePcboardDatGaveItsText) {
  // Set before the death test so that the child inherits it. With a node text present the header
  // holds the unexpanded $NODE$ between its parentheses, not the text "7" itself.
  support::savestr(support::board.dat.node_text, "7");
  EXPECT_EXIT(host::fatal_error("Late"), ::testing::ExitedWithCode(99), "");
  EXPECT_EQ(error_log(), "@SYSDATE@ @SYSTIME@ ($NODE$) @USER@ in QUILLET 3.44 of 05-22-92\r\n Late\r\n");
  support::freestr(support::board.dat.node_text);
}

// Standard error gets one line for every fatal end, naming the host file
// and the host's reason when the failure is about a file; the wait at the
// end runs only when a local key could end it.
TEST_F(errors_test, StandardErrorNamesTheHostFileAndTheFinalWaitNeedsAKeyboard) {
  keys.present = false;
  // Taken in the parent for the direct call of final_key_wait below; time slept inside the death
  // tests would not show up in this clock.
  int64_t before = clock.slept_ms();
  EXPECT_EXIT(
      {
        EXPECT_EQ(support::file_open("C:\\PCB\\MISSING.DAT", 0), -1);
        host::cant_open(108);
      },
      ::testing::ExitedWithCode(99),
      "QUILLET: Error: \\[108\\] Can't open: C:\\\\PCB\\\\MISSING\\.DAT \\(" + drive.path() +
          "/PCB/MISSING\\.DAT: No such file or directory\\)\n");
  // Anchored at both ends: a message that isn't about a file gets its one line, with no host path
  // or reason after it.
  EXPECT_EXIT(host::fatal_error("Runtime error: 101 PC=0000:0000"), ::testing::ExitedWithCode(99),
              "^QUILLET: Runtime error: 101 PC=0000:0000\n$");
  // No keyboard: no prompt and no wait.
  host::final_key_wait();
  EXPECT_EQ(console.written, "");
  EXPECT_EQ(clock.slept_ms(), before);
  keys.present = true;
}

TEST_F(errors_test, OnlyACallerOnTheLineIsToldTheDoorReturnsToTheSystem) {
  // The parent sets the flag once and both children inherit it, so the two passes differ only in
  // local_caller and in the file that receives the console's copy.
  support::board.pcb.set_flag(support::sys::display_flag, true);
  for (bool local : {false, true}) {
    // Each pass has its own copy file, because the child's console buffer is gone when it exits
    // and only a file outlives it.
    std::string shown = drive / (local ? "local.txt" : "remote.txt");
    EXPECT_EXIT(
        {
          console.copy_path = shown;
          support::run.local_caller = local;
          host::fatal_error("Gone");
        },
        ::testing::ExitedWithCode(99), "");
    // The search result is compared with !local: the remote caller's copy must contain the line
    // and the local caller's must not.
    EXPECT_EQ(bytes_of(local ? "local.txt" : "remote.txt").find("Fatal Error!  Returning to system...\r\n") !=
                  std::string::npos,
              !local);
  }
}

TEST_F(errors_test, ErrorStopBeepsTwiceAndPrefixesError) {
  // The anchor puts the two beeps and the line break ahead of everything else on standard error,
  // so they come before the fatal sequence's own line.
  EXPECT_EXIT(
      {
        console.to_stderr = true;
        host::error_stop(" Invalid command parameters");
      },
      ::testing::ExitedWithCode(99), "^\a\a\r\n");
  // Two blanks follow "Error:": one belongs to the prefix, the other is the leading blank of the
  // message passed in.
  EXPECT_EQ(error_log(), header + "\r\n Error:  Invalid command parameters\r\n");
}

TEST_F(errors_test, CantOpenNamesTheFileLastGivenToTheFileLayer) {
  // cant_open receives just the number. The path in the message comes from the failed file_open
  // before it, so no other file call may come between the two.
  EXPECT_EXIT(
      {
        EXPECT_EQ(support::file_open("C:\\PCB\\PCBOARD.DAT", 0), -1);
        host::cant_open(108);
      },
      ::testing::ExitedWithCode(99), "");
  EXPECT_EQ(error_log(), header + "\r\n Error: [108] Can't open: C:\\PCB\\PCBOARD.DAT\r\n");
}

TEST_F(errors_test, AnErrorLogThatCannotBeOpenedDoesNotStopTheSequence) {
  // A directory under the log's name makes opening the log fail.
  drive.make_dir("$door.err");
  EXPECT_EXIT(
      {
        console.to_stderr = true;
        host::fatal_error("Still shown");
      },
      ::testing::ExitedWithCode(99), "in QUILLET 3\\.44 of 05-22-92\r\n\r\n\\(15 second delay\\)");
}

TEST_F(errors_test, AFailureInsideTheSequenceEndsAtOnceWithoutStartingItAgain) {
  // The expansion of the message itself fails into the fatal path again.
  term::install_hooks({.expand_macros = [](support::counted_ref) { host::fatal_error("second"); }});
  // The child still exits with 99, but the nested call ends it before anything reaches standard
  // error or the log. Without a guard against re-entry, the hook and fatal_error would call each
  // other without end.
  EXPECT_EXIT(
      {
        console.to_stderr = true;
        host::fatal_error("first");
      },
      ::testing::ExitedWithCode(99), "^$");
  EXPECT_EQ(error_log(), "");
}

TEST_F(errors_test, FinalKeyWaitTakes150StepsOf100MsUnlessAKeyIsWaiting) {
  ASSERT_TRUE(keys.present) << "a keyboard that could end it";
  host::final_key_wait();
  EXPECT_EQ(console.written, "(15 second delay) Press (Enter): \a\a");
  // 150 steps of 100 ms make 15000 ms. The upper bound allows up to 60 ms more for each step,
  // 24000 ms in all. Both compare the clock's total, so nothing may have slept earlier in this
  // test.
  EXPECT_GE(clock.slept_ms(), 15000);
  EXPECT_LT(clock.slept_ms(), 15000 + 150 * 60);

  int64_t before = clock.slept_ms();
  // With a key already pending, the wait must return without a single sleep.
  keys.type("x");
  host::final_key_wait();
  EXPECT_EQ(clock.slept_ms(), before);
  // The key is left for whoever reads the keyboard next.
  EXPECT_EQ(keys.pending.size(), 1u);
}

// ---- record files ----

class record_file_test : public errors_test {
 protected:
  static constexpr const char* users = "C:\\PCB\\USERS";
  // Ten records of 400 bytes give a file of 4000 bytes, the size behind the EOF=10 and P=4000 in
  // the messages expected below.
  void SetUp() override {
    errors_test::SetUp();
    drive.write("PCB/USERS", host_test::users_bytes(10));
  }
  // Takes the record's number counted from 1, while the host calls take a position counted from 0:
  // position 9 holds record_bytes(10).
  std::string record_bytes(uint16_t number) {
    support::user_rec r = host_test::user_record(number);
    return std::string(reinterpret_cast<const char*>(r.bytes), 400);
  }
};

TEST_F(record_file_test, ReadsTheRecordAtItsPosition) {
  uint8_t buffer[400];
  // Position 9 starts at byte 3600 and is the last full record; position 0 below checks the other
  // end of the file.
  host::read_record_file(users, 9, buffer, 400);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 400), record_bytes(10));
  host::read_record_file(users, 0, buffer, 400);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 400), record_bytes(1));
}

TEST_F(record_file_test, RecordsPastTheEndEndTheDoorWithTheirNumbers) {
  struct failure {
    const char* what;
    uint16_t record;
    bool write;
    std::string message;
  };
  // The limit is the count of whole records, 10. Position 10 equals it and passes the check, so
  // the read itself fails with N=0 at byte 4000. Position 11 exceeds it and is refused for reading
  // and writing alike.
  const failure cases[] = {
      {"the record just past the end is a short read", 10, false,
       "READ FAILURE, FN=C:\\PCB\\USERS B=400 N=0 P=4000"},
      {"one beyond that is refused before reading", 11, false,
       "ATTEMPTED READ BEYOND EOF, FN=C:\\PCB\\USERS N=11 EOF=10"},
      {"a write may append one record, not two", 11, true,
       "ATTEMPTED WRITE BEYOND EOF, FN=C:\\PCB\\USERS N=11 EOF=10"},
  };
  for (const failure& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(
        {
          uint8_t buffer[400] = {};
          if (c.write)
            host::write_record_file(users, c.record, buffer, 400);
          else
            host::read_record_file(users, c.record, buffer, 400);
        },
        ::testing::ExitedWithCode(99), "");
    EXPECT_EQ(error_log(), header + "\r\n Error: " + c.message + "\r\n");
    // The log is appended to, so it must go before the next case or the exact comparison would see
    // two entries.
    std::filesystem::remove(drive / "$door.err");
  }
  // The refused write must not have lengthened the file.
  EXPECT_EQ(bytes_of("PCB/USERS").size(), 4000u);
}

TEST_F(record_file_test, WritingTheRecordJustPastTheEndAppendsIt) {
  support::user_rec rec = host_test::user_record(11);
  // Position 10 is byte 4000, exactly the end, so the file grows to 4400 bytes. The next write, at
  // position 2, replaces bytes 800 to 1199 in place.
  host::write_record_file(users, 10, rec.bytes, 400);
  host::write_record_file(users, 2, rec.bytes, 400);
  std::string file = bytes_of("PCB/USERS");
  ASSERT_EQ(file.size(), 4400u);
  EXPECT_EQ(file.substr(4000), record_bytes(11));
  EXPECT_EQ(file.substr(800, 400), record_bytes(11));
  // The neighbour before the overwritten record is unchanged.
  EXPECT_EQ(file.substr(400, 400), record_bytes(2));
}

TEST_F(record_file_test, APartialLastRecordIsAShortRead) {
  // 4200 bytes still count as 10 whole records, so position 10 passes the range check and the read
  // then gets just the 200 bytes that are there.
  drive.write("PCB/USERS", host_test::users_bytes(10) + std::string(200, 'p'));
  EXPECT_EXIT(
      {
        uint8_t buffer[400];
        host::read_record_file(users, 10, buffer, 400);
      },
      ::testing::ExitedWithCode(99), "");
  EXPECT_EQ(error_log(), header + "\r\n Error: READ FAILURE, FN=C:\\PCB\\USERS B=400 N=200 P=4000\r\n");
}

TEST_F(record_file_test, AMissingFileIsCantOpen9999ForReading9998ForWriting) {
  // The number in brackets is the only difference between the two messages, so it tells a
  // maintainer whether a read or a write failed to open the file.
  for (bool write : {false, true}) {
    EXPECT_EXIT(
        {
          uint8_t buffer[400] = {};
          if (write)
            host::write_record_file("C:\\PCB\\NOUSERS", 0, buffer, 400);
          else
            host::read_record_file("C:\\PCB\\NOUSERS", 0, buffer, 400);
        },
        ::testing::ExitedWithCode(99), "");
    EXPECT_EQ(error_log(), header + "\r\n Error: [" + (write ? "9998" : "9999") +
                               "] Can't open: C:\\PCB\\NOUSERS\r\n");
    std::filesystem::remove(drive / "$door.err");
  }
}

TEST_F(record_file_test, RecordsBeyond65535DoNotHideTheOnesBelow) {
  // 100,000 records: a count cut to 16 bits (34,464) would refuse record
  // 50,000, which is there.
  std::filesystem::resize_file(drive / "PCB/USERS", 400ull * 100000);
  uint8_t buffer[400];
  // The records added by resize_file read as zeros. Filling the buffer with another value first
  // proves that the zero found below came from the file.
  std::memset(buffer, 0xEE, sizeof buffer);
  host::read_record_file(users, 50000, buffer, 400);
  EXPECT_EQ(buffer[0], 0);
  support::user_rec rec = host_test::user_record(7);
  // The write has to pass the same range check, and reading the record back shows that both calls
  // compute the same offset, 50000 * 400 = 20,000,000.
  host::write_record_file(users, 50000, rec.bytes, 400);
  host::read_record_file(users, 50000, buffer, 400);
  EXPECT_EQ(std::memcmp(buffer, rec.bytes, 400), 0);
}

TEST_F(record_file_test, AShortWriteIsAWriteFailureWithTheCounts) {
  // The injected write reports success but moves 10 bytes, so the failure can be noticed only by
  // comparing the count, AX=10, with the 400 asked for, CX=400.
  faults->inject({platform::file_call::write, "USERS", 1, 1, platform::dos_ok, 10});
  EXPECT_EXIT(
      {
        support::user_rec rec = host_test::user_record(1);
        host::write_record_file(users, 0, rec.bytes, 400);
      },
      ::testing::ExitedWithCode(99), "");
  EXPECT_EQ(error_log(), header + "\r\n Error: WRITE FAILURE, FN=C:\\PCB\\USERS AX=10 CX=400\r\n");
}

// A seek that fails must not send the record to (or take it from) wherever
// the file happened to be: the first record is the sysop's.
TEST_F(record_file_test, ASeekThatFailsEndsTheDoorBeforeTheRecordMoves) {
  const std::string before = bytes_of("PCB/USERS");
  for (bool write : {false, true}) {
    SCOPED_TRACE(write ? "write" : "read");
    // Faults are set in the parent and inherited by the child, so the first pass's fault has to be
    // cleared before the second is set up.
    faults->clear_faults();
    // The first seek finds the end; the second is the record's.
    faults->inject({platform::file_call::seek, "USERS", 2, 1, platform::dos_invalid_function});
    EXPECT_EXIT(
        {
          support::user_rec rec = host_test::user_record(11);
          if (write)
            host::write_record_file(users, 4, rec.bytes, 400);
          else
            host::read_record_file(users, 4, rec.bytes, 400);
        },
        ::testing::ExitedWithCode(99), "");
    // 65535 stands where the count of bytes moved would be. P is 4000, the end that the first seek
    // reached, and not 1600, where record 4 starts.
    EXPECT_EQ(error_log(), header + "\r\n Error: " +
                               (write ? "WRITE FAILURE, FN=C:\\PCB\\USERS AX=65535 CX=400"
                                      : "READ FAILURE, FN=C:\\PCB\\USERS B=400 N=65535 P=4000") +
                               "\r\n");
    // The file is compared whole, since a write after the failed seek could have landed anywhere
    // in it.
    EXPECT_EQ(bytes_of("PCB/USERS"), before);
    std::filesystem::remove(drive / "$door.err");
  }
}

// ---- warnings ----

TEST_F(errors_test, DisconnectWarningComesOnceForEachMinuteFromFourDown) {
  // A logon at minute 0 and a clock at 11:59 make 719 minutes used, so a time_allowed of 719 + m
  // leaves exactly m minutes.
  support::board.pcb.set_word(support::sys::logon_minute, 0);
  // minutes_left = time_allowed - minutes used; the clock stands at 11:59.
  auto left = [](int16_t m) {
    support::board.pcb.set_word(support::sys::time_allowed, static_cast<uint16_t>(719 + m));
  };
  for (int16_t m : {6, 5, 4, 4, 3, 0, -2}) {
    left(m);
    host::check_disconnect_warning();
  }
  // 6 and 5 are too early, the second 4 repeats a minute already announced, and -2 counts as a new
  // minute but is passed on as 0, which gives the second 0.
  EXPECT_EQ(params.word5_history, (std::vector<uint16_t>{4, 3, 0, 0}));

  params.word5_history.clear();
  // In local mode even new values within the warning range must stay silent. The last value seen
  // was -2, so the silence can't come from the check for repeats.
  support::run.run_mode = support::run_mode::local;
  for (int16_t m : {4, 3, 2}) {
    left(m);
    host::check_disconnect_warning();
  }
  EXPECT_TRUE(params.word5_history.empty());
}

TEST_F(errors_test, InputErrorsEndTheCallAtTheLimitAndResetWithZero) {
  host::count_input_error(3);
  host::count_input_error(3);
  EXPECT_FALSE(support::run.logoff_requested);
  // Zero clears the count. Two errors before it and two after make four in all, yet the limit of 3
  // isn't reached until the third error after the reset.
  host::count_input_error(0);
  host::count_input_error(3);
  host::count_input_error(3);
  EXPECT_FALSE(support::run.logoff_requested);
  host::count_input_error(3);
  EXPECT_TRUE(support::run.logoff_requested);
  EXPECT_EQ(support::run.input_error_count, 3);
}

TEST_F(errors_test, CommandLinesOf126CharactersOrMoreAreRefused) {
  // 125 is the longest line kept. From 126 on, check_command_length empties the caller's string in
  // place, up to the 255 characters the type can hold.
  for (std::size_t length : {125u, 126u, 255u}) {
    support::counted_str<255> line(std::string(length, 'C'));
    host::check_command_length(line);
    EXPECT_EQ(line.size(), length == 125 ? 125u : 0u) << length;
  }
}

// ---- capture file ----

TEST_F(errors_test, CaptureFileTakesTheDiagnosticsWhileItIsOpen) {
  env.variables["CAPFILE"] = "DEBUG.OUT";
  // load_door_names has to run after the variable is set and before open_capture, which takes no
  // name itself.
  host::load_door_names();
  host::open_capture();
  ASSERT_TRUE(support::run.capture_on);
  EXPECT_TRUE(support::run.debug_on);
  // The file layer holds a pointer to the capture file while it is open, so closing must set it
  // back to null or later diagnostics would go to a closed file.
  EXPECT_EQ(support::file_layer().diag_out, &support::run.capture_file);
  support::file_open("C:\\NODIR\\X", 0);  // one diagnostic, into the capture file
  host::close_capture();
  EXPECT_FALSE(support::run.capture_on);
  EXPECT_FALSE(support::run.debug_on);
  EXPECT_EQ(support::file_layer().diag_out, nullptr);
  // Read after close_capture, when the file is complete. The console check below shows that the
  // diagnostic went to the file instead of the screen.
  EXPECT_EQ(bytes_of("DEBUG.OUT"), " DOS error [DIR NOT FOUND] on file [C:\\NODIR\\X] during [OPEN]\r\n");
  EXPECT_EQ(console.written, "");
}

TEST_F(errors_test, ACaptureFileThatCannotBeOpenedTurnsDebuggingOff) {
  // Debugging starts switched on, so finding it off afterwards shows that the failed open_capture
  // cleared it.
  support::run.debug_on = true;
  env.variables["CAPFILE"] = "C:\\NODIR\\DEBUG.OUT";
  host::load_door_names();
  host::open_capture();
  EXPECT_FALSE(support::run.capture_on);
  EXPECT_FALSE(support::run.debug_on);
  EXPECT_EQ(support::file_layer().diag_out, nullptr);
}

}  // namespace
