// A real call from start-up to exit: the caller the host left in
// PCBOARD.SYS, the caller's USERS record, and what the door hands back to
// the host when the caller logs off through the door, quits to the board,
// or when the sysop runs a local call.
#include <gtest/gtest.h>

#include "tests/e2e/real_call.h"

using namespace real_call;

namespace {

// The two shapes of PCBOARD.SYS a host leaves: the 128 bytes of the usual
// host, and a longer one whose record is whole and followed by bytes of its
// own.
struct sys_shape {
  const char* name;
  std::size_t length;
  std::size_t tail;
};
const sys_shape shapes[] = {
    {"128 bytes", 128, 0}, {"200 bytes with a tail", 144, 56}, {"the longest tail", 144, 1000}};

void shape(board_files& f, const sys_shape& s) {
  f.sys.length = s.length;
  f.sys.tail = s.tail ? host_pattern(s.tail + 3).substr(3) : "";
}

// Conference byte and word as the door refreshes them from the user record
// at write-back; the word only when the file holds it.
void expect_conference_refreshed(std::string& image, std::size_t length) {
  image[65] = 3;
  if (length > 142) {
    image[142] = 0x02;
    image[143] = 0x01;
  }
}

}  // namespace

TEST(RealCall, AMessageLeftAndTheCallerLoggedOffByTheDoor) {
  // The second call was the caller's second today: the minutes add up.
  // The third had minutes credited by the host: they add to the time left
  // and do not count as used.
  const struct {
    const char* last_date_on;
    int16_t credit_minutes;
    uint16_t added_minutes;
    const char* left;
    uint16_t minutes_today;
  } days[] = {{"920520", 0, 0, "55", 6}, {"920526", 0, 0, "55", 33 + 6}, {"920526", 2, 3, "60", 33 + 6 - 2}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(shapes[i].name);
    board b;
    board_files f = caller_files();
    shape(f, shapes[i]);
    f.users.record(2).last_date_on = days[i].last_date_on;
    f.sys.credit_minutes = days[i].credit_minutes;
    f.sys.added_minutes = days[i].added_minutes;
    ASSERT_TRUE(f.write_to(b));
    const std::string sys_before = *b.read("PCBOARD.SYS");

    auto r = start_door(b);
    ASSERT_TRUE(r->start());
    ASSERT_TRUE(to_menu(*r));
    EXPECT_NE(r->output().find(std::string("<\x1b[0;1;35m") + days[i].left + " "), std::string::npos)
        << "of 60 minutes, 5 used";
    ASSERT_TRUE(leave_message(*r, "See you at the meeting", "Y"));
    const exit_status s = r->wait_exit();
    EXPECT_TRUE(s.exited && s.code == 0) << s << "\n" << printable(r->output());
    EXPECT_NE(r->output().find("Minutes Used: 6\r\n"), std::string::npos);

    // The caller log: the three lines of a door-initiated logoff, nothing
    // else, each 62 characters and CR LF.
    const auto log = b.read_lines("CALLER");
    ASSERT_TRUE(log);
    EXPECT_TRUE(log->well_formed);
    EXPECT_EQ(log->lines, logoff_lines(6, "05-26-92", "10:05", "JOHN DOE", "Automatically"));

    // PCBOARD.SYS keeps its length; the caller is gone from it: blanks from
    // offset 9 to 127 but the conference byte; the toggles before them, the
    // bytes after them and the tail as the host left them.
    const std::string sys_after = *b.read("PCBOARD.SYS");
    std::string expected = sys_before;
    for (std::size_t at = 9; at < 128; ++at) expected[at] = ' ';
    expect_conference_refreshed(expected, shapes[i].length);
    EXPECT_EQ(sys_after, expected) << sys_differences(expected, sys_after);

    // The USERS record: the logoff's date, time and minutes, every other
    // byte as it was; the sysop's record untouched.
    const auto users = read_users_file(b);
    ASSERT_TRUE(users);
    ASSERT_EQ(users->records.size(), 2u);
    EXPECT_TRUE(users->partial.empty());
    user_record want = f.users.record(2);
    want.last_date_on = "920526";
    want.last_time_on = "10:00";
    want.minutes_today = days[i].minutes_today;
    EXPECT_EQ(users->record(2).bytes(), want.bytes())
        << user_differences(want.bytes(), users->record(2).bytes());
    EXPECT_EQ(users->record(1).bytes(), f.users.record(1).bytes());
  }
}

