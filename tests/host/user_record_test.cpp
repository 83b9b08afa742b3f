// The caller's USERS record: read by its number, the values derived from
// it, the write-back, and the K-bytes left.
#include "host/user_record.h"

#include <string>

#include <gtest/gtest.h>

#include "host_fixture.h"

namespace {

namespace usr = support::usr;
namespace sys = support::sys;

// Each test starts with a USERS file of ten 400-byte records and the caller's number set to 3.
// Tests change the file or the in-memory records, then compare the results with a fresh
// user_record(3).
class user_record_test : public host_test::host_fixture {
 protected:
  void SetUp() override {
    host_fixture::SetUp();
    drive.write("PCB/USERS", host_test::users_bytes(10));
    support::savestr(support::board.dat.users_path, "C:\\PCB\\USERS");
    // The fill blanks the whole PCBOARD.SYS image, so it has to come before the fields are set.
    support::board.pcb.fill(' ');
    support::board.pcb.set_word(sys::user_number, 3);
    support::board.pcb.set_text(sys::full_name_field, "JOHN DOE");
  }

  // Puts a changed record 3 into the file.
  void store(const support::user_rec& rec) {
    std::string file = bytes_of("PCB/USERS");
    // Record numbers start at 1, so record 3 begins at (3 - 1) * 400 = 800. Replacing 400 bytes
    // with 400 keeps the file's size and the other records.
    file.replace(800, 400, reinterpret_cast<const char*>(rec.bytes), 400);
    drive.write("PCB/USERS", file);
  }
};

TEST_F(user_record_test, LoadsTheRecordOfTheCallersNumber) {
  host::load_user();
  support::user_rec expected = host_test::user_record(3);
  EXPECT_EQ(std::memcmp(support::board.user.bytes, expected.bytes, 400), 0);
  EXPECT_EQ(support::run.caller_full_name, "JOHN DOE");
  EXPECT_EQ(support::run.caller_security, 20);
  EXPECT_EQ(support::run.caller_conference, 4);
}

TEST_F(user_record_test, TheExpiredLevelOnlyAfterTheDateWhenEnforced) {
  // The fake clock's day is 26 May 1992.
  struct expiry {
    const char* date;
    bool enforced;
    int16_t security;
  };
  const expiry cases[] = {
      {"920525", true, 5},   // the day before: expired
      {"920526", true, 20},  // today: not yet
      {"930101", true, 20},
      {"000000", true, 20},  // none
      {"011231", true, 20},  // '0' first: none, even though it sorts low
      {"920525", false, 20},
  };
  for (const expiry& e : cases) {
    // A fresh record for each case keeps an earlier date from carrying over. Its normal level is
    // 20; 5 is the expired one.
    support::user_rec rec = host_test::user_record(3);
    rec.set_text(usr::expiration_date, e.date);
    store(rec);
    support::board.dat.expiration_enforced = e.enforced;
    host::load_user();
    EXPECT_EQ(support::run.caller_security, e.security) << e.date << " " << e.enforced;
  }
}

TEST_F(user_record_test, ConferenceFromTheByteUnless0Or255) {
  for (uint8_t byte : {uint8_t{0}, uint8_t{4}, uint8_t{254}, uint8_t{255}}) {
    support::user_rec rec = host_test::user_record(3);
    rec.set_byte(usr::last_conference, byte);
    // 300 does not fit in a byte, so the result shows which field was used.
    rec.set_word(usr::conference_word, 300);
    store(rec);
    host::load_user();
    EXPECT_EQ(support::run.caller_conference, byte == 0 || byte == 255 ? 300 : byte) << int(byte);
  }
}

TEST_F(user_record_test, SaveWritesOnlyTheCallersRecord) {
  std::string before = bytes_of("PCB/USERS");
  host::load_user();
  support::board.user.set_text(usr::last_time_on, "12:34");
  host::save_user();
  std::string after = bytes_of("PCB/USERS");
  ASSERT_EQ(after.size(), before.size());
  // Bytes 0 to 799 hold records 1 and 2, and those from 1200 on hold records 4 to 10.
  EXPECT_EQ(after.substr(0, 800), before.substr(0, 800));
  EXPECT_EQ(after.substr(1200), before.substr(1200));
  support::user_rec expected = host_test::user_record(3);
  expected.set_text(usr::last_time_on, "12:34");
  EXPECT_EQ(after.substr(800, 400), std::string(reinterpret_cast<const char*>(expected.bytes), 400));
  // Loading set this to 4; after the save it is 0, while the conference stored in the record is
  // unchanged.
  EXPECT_EQ(support::run.caller_conference, 0);
}

TEST_F(user_record_test, UserNumbersOutsideTheFileEndTheDoor) {
  struct number_case {
    uint16_t number;
    std::string message;
  };
  // The index read is the number less one. 11 gives index 10, which equals the record count and
  // fails only at the read, at 10 * 400 = 4000. 12 gives 11, beyond the count, and 0 wraps to
  // 65535 in 16 bits.
  const number_case cases[] = {
      {11, "READ FAILURE, FN=C:\\PCB\\USERS B=400 N=0 P=4000"},
      {12, "ATTEMPTED READ BEYOND EOF, FN=C:\\PCB\\USERS N=11 EOF=10"},
      {0, "ATTEMPTED READ BEYOND EOF, FN=C:\\PCB\\USERS N=65535 EOF=10"},
  };
  for (const number_case& c : cases) {
    support::board.pcb.set_word(sys::user_number, c.number);
    // The load runs in a child process, so its exit leaves the test running; the log file it wrote
    // remains for the next check.
    EXPECT_EXIT(host::load_user(), ::testing::ExitedWithCode(99), "");
    EXPECT_NE(error_log().find(" Error: " + c.message + "\r\n"), std::string::npos) << c.number;
    // Removed so that the next case cannot match an old message.
    std::filesystem::remove(drive / "$door.err");
  }
}

TEST_F(user_record_test, KbytesLeftIsHeldWithin0To65535) {
  // 300 K-bytes downloaded today as an MBF double: 307200 = 0.5859375 * 2^19.
  const uint8_t k300[8] = {0, 0, 0, 0, 0, 0, 0x16, 0x93};
  // The last byte is the exponent plus 128: 0x93 = 147 = 128 + 19. The fraction 150/256 is 0x96,
  // stored as 0x16 because the sign takes the place of its leading 1 bit.
  ASSERT_EQ(support::mbf_double_to_long(k300), 307200);
  struct kbytes_case {
    uint16_t allowed;
    uint16_t extra;
    uint16_t left;
  };
  // Left is allowed plus extra less the 300 used: 500 + 100 - 300 = 300. The last row's 130770 is
  // capped at 65535.
  const kbytes_case cases[] = {
      {0, 0, 0},           // not negative
      {500, 0, 200},
      {500, 100, 300},
      {32767, 0, 32767},   // unlimited: today's bytes do not count
      {65535, 65535, 65535},
  };
  for (const kbytes_case& c : cases) {
    support::board.pcb.set_word(sys::kbytes_allowed, c.allowed);
    support::board.user.set_word(usr::extra_kbytes, c.extra);
    std::memcpy(support::board.user.bytes + usr::bytes_today.offset, k300, 8);
    EXPECT_EQ(host::kbytes_left(), c.left) << c.allowed << "+" << c.extra;
  }
}

}  // namespace
