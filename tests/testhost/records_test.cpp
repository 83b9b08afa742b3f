// The byte layouts the test host writes, against fixtures written by hand
// from the host's record tables.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>

#include "support/false_alarms.h"
#include "tests/testhost/testhost.h"

using namespace std::string_literals;
using namespace testhost;

namespace {

std::string blanks(std::size_t n) { return std::string(n, ' '); }
std::string zeros(std::size_t n) { return std::string(n, '\0'); }

}  // namespace

// Gives the fields values that differ from their neighbours, so that a swapped offset or width
// shows up, and compares the result with a record put together by hand. The same bytes are then
// read back through from_bytes().
TEST(PcboardSys, A128ByteFileHoldsEveryFieldAtItsOffset) {
  pcboard_sys sys;
  sys.display_flag = true;
  sys.printer_flag = false;
  sys.page_bell_flag = true;
  sys.caller_alarm_flag = false;
  sys.sysop_flag = 'X';
  sys.e_flag = true;
  sys.graphics_mode = '7';
  sys.baud_text = "2400";
  sys.connect_text = "14400";
  // Two different bytes, so the order shows: the low byte 02 comes first in the file, then 01.
  sys.user_number = 0x0102;
  sys.first_name_field = "ALICE";
  sys.logon_minute = 1439;
  sys.added_minutes = 7;
  sys.logon_time = "23:59";
  sys.time_allowed = 90;
  sys.kbytes_allowed = 32767;
  sys.conference_byte = 3;
  sys.event_adjust = -5;
  sys.credit_minutes = 300;
  sys.language_field = ".SPA";
  sys.full_name_field = "ALICE LIDDELL";
  sys.minutes_left_field = -2;
  sys.conference_word = 0x1234;  // at 142: beyond a 128-byte file

  // The s suffix matters where a literal holds a zero byte: without it "\x07\x00" would end at the
  // zero and the later offsets would move by one. Numbers are low byte first: 1439 is 059F hex and
  // gives 9F 05, and -5 is FFFB and gives FB FF.
  const std::string expected = "-1"s + " 0" + "-1" + " 0"  // 0..7 flags
                               + "X" + "-1" + "7" + " "    // 8, 9, 11, 12
                               + "2400 " + "14400"         // 13, 18
                               + "\x02\x01"                // 23 user number
                               + "ALICE" + blanks(10)      // 25
                               + blanks(12)                // 40..51
                               + "\x9F\x05" + "\x07\x00"s  // 52, 54
                               + "23:59" + "\x5A\x00"s     // 56, 61
                               + "\xFF\x7F" + "\x03"       // 63, 65
                               + blanks(10)                // 66..75
                               + "\xFB\xFF" + "\x2C\x01"   // 76, 78
                               + ".SPA" + "ALICE LIDDELL" + blanks(12)  // 80, 84
                               + "\xFE\xFF"                // 109
                               + blanks(17);               // 111..127
  // Checks the fixture itself first; a miscounted run of blanks would otherwise look like a fault
  // in the writer.
  ASSERT_EQ(expected.size(), 128u);
  EXPECT_EQ(printable(sys.bytes()), printable(expected));

  const pcboard_sys back = pcboard_sys::from_bytes(expected);
  EXPECT_EQ(back.length, 128u);
  EXPECT_EQ(back.full_name_field, "ALICE LIDDELL");
  EXPECT_EQ(back.minutes_left_field, -2);
  EXPECT_EQ(back.event_adjust, -5);
  EXPECT_EQ(back.user_number, 0x0102);
  EXPECT_TRUE(back.e_flag.on());
  EXPECT_FALSE(back.caller_alarm_flag.on());
  EXPECT_EQ(back.conference_word, 0) << "read as zero beyond the end of the file";
  // The full round trip also covers the bytes between the fields, which the checks above do not
  // look at.
  EXPECT_EQ(back.bytes(), expected);
}