TEST(RealCall, QuittingToTheBoardWritesPcboardSysBackWhole) {
  for (const sys_shape& s : shapes) {
    SCOPED_TRACE(s.name);
    board b;
    board_files f = caller_files();
    shape(f, s);
    ASSERT_TRUE(f.write_to(b));
    const std::string sys_before = *b.read("PCBOARD.SYS");
    const std::string users_before = *b.read("USERS");
    backdate(b, "USERS");

    auto r = start_door(b);
    ASSERT_TRUE(r->start());
    ASSERT_TRUE(to_menu(*r));
    // A message left, the logoff question passed with Enter, then Q.
    ASSERT_TRUE(leave_message(*r, "Back to the board", ""));
    ASSERT_TRUE(r->wait_for("uit ? "));
    r->type_line("Q");
    const exit_status st = r->wait_exit();
    EXPECT_TRUE(st.exited && st.code == 0) << st << "\n" << printable(r->output());
    EXPECT_EQ(r->output().find("Minutes Used"), std::string::npos);

    // Every byte as the host left it but the minutes left (60 allowed, 5
    // used) and the conference fields taken from the user record.
    const std::string sys_after = *b.read("PCBOARD.SYS");
    std::string expected = sys_before;
    expected[109] = 55;
    expected[110] = 0;
    expect_conference_refreshed(expected, s.length);
    EXPECT_EQ(sys_after, expected) << sys_differences(expected, sys_after);

    // The record is written back unchanged, and no logoff was logged.
    EXPECT_EQ(*b.read("USERS"), users_before) << user_differences(users_before, *b.read("USERS"));
    EXPECT_FALSE(still_backdated(b, "USERS")) << "the caller's record was not written back";
    EXPECT_FALSE(b.exists("CALLER"));
  }
}

TEST(RealCall, ALocalCallReadsPcboardDatAndRecordOneAndNeverTouchesPcboardSys) {
  board b;
  board_files f = caller_files();
  // Where PCBOARD.DAT puts them, so a call that did not read it would not
  // find them.
  f.dat.users_path("C:\\MAIN\\USERS").caller_log_path("C:\\LOGS\\CALLER");
  f.users.record(1).city = "SYSOPVILLE";
  // No caller in it: a door that read it would end at once.
  f.sys.full_name_field = "";
  ASSERT_TRUE(f.write_to(b));
  ASSERT_TRUE(b.make_dir("LOGS"));
  const host_snapshot before = snapshot(b, "MAIN/USERS");

  auto r = start_door(b, "", default_clock(), true);
  ASSERT_TRUE(r->start());
  ASSERT_TRUE(to_menu(*r));
  EXPECT_NE(r->output().find("SYSOPVILLE"), std::string::npos) << "record 1 on the status rows";
  EXPECT_EQ(r->output().find("SPRINGFIELD"), std::string::npos);
  EXPECT_NE(r->output().find("<120 minutes left> "), std::string::npos)
      << "two hours for the sysop, without graphics";
  r->type_line("Q");
  const exit_status s = r->wait_exit();
  EXPECT_TRUE(s.exited && s.code == 0) << s << "\n" << printable(r->output());

  EXPECT_EQ(b.read("PCBOARD.SYS"), before.pcboard_sys);
  EXPECT_TRUE(still_backdated(b, "PCBOARD.SYS")) << "PCBOARD.SYS was rewritten";
  EXPECT_EQ(b.read("MAIN/USERS"), before.users) << "record 1 goes back as it was read";
  EXPECT_FALSE(still_backdated(b, "MAIN/USERS")) << "record 1 was not written back";

  const auto log = b.read_lines("LOGS/CALLER");
  ASSERT_TRUE(log);
  std::string logon = "05-26-92 (10:05)  SYSOP (Local) quillet";
  logon.resize(62, ' ');
  EXPECT_EQ(log->lines, std::vector<std::string>{logon});
}

