// PCBOARD.SYS: read with its real length, the check for a caller, the
// fields the door takes from it, and the write-back with the same counts.
#include "host/pcboard_sys.h"

#include <string>

#include <gtest/gtest.h>

#include "host_fixture.h"

namespace {

using host_test::caller;
using host_test::pcboard_sys_bytes;
namespace sys = support::sys;

// Each test puts a raw PCBOARD.SYS image on the drive, lets the host layer read it into the global
// board and run state, and checks either those fields or the bytes written back, which sys_file()
// fetches. A write-back relies on an earlier load, which supplies the record and the bytes that
// follow it. Paths that end the run are tried in death tests: the child's memory changes are lost,
// but its files stay on the shared drive, so the parent compares the error log with header plus a
// message. Loops delete that log after each round to keep the comparison exact.
class pcboard_sys_test : public host_test::host_fixture {
 protected:
  // PCBOARD.DAT is read after PCBOARD.SYS: no node text yet.
  const std::string header = "@SYSDATE@ @SYSTIME@ () @USER@ in Orvanel 3.44 of 05-22-92";
  std::string sys_file() const { return bytes_of("PCB/PCBOARD.SYS"); }
};

// The lengths surround the seams of the file: a 144-byte record, then a tail of up to 1000 bytes
// ending at 1144, then whatever follows, up to the maximum of 65535.
TEST_F(pcboard_sys_test, WrittenBackWithTheLengthItHad) {
  // Beyond 1144 bytes too: the host's bytes are the host's, however many.
  for (uint16_t length : {128, 143, 144, 200, 1144, 1145, 5000, 65535}) {
    SCOPED_TRACE(length);
    caller c;
    c.length = length;
    std::string original = pcboard_sys_bytes(c);
    // Multiplying by 13 alone would repeat every 256 bytes. Adding i / 251 shifts the pattern as
    // it goes, so a block written back at the wrong offset shows.
    for (std::size_t i = 144; i < original.size(); ++i) original[i] = static_cast<char>(i * 13 + i / 251);
    drive.write("PCB/PCBOARD.SYS", original);
    host::load_pcboard_sys();
    // bytes_read covers the record only, so it stops at 144 however long the file is.
    EXPECT_EQ(support::board.pcb.bytes_read, length < 144 ? length : 144);
    host::write_pcboard_sys();
    std::string written = sys_file();
    ASSERT_EQ(written.size(), length);
    // The conference fields come from the (empty) user record; the
    // conference word at 142 lies beyond a 128-byte file and is neither
    // read nor written there. Every other byte comes back as it was.
    std::string expected = original;
    // Offset 65 holds the last conference, which the write-back takes from the user record.
    expected[65] = '\0';
    // The bound matters for short files: at 143 bytes only the first half of the conference word
    // is there to be zeroed.
    for (std::size_t i = 142; i < 144 && i < expected.size(); ++i) expected[i] = '\0';
    EXPECT_EQ(written, expected);
  }
}

TEST_F(pcboard_sys_test, WriteBackRefreshesTheConferenceFieldsFromTheUserRecord) {
  drive.write("PCB/PCBOARD.SYS", pcboard_sys_bytes(caller{}));
  host::load_pcboard_sys();
  // These values are set after the load, so finding them in the file proves that the write-back
  // copies them from the user record into offsets 65 and 142.
  support::board.user.set_byte(support::usr::last_conference, 9);
  support::board.user.set_word(support::usr::conference_word, 0x1234);
  support::board.pcb.set_word(sys::minutes_left_field, 42);
  host::write_pcboard_sys();
  std::string written = sys_file();
  EXPECT_EQ(written[65], 9);
  // Words are stored low byte first, so 0x1234 becomes 0x34 followed by 0x12.
  EXPECT_EQ(static_cast<uint8_t>(written[142]), 0x34);
  EXPECT_EQ(static_cast<uint8_t>(written[143]), 0x12);
  EXPECT_EQ(static_cast<uint8_t>(written[109]), 42);
}

TEST_F(pcboard_sys_test, ClearBlanksOffsets9To127AndKeepsTheRest) {
  caller c;
  c.length = 200;
  drive.write("PCB/PCBOARD.SYS", pcboard_sys_bytes(c));
  std::string original = sys_file();
  host::load_pcboard_sys();
  // Offset 8 is just before the blanked range, and the file must receive the value in memory, not
  // the blank it held before.
  support::board.pcb.set_ch(sys::sysop_flag, 'X');
  support::board.user.set_byte(support::usr::last_conference, 3);
  host::clear_pcboard_sys();
  std::string written = sys_file();
  ASSERT_EQ(written.size(), 200u);
  EXPECT_EQ(written.substr(0, 8), original.substr(0, 8));
  EXPECT_EQ(written[8], 'X');
  // Offsets 9 to 127 inclusive are 119 bytes.
  std::string blank_part = written.substr(9, 119);
  // Offset 65 lies inside the blanked range but is refilled with the last conference, 3. Blanking
  // it in this copy, at index 56, lets one comparison cover the rest.
  blank_part[65 - 9] = ' ';
  EXPECT_EQ(blank_part, std::string(119, ' '));
  EXPECT_EQ(written[65], 3);
  EXPECT_EQ(written.substr(144), original.substr(144));
}

TEST_F(pcboard_sys_test, TheCallersFieldsAreTaken) {
  caller c;
  c.connect = "Local";
  c.first_name = "ANN";
  c.language = ".FR";
  c.graphics = 'Y';
  drive.write("PCB/PCBOARD.SYS", pcboard_sys_bytes(c));
  host::load_pcboard_sys();
  EXPECT_TRUE(support::run.local_caller);
  // The speed is taken from the connect text, not from the baud text, which is still "2400" here.
  EXPECT_EQ(support::run.caller_speed, "Local");
  EXPECT_EQ(support::run.caller_first_name, "ANN");
  EXPECT_EQ(support::run.caller_language, ".FR");
  EXPECT_TRUE(support::run.graphics_on);
  EXPECT_FALSE(serial::port().strip_high_bit);

  struct mode_case {
    char graphics;
    bool graphics_on;
    bool strip;
  };
  // Only a capital 'Y' turns graphics on, and '7' asks for the high bit to be stripped. These
  // loads run on top of the local caller above, so they also show that the local and graphics
  // flags are switched off again.
  for (mode_case m : {mode_case{'y', false, false}, mode_case{'N', false, false}, mode_case{'7', false, true}}) {
    c.connect = "9600";
    c.graphics = m.graphics;
    drive.write("PCB/PCBOARD.SYS", pcboard_sys_bytes(c));
    host::load_pcboard_sys();
    EXPECT_FALSE(support::run.local_caller);
    EXPECT_EQ(support::run.caller_speed, "9600");
    EXPECT_EQ(support::run.graphics_on, m.graphics_on) << m.graphics;
    EXPECT_EQ(serial::port().strip_high_bit, m.strip) << m.graphics;
  }
}

TEST_F(pcboard_sys_test, NoCallerEndsTheDoorAndDeletesDoorBatInRunModesDashNR) {
  struct bad_file {
    const char* what;
    std::string bytes;
    // This is the number the message prints after "U=". A file too short to hold the user number
    // shows 0.
    uint16_t shown_number;
  };
  caller blank_name;
  blank_name.full_name = "";
  caller minus_one;
  // The raw bytes '-' (0x2D) and '1' (0x31) read as a low-byte-first word give 0x312D, so the
  // message shows 12589 rather than -1. Two blanks give 0x2020 in the same way.
  minus_one.user_number = "-1";
  caller blanks;
  blanks.user_number = "  ";
  caller control_name;
  // 0x1F is the last code below the blank, so a name that is not empty can still be refused.
  control_name.full_name = "\x1f";
  const bad_file files[] = {
      {"an empty file", "", 0},
      {"a one-byte file", "-", 0},
      {"a blank name", pcboard_sys_bytes(blank_name), 3},
      {"a name beginning with a control character", pcboard_sys_bytes(control_name), 3},
      {"user number -1, even with a name", pcboard_sys_bytes(minus_one), 0x312D},
      {"user number of blanks", pcboard_sys_bytes(blanks), 0x2020},
  };
  for (const bad_file& f : files) {
    for (char mode : {'-', 'N', 'R', 'K', 'G', 'X'}) {
      SCOPED_TRACE(std::string(f.what) + ", run mode " + mode);
      // Both files are laid out anew each round, because a child that deletes the batch file
      // deletes it for the parent too.
      drive.write("PCB/PCBOARD.SYS", f.bytes);
      drive.write("PCB/$DOOR.BAT", "DOOR\r\n");
      support::run.run_mode = support::run_mode_of_letter(mode);
      EXPECT_EXIT(host::load_pcboard_sys(), ::testing::ExitedWithCode(99), "");
      EXPECT_EQ(error_log(), header +
                                 "\r\n Error: Not Logged In or Invalid User Number in PCBOARD.SYS! U=" +
                                 std::to_string(f.shown_number) + "\r\n");
      // Modes '-', 'N' and 'R' delete the batch file; 'K', 'G' and 'X' leave it in place.
      EXPECT_EQ(drive.exists("PCB/$DOOR.BAT"), mode != '-' && mode != 'N' && mode != 'R');
      EXPECT_EQ(sys_file(), f.bytes);
      std::filesystem::remove(drive / "$door.err");
    }
  }
}

TEST_F(pcboard_sys_test, A143ByteFileWithACallerIsServed) {
  caller c;
  c.length = 143;
  drive.write("PCB/PCBOARD.SYS", pcboard_sys_bytes(c));
  // The last record byte starts out as 0x77, so the zero expected below has to come from the load.
  support::board.pcb.bytes[143] = 0x77;
  host::load_pcboard_sys();
  EXPECT_EQ(support::board.pcb.bytes_read, 143);
  EXPECT_EQ(support::board.pcb.tail_read, 0);
  EXPECT_EQ(support::run.caller_speed, "2400");
  // The byte the file did not hold reads as zero.
  EXPECT_EQ(support::board.pcb.bytes[143], 0);
}

TEST_F(pcboard_sys_test, AFileLongerThanTheDoorCarriesEndsTheRunBeforeAnythingIsWritten) {
  caller c;
  c.length = 65535;
  // One more character makes 65536 bytes, the first length that is refused; 65535 is served in the
  // write-back test.
  std::string too_long = pcboard_sys_bytes(c) + "!";
  drive.write("PCB/PCBOARD.SYS", too_long);
  EXPECT_EXIT(host::load_pcboard_sys(), ::testing::ExitedWithCode(99), "");
  EXPECT_EQ(error_log(), header + "\r\n Error: FILE TOO LONG, FN=C:\\PCB\\PCBOARD.SYS MAX=65535\r\n");
  EXPECT_EQ(sys_file(), too_long);
}

TEST_F(pcboard_sys_test, FailuresToOpenAreCantOpen9990And112) {
  // The drive has no PCBOARD.SYS yet, so the plain read fails with code 9990. The write-back below
  // reports its own code, 112.
  EXPECT_EXIT(host::read_pcboard_sys(), ::testing::ExitedWithCode(99), "");
  EXPECT_EQ(error_log(), header + "\r\n Error: [9990] Can't open: C:\\PCB\\PCBOARD.SYS\r\n");
  std::filesystem::remove(drive / "$door.err");

  drive.write("PCB/PCBOARD.SYS", pcboard_sys_bytes(caller{}));
  host::load_pcboard_sys();
  // The write-back goes through a replacement file, so the failure is placed on creating that file
  // while the existing one remains readable.
  faults->inject({platform::file_call::create_replacement, "PCBOARD.SYS"});
  EXPECT_EXIT(host::write_pcboard_sys(), ::testing::ExitedWithCode(99), "");
  EXPECT_EQ(error_log(), header + "\r\n Error: [112] Can't open: C:\\PCB\\PCBOARD.SYS\r\n");
}

// A full disk or a file-size limit during the write-back ends the run with
// the host's file as the host left it, every byte of it.
TEST_F(pcboard_sys_test, AFailedWriteBackIsAWriteFailureAndLeavesTheHostsFile) {
  caller c;
  // 1500 bytes take three writes: 144 for the record, 1000 for the tail and 356 for the remainder.
  // The faults below hit each in turn, and then the commit.
  c.length = 1500;
  const std::string original = pcboard_sys_bytes(c);
  struct {
    const char* what;
    platform::file_fault fault;
    // AX is the count the write achieved, or 65535 when it was refused, and CX is the count asked
    // for. A failed commit shows the whole length, 1500, as CX.
    const char* message;
  } cases[] = {
      {"the record short", {platform::file_call::write, "PCBOARD.SYS", 1, 1, platform::dos_ok, 100},
       "WRITE FAILURE, FN=C:\\PCB\\PCBOARD.SYS AX=100 CX=144"},
      {"the tail short", {platform::file_call::write, "PCBOARD.SYS", 2, 1, platform::dos_ok, 500},
       "WRITE FAILURE, FN=C:\\PCB\\PCBOARD.SYS AX=500 CX=1000"},
      {"the bytes beyond refused", {platform::file_call::write, "PCBOARD.SYS", 3, 1, platform::dos_access_denied},
       "WRITE FAILURE, FN=C:\\PCB\\PCBOARD.SYS AX=65535 CX=356"},
      {"the new file cannot take the name", {platform::file_call::commit, "PCBOARD.SYS", 1, 1, platform::dos_access_denied},
       "WRITE FAILURE, FN=C:\\PCB\\PCBOARD.SYS AX=65535 CX=1500"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    drive.write("PCB/PCBOARD.SYS", original);
    host::load_pcboard_sys();
    // Faults from the previous round are dropped so that only this case's failure can end the run.
    faults->clear_faults();
    faults->inject(k.fault);
    EXPECT_EXIT(host::write_pcboard_sys(), ::testing::ExitedWithCode(99), "");
    EXPECT_EQ(error_log(), header + "\r\n Error: " + k.message + "\r\n");
    EXPECT_EQ(sys_file(), original);
    // A failed write-back must not leave a file with a leading dot beside the host's file.
    for (const auto& entry : std::filesystem::directory_iterator(drive / "PCB"))
      EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    std::filesystem::remove(drive / "$door.err");
  }
}

TEST_F(pcboard_sys_test, SetFixedFieldPadsAndCuts) {
  // The field gets no terminator and starts out uninitialised, so each check reads exactly the
  // five bytes that were set. The empty text comes after "ABCDE" and must overwrite all five
  // letters with blanks.
  uint8_t field[8];
  host::set_fixed_field(field, 5, "AB");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(field), 5), "AB   ");
  host::set_fixed_field(field, 5, "ABCDEFG");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(field), 5), "ABCDE");
  host::set_fixed_field(field, 5, "");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(field), 5), "     ");
}

}  // namespace