// The record is written in full, 144 bytes, and the tail of 56 follows it, which makes 200.
TEST(PcboardSys, A200ByteFileKeepsItsTailAndTheConferenceWord) {
  pcboard_sys sys;
  // Needed before bytes() is called: a tail with a shorter record is reported as a test failure
  // and left out.
  sys.length = pcboard_sys::record_size;
  sys.conference_word = 0x1234;
  // Runs from C8 to FF hex, so the tail consists of bytes above 127, which have to come through
  // unchanged.
  for (int i = 0; i < 56; ++i) sys.tail.push_back(static_cast<char>(0xC8 + i));
  const std::string file = sys.bytes();
  ASSERT_EQ(file.size(), 200u);
  // Offsets 128 to 141 belong to no named field and show the blanks of `other`.
  EXPECT_EQ(file.substr(128, 14), blanks(14));
  EXPECT_EQ(file.substr(142, 2), "\x34\x12");
  EXPECT_EQ(file.substr(144), sys.tail);

  const pcboard_sys back = pcboard_sys::from_bytes(file);
  EXPECT_EQ(back.conference_word, 0x1234);
  EXPECT_EQ(back.tail, sys.tail);
  EXPECT_EQ(back.bytes(), file);
}

// The file is cut inside the first name, which starts at offset 25 and is 15 wide: five of its
// bytes are in the file and the other ten read as zeros.
TEST(PcboardSys, AShortFileReadsAsZerosBeyondItsEnd) {
  pcboard_sys sys;
  sys.length = 30;
  const std::string file = sys.bytes();
  ASSERT_EQ(file.size(), 30u);
  const pcboard_sys back = pcboard_sys::from_bytes(file);
  EXPECT_EQ(back.user_number, 2);
  // The blank after JOHN stays because zeros follow it, so it is no longer at the end of the
  // field.
  EXPECT_EQ(back.first_name_field, "JOHN \0\0\0\0\0\0\0\0\0\0"s) << "only blanks are trimmed";
  EXPECT_EQ(back.full_name_field, zeros(25));
  // The writing side had the default of 600 here, but offset 52 lies beyond the 30 bytes, so the
  // value is lost.
  EXPECT_EQ(back.logon_minute, 0);
  EXPECT_EQ(back.bytes(), file);
}

// Covers values the field types do not normally produce: two characters in place of the binary
// user number, and a flag whose second character is neither of the usual ones but which still has
// to read as on.
TEST(PcboardSys, RawBytesAndFlagsAsTheHostMayWriteThem) {
  pcboard_sys sys;
  // Raw bytes go in after the fields, so they replace the default user number of 2 at offset 23.
  sys.set_raw(23, "-1");
  sys.display_flag = host_flag::raw("-X");
  const std::string file = sys.bytes();
  EXPECT_EQ(file.substr(23, 2), "-1");
  EXPECT_EQ(file.substr(0, 2), "-X");
  EXPECT_TRUE(pcboard_sys::from_bytes(file).display_flag.on());
  EXPECT_EQ(pcboard_sys().local_caller().bytes().substr(18, 5), "Local");
}

TEST(PcboardSys, DifferencesAreNamedByField) {
  pcboard_sys before;
  pcboard_sys after = before;
  after.minutes_left_field = 12;
  // Offsets 120 and 121 lie in no named field, so the difference is reported by byte range and not
  // by name.
  after.set_raw(120, "??");
  EXPECT_EQ(describe_differences(before.bytes(), after.bytes(), pcboard_sys::fields,
                                 pcboard_sys::field_count),
            "minutes_left_field, bytes 120-121");
  // The first 100 bytes are equal, so the length is the only thing left to report.
  EXPECT_EQ(describe_differences(before.bytes(), before.bytes().substr(0, 100), pcboard_sys::fields,
                                 pcboard_sys::field_count),
            "length 128 -> 100");
}