TEST(RealCall, TheCallersRecordAsTheScreensShowIt) {
  // The welcome screen names what the door derived from PCBOARD.SYS, the
  // USERS record and PCBOARD.DAT.
  const char* screen = "SEC=@SECURITY@ CONF=$CONFNUM$ LEFT=@BYTESLEFT@ SCRATCH=$SCRATCH$ NAME=$NAME$ FIRST=$FIRST$\r\n";
  const struct {
    const char* what;
    bool enforced;
    const char* expiration;
    uint8_t last_conference;
    uint16_t kbytes_allowed;
    int64_t bytes_today;
    const char* extension;  // PCBOARD.DAT line 96; nothing: the line says nothing
    const char* shown;
  } cases[] = {
      {"expired yesterday", true, "920525", 3, 1024, 24 * 1024, ".ARJ",
       "SEC=5 CONF=3 LEFT=1,100k SCRATCH=7.ARJ"},
      {"expiring today", true, "920526", 255, 1024, 0, nullptr, "SEC=10 CONF=258 LEFT=1,124k SCRATCH=7.ZIP"},
      {"no expiration date", true, "000000", 0, 0, 300 * 1024, ".ZIP", "SEC=10 CONF=258 LEFT=0k SCRATCH=7.ZIP"},
      {"expiration not enforced", false, "920101", 3, 32767, 999999, ".ZIP",
       "SEC=10 CONF=3 LEFT=Unlimited SCRATCH=7.ZIP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    board b;
    board_files f = caller_files();
    f.dat.expiration_enforced(c.enforced);
    if (c.extension) {
      f.dat.compressed_ext(c.extension);
    } else {
      f.dat.lines_written(95);
    }
    f.sys.kbytes_allowed = c.kbytes_allowed;
    user_record& user = f.users.record(2);
    user.expiration_date = c.expiration;
    user.expired_security = 5;
    user.last_conference = c.last_conference;
    user.bytes_today = c.bytes_today;
    user.extra_kbytes = 100;
    user.file_name_number = 7;
    ASSERT_TRUE(f.write_to(b));
    ASSERT_TRUE(b.write("QWELCOME", screen));
    auto r = start_door(b);
    ASSERT_TRUE(r->start());
    ASSERT_TRUE(r->wait_for(std::string(c.shown) + " NAME=JOHN DOE FIRST=JOHN\r\n"));
    ASSERT_TRUE(to_menu(*r));
    r->type_line("Q");
    const exit_status s = r->wait_exit();
    EXPECT_TRUE(s.exited && s.code == 0) << s;
  }
}

TEST(RealCall, ACallerOnTheLineLoggedOffByTheDoor) {
  // The same logoff for a caller on the line: told the minutes, then the
  // line is dropped before the door writes the host's files back.
  board b;
  board_files f = caller_files();
  f.sys.connect_text = "9600";
  ASSERT_TRUE(f.write_to(b));
  caller_line line;
  auto r = start_door(b, "", clock_at(1992, 5, 26, 10, 5, 0, 10));
  r->line(line);
  ASSERT_TRUE(r->start());
  ASSERT_TRUE(dialogue(*r, line).run({
      {"Press (Enter) to continue: ", enter},
      {"uit ? ", answer("E")},
      {"---)", answer("From afar")},
      {"(Enter=yes)? ", enter},
      {"(Enter=no)? ", answer("Y")},
      {"Minutes Used: 6\r\n"},
  }));
  EXPECT_TRUE(line.received().wait_end(std::chrono::milliseconds(5000))) << "the door hung up";
  const exit_status s = r->wait_exit();
  EXPECT_TRUE(s.exited && s.code == 0) << s;
  EXPECT_NE(r->output().find("Drop Carrier ....  "), std::string::npos);
  const auto log = b.read_lines("CALLER");
  ASSERT_TRUE(log);
  EXPECT_EQ(log->lines, logoff_lines(6, "05-26-92", "10:05", "JOHN DOE", "Automatically"));
  EXPECT_EQ(read_pcboard_sys(b)->full_name_field, "");
}