// The last byte is the exponent plus 80 hex, and the byte before it holds the sign in its top bit
// and the first fraction bits below it; the leading 1 is not stored. For 3, binary 11 has two
// digits, so the exponent byte is 82, and the second digit gives 40. For -1 the sign bit alone
// gives 80.
TEST(Mbf, IntegersEncodeAndDecodeAsTheHostStoresThem) {
  const struct {
    int64_t value;
    std::string bytes;
  } cases[] = {
      {0, zeros(8)},
      {1, zeros(7) + "\x81"},
      {3, zeros(6) + "\x40\x82"},
      {1024, zeros(7) + "\x8B"},
      {1536000, zeros(5) + "\x80\x3B\x95"},
      {-1, zeros(6) + "\x80\x81"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(printable(mbf_from_integer(c.value)), printable(c.bytes)) << c.value;
    EXPECT_EQ(mbf_to_integer(c.bytes), c.value) << c.value;
  }
  // Binary 10.1 also has two digits before the point, hence 82 again; the half is in the fraction
  // bits and is dropped when read as an integer.
  EXPECT_EQ(mbf_to_integer(zeros(6) + "\x20\x82"), 2) << "2.5 truncates to 2";
}

// Sets the fields to distinct values and checks them against a table of offsets and bytes. Text is
// padded with blanks, while the parts of the record that belong to no field have to be zero.
TEST(UsersFile, EveryFieldSitsAtItsOffset) {
  user_record u;
  u.city = "SPRINGFIELD";
  u.password = "PW";
  u.data_phone = "555-0100";
  u.home_phone = "555-0199";
  u.last_date_on = "920526";
  u.last_time_on = "23:58";
  u.expert = 'Y';
  u.newer_files_date = "920101";
  u.security = 20;
  u.times_on = 0x0203;
  u.page_length = 23;
  u.uploads = 5;
  u.downloads = 6;
  // Stored as an eight-byte floating-point number, with the same bytes as the 1536000 case in the
  // Mbf test.
  u.bytes_today = 1536000;
  u.comment1 = "FIRST";
  u.comment2 = "SECOND";
  u.minutes_today = 45;
  u.expiration_date = "930101";
  u.expired_security = 5;
  // The largest value one byte can hold; it has to come back as 255 and not as -1.
  u.last_conference = 255;
  u.total_downloaded = 1024;
  u.total_uploaded = 3;
  u.conf_macro_byte = 7;
  u.file_name_number = 9;
  u.extra_kbytes = 300;
  u.conference_word = 0x1234;

  const struct {
    std::size_t offset;
    std::string bytes;
  } expected[] = {
      {25, "SPRINGFIELD" + blanks(13)},
      {49, "PW" + blanks(10)},
      {61, "555-0100" + blanks(5)},
      {74, "555-0199" + blanks(5)},
      {87, "920526"},
      {93, "23:58"},
      {98, "Y"},
      {101, "920101"},
      {107, "\x14"},
      {108, "\x03\x02"},
      {110, "\x17"},
      {111, "\x05\x00"s},
      {113, "\x06\x00"s},
      {115, zeros(5) + "\x80\x3B\x95"},
      {123, "FIRST" + blanks(25)},
      {153, "SECOND" + blanks(24)},
      {183, "\x2D\x00"s},
      {185, "930101"},
      {191, "\x05"},
      {192, "\xFF"},
      {208, zeros(7) + "\x8B"},
      {216, zeros(6) + "\x40\x82"},
      {393, "\x07"},
      {394, "\x09"},
      {396, "\x2C\x01"},
      {398, "\x34\x12"},
  };
  const std::string record = u.bytes();
  ASSERT_EQ(record.size(), 400u);
  // A copy in which each range is set to zero once it has been checked. Whatever is still not zero
  // at the end was written somewhere the table does not expect.
  std::string rest = record;
  for (const auto& e : expected) {
    EXPECT_EQ(printable(record.substr(e.offset, e.bytes.size())), printable(e.bytes)) << "offset " << e.offset;
    rest.replace(e.offset, e.bytes.size(), zeros(e.bytes.size()));
  }
  EXPECT_EQ(rest, zeros(400)) << "bytes outside the fields stay zero";

  const user_record back = user_record::from_bytes(record);
  EXPECT_EQ(back.city, "SPRINGFIELD");
  EXPECT_EQ(back.bytes_today, 1536000);
  EXPECT_EQ(back.last_conference, 255);
  EXPECT_EQ(back.conference_word, 0x1234);
  EXPECT_EQ(back.bytes(), record);
}

// Two records of 400 bytes and the seven letters of PARTIAL make 807 bytes. The incomplete piece
// at the end must not be counted as a third record.
TEST(UsersFile, RecordsCountFromOneAndAPartialLastRecordIsKept) {
  users_file users;
  users.records.push_back(sysop_record());
  users.records.emplace_back();
  // record() counts from 1, so this is the one just added at the back; its security byte is at 400
  // + 107 in the file.
  users.record(2).security = 42;
  users.partial = "PARTIAL";
  const std::string file = users.bytes();
  ASSERT_EQ(file.size(), 807u);
  EXPECT_EQ(static_cast<uint8_t>(file[107]), 110) << "record 1 is the sysop";
  EXPECT_EQ(static_cast<uint8_t>(file[400 + 107]), 42);

  const users_file back = users_file::from_bytes(file);
  ASSERT_EQ(back.records.size(), 2u);
  EXPECT_EQ(back.record(2).security, 42);
  EXPECT_EQ(back.partial, "PARTIAL");
  EXPECT_EQ(back.bytes(), file);
}

TEST(PcboardDat, LinesAreNumberedFromOneWithDosLineEnds) {
  pcboard_dat dat;
  FALSE_ALARM_GCC_STRING_RESTRICT_BEGIN
  for (std::size_t n = 1; n <= 150; ++n) dat.set(n, "L" + std::to_string(n));
  const text_lines lines = split_dos_lines(dat.bytes());
  EXPECT_TRUE(lines.well_formed);
  ASSERT_EQ(lines.lines.size(), 150u);
  for (std::size_t n = 1; n <= 150; ++n) EXPECT_EQ(lines.lines[n - 1], "L" + std::to_string(n));
  FALSE_ALARM_GCC_STRING_RESTRICT_END

  const text_lines defaults = split_dos_lines(pcboard_dat().bytes());
  ASSERT_EQ(defaults.lines.size(), 150u);
  // Counted from 0, the 21st character is at index 20.
  EXPECT_EQ(defaults.lines[0].substr(20, 2), "14") << "characters 21-22 of the version line";
  EXPECT_EQ(defaults.lines[51], "COM1");
}

// Each value in the table differs from the default of its line, so a setter that does nothing
// fails as surely as one that writes to the wrong line.
TEST(PcboardDat, EachNamedSetterWritesItsOwnLine) {
  const struct {
    std::function<void(pcboard_dat&)> set;
    std::size_t line;
    const char* text;
  } cases[] = {
      {[](pcboard_dat& d) { d.sysop_name("ZED"); }, 2, "ZED"},
      {[](pcboard_dat& d) { d.local_graphics(true); }, 5, "-1"},
      {[](pcboard_dat& d) { d.users_path("C:\\U2"); }, 29, "C:\\U2"},
      {[](pcboard_dat& d) { d.caller_log_path("C:\\LOG"); }, 30, "C:\\LOG"},
      {[](pcboard_dat& d) { d.file_security_path("C:\\FS"); }, 33, "C:\\FS"},
      {[](pcboard_dat& d) { d.node_file_path("C:\\NF"); }, 41, "C:\\NF"},
      {[](pcboard_dat& d) { d.logoff_display_file("C:\\BYE"); }, 47, "C:\\BYE"},
      {[](pcboard_dat& d) { d.port("COM2"); }, 52, "COM2"},
      {[](pcboard_dat& d) { d.off_hook_command("ATH9"); }, 56, "ATH9"},
      {[](pcboard_dat& d) { d.ignore_cts(true); }, 57, "-1"},
      {[](pcboard_dat& d) { d.off_hook_after_logoff(true); }, 61, "-1"},
      {[](pcboard_dat& d) { d.all_characters_input(true); }, 71, "-1"},
      {[](pcboard_dat& d) { d.auto_exit(true); }, 78, "-1"},
      {[](pcboard_dat& d) { d.expiration_enforced(true); }, 81, "-1"},
      {[](pcboard_dat& d) { d.keyboard_timeout(7); }, 89, "7"},
      {[](pcboard_dat& d) { d.networked(true); }, 90, "-1"},
      {[](pcboard_dat& d) { d.node_text("3"); }, 91, "3"},
      {[](pcboard_dat& d) { d.node_poll_seconds(60); }, 93, "60"},
      {[](pcboard_dat& d) { d.board_name("NOWHERE"); }, 94, "NOWHERE"},
      {[](pcboard_dat& d) { d.compressed_ext(".ARJ"); }, 96, ".ARJ"},
      {[](pcboard_dat& d) { d.function_key(1, "ONE"); }, 97, "ONE"},
      {[](pcboard_dat& d) { d.function_key(10, "TEN"); }, 106, "TEN"},
      {[](pcboard_dat& d) { d.color_second("44"); }, 110, "44"},
      {[](pcboard_dat& d) { d.color_first("1"); }, 111, "1"},
      {[](pcboard_dat& d) { d.event_active(true); }, 112, "-1"},
      {[](pcboard_dat& d) { d.event_time("02:30"); }, 113, "02:30"},
      {[](pcboard_dat& d) { d.event_minutes_before(9); }, 114, "9"},
      {[](pcboard_dat& d) { d.no_shorten(true); }, 116, "-1"},
      {[](pcboard_dat& d) { d.printer_port(2); }, 119, "2"},
  };
  const auto before = split_dos_lines(pcboard_dat().bytes()).lines;
  for (const auto& c : cases) {
    // A fresh object for each case, so that a change made by one setter cannot hide or cause a
    // difference in the next.
    pcboard_dat dat;
    c.set(dat);
    const auto after = split_dos_lines(dat.bytes()).lines;
    ASSERT_EQ(after.size(), 150u);
    EXPECT_EQ(after[c.line - 1], c.text) << "line " << c.line;
    for (std::size_t i = 0; i < 150; ++i) {
      // The other 149 lines must still be equal to the defaults.
      if (i != c.line - 1) {
        EXPECT_EQ(after[i], before[i]) << "setter of line " << c.line << " touched line " << i + 1;
      }
    }
  }
}

TEST(PcboardDat, ShortFilesCommentsCtrlZAndGarbage) {
  pcboard_dat dat;
  // The comment is added to the default text of the line, "0", which gives "0  # one node".
  dat.lines_written(120).end_with_ctrl_z(true).comment(dat_line::networked, "one node").event_time("02:30 # night");
  const std::string file = dat.bytes();
  EXPECT_EQ(file.back(), '\x1A');
  // The 0x1A follows the last line end and belongs to no line, so it is taken off before the text
  // is split.
  const auto lines = split_dos_lines(file.substr(0, file.size() - 1));
  ASSERT_EQ(lines.lines.size(), 120u);
  EXPECT_EQ(lines.lines[89], "0  # one node");
  EXPECT_EQ(lines.lines[112], "02:30 # night");
  EXPECT_EQ(pcboard_dat().line_end("\n").bytes().find('\r'), std::string::npos);
  EXPECT_EQ(pcboard_dat().raw_bytes("\xFF\xFE garbage").bytes(), "\xFF\xFE garbage");
  // The range failure is caught here and does not fail this test; the macro fails it if there is
  // no failure or if the message lacks this text.
  EXPECT_NONFATAL_FAILURE(pcboard_dat().set(151, "x"), "not 151");
}

// Changes the seventh line by its number and the ninth by its name; the other seven show their
// defaults, which the expected text spells out.
TEST(DoorConfig, NineLinesInOrderOrFewer) {
  door_config cfg;
  cfg.line(7) = "SEVEN";
  cfg.line9 = "NINE";
  EXPECT_EQ(cfg.bytes(),
            "INTERRUPT\r\nC:\\LASTCALL.ANS\r\nC:\\LASTCALL.TXT\r\nC:\\LASTSYS.TXT\r\nC:\\QWELCOME\r\n"
            "PCB\r\nSEVEN\r\nQUILLET TEST BOARD\r\nNINE\r\n");
  // Only the first two lines are written now, and the second has no line end, as in a file cut off
  // there.
  cfg.lines_written = 2;
  cfg.end_last_line = false;
  EXPECT_EQ(cfg.bytes(), "INTERRUPT\r\nC:\\LASTCALL.ANS");
}

TEST(NodeFile, RecordsAre53BytesWithTheNumberLeftAligned) {
  const std::string file = node_file_bytes(
      {node_record::for_node(3, 'A', "BOB", "PARIS"), node_record::unused_record()});
  ASSERT_EQ(file.size(), 106u);
  // Offset 1 is the unused byte and offset 3 the second byte of the number, both blank. The name
  // and city are filled up to 25 and 24 bytes.
  EXPECT_EQ(file.substr(0, 53), "A 3 BOB" + blanks(22) + "PARIS" + blanks(19));
  EXPECT_EQ(file.substr(53), blanks(53));
  const node_record back = node_record::from_bytes(file.substr(0, 53));
  EXPECT_EQ(back.status, 'A');
  // Two bytes in the file, "3 ", but the blank is trimmed on reading.
  EXPECT_EQ(back.number, "3");
  EXPECT_EQ(back.city, "PARIS");
}
