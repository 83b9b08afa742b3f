// Boards in temporary directories, the readers of what a door leaves, and
// the sample board.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/testhost/sample_board.h"
#include "tests/testhost/testhost.h"

using namespace testhost;

namespace {
// Asks the host directly, so a directory can be checked after its board object is gone.
bool path_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}
}  // namespace

TEST(Board, AFreshDirectoryThatGoesAwayWhenThePassingTestEnds) {
  std::string dir;
  {
    board b;
    dir = b.dir();
    ASSERT_TRUE(path_exists(dir));
    EXPECT_TRUE(b.list().empty());
    ASSERT_TRUE(b.write("GEN/WELCOME", "hello\r\n"));
    // The explicit length keeps the leading zero byte; a plain literal would end there and give an
    // empty string. Having a file in a subdirectory and one at the top makes the removal below
    // cover a nested tree.
    ASSERT_TRUE(b.write("PCBOARD.SYS", std::string("\0-1", 3)));
  }
  EXPECT_FALSE(path_exists(dir));

  board kept;
  // The keep request has to survive the move: the inner board takes over both the directory and
  // the flag, and its destructor leaves the directory in place. The test then removes it by hand,
  // which works because it is empty.
  kept.keep();
  dir = kept.dir();
  { board moved(std::move(kept)); }
  EXPECT_TRUE(path_exists(dir)) << "kept on request";
  ::rmdir(dir.c_str());
}

TEST(Board, ReadersTellAMissingFileFromAnEmptyOne) {
  board b;
  b.write("EMPTY", "");
  // Control-Z, a zero byte and 0xFF must come back unchanged, which shows that reading neither
  // stops at a DOS end-of-file mark nor at a terminator.
  b.write("GEN/BLT1", std::string("\x1A\0\xFF", 3));
  ASSERT_TRUE(b.read("EMPTY").has_value());
  EXPECT_EQ(*b.read("EMPTY"), "");
  EXPECT_FALSE(b.read("MISSING").has_value());
  EXPECT_FALSE(b.exists("MISSING"));
  EXPECT_EQ(*b.read("GEN/BLT1"), std::string("\x1A\0\xFF", 3));
  EXPECT_EQ(b.list(), (std::vector<std::string>{"EMPTY", "GEN/"}));
  EXPECT_EQ(b.list("GEN"), (std::vector<std::string>{"BLT1"}));
  EXPECT_FALSE(b.read_lines("MISSING"));
  EXPECT_TRUE(b.remove("EMPTY"));
  EXPECT_FALSE(b.exists("EMPTY"));
}

TEST(Board, DosTextFilesSplitIntoLines) {
  // A final CR LF ends the last line and does not start another, so two line ends alone give two
  // empty lines, not three.
  const struct {
    const char* bytes;
    std::vector<std::string> lines;
    bool well_formed;
  } cases[] = {
      {"", {}, true},
      {"one\r\ntwo\r\n", {"one", "two"}, true},
      {"\r\n\r\n", {"", ""}, true},
      {"one\r\ntwo", {"one", "two"}, false},      // no line end at the end
      {"one\ntwo\r\n", {"one", "two"}, false},    // a bare line feed
      {"o\rne\r\n", {"o\rne"}, false},            // a stray carriage return
  };
  for (const auto& c : cases) {
    const text_lines got = split_dos_lines(c.bytes);
    EXPECT_EQ(got.lines, c.lines) << printable(c.bytes);
    EXPECT_EQ(got.well_formed, c.well_formed) << printable(c.bytes);
  }
}

TEST(BoardFiles, AWholeBoardWithTheUsersFileWherePcboardDatPutsIt) {
  board b;
  board_files files;
  files.dat.users_path("C:\\MAIN\\USERS");
  files.sys.full_name_field = "MARY SMITH";
  ASSERT_TRUE(files.write_to(b));
  // There is no USERS entry at the top level, only MAIN/, because write_to follows the path set
  // above. That is also why reading under the default name finds nothing further down.
  EXPECT_EQ(b.list(), (std::vector<std::string>{"MAIN/", "PCBOARD.DAT", "PCBOARD.SYS", "QUILLET.CFG"}));
  const auto users = read_users_file(b, "MAIN/USERS");
  ASSERT_TRUE(users);
  ASSERT_EQ(users->records.size(), 2u);
  EXPECT_EQ(users->record(1).security, 110);
  const auto sys = read_pcboard_sys(b);
  ASSERT_TRUE(sys);
  EXPECT_EQ(sys->full_name_field, "MARY SMITH");
  EXPECT_FALSE(read_users_file(b));
  EXPECT_EQ(files.sys.user_number, 2) << "the default caller is on record 2";

  files.dat.users_path("D:\\USERS");
  // The macro catches the failure that write_to records, so the test passes only if that message
  // appears.
  EXPECT_NONFATAL_FAILURE(files.write_to(b), "outside the board");
}

TEST(BoardFiles, DosPathsOnDriveCNameFilesInTheBoard) {
  EXPECT_EQ(board_name_of("C:\\USERS"), "USERS");
  EXPECT_EQ(board_name_of("c:\\GEN\\BLT1"), "GEN/BLT1");
  EXPECT_EQ(board_name_of("C:/GEN/BLT1"), "GEN/BLT1");
  // Another drive and a path without a drive are both refused, not taken as relative to the board.
  EXPECT_EQ(board_name_of("D:\\USERS"), std::nullopt);
  EXPECT_EQ(board_name_of("USERS"), std::nullopt);
}

TEST(SampleBoard, ItsFilesAgreeWithOneAnother) {
  board b;
  std::string error;
  // The sample is laid out for 23:58, the time the logon fields are checked against below.
  ASSERT_TRUE(lay_out_sample_board(b.path("sample"), sample_board_source(), 23, 58, error)) << error;
  // This board only borrows the directory; b owns the tree above it and removes the sample along
  // with it.
  const board sample = board::at(b.path("sample"));

  ASSERT_TRUE(sample.read_lines("PCBOARD.DAT"));
  const text_lines dat = *sample.read_lines("PCBOARD.DAT");
  EXPECT_TRUE(dat.well_formed);
  // Fatal on a wrong count, since the checks below index straight into the lines.
  ASSERT_EQ(dat.lines.size(), 150u);
  EXPECT_EQ(dat.lines[0].substr(20, 2), "14");
  const text_lines cfg = split_dos_lines(*sample.read("QUILLET.CFG"));
  EXPECT_TRUE(cfg.well_formed);
  ASSERT_EQ(cfg.lines.size(), 9u);
  // Lines are counted from 1 here, so 2 to 4 are indexes 1 to 3. Only the form of the path is
  // checked, not that the report exists.
  for (std::size_t line = 2; line <= 4; ++line) {
    EXPECT_TRUE(board_name_of(cfg.lines[line - 1])) << "report path inside the board: " << cfg.lines[line - 1];
  }
  // Every file the configuration and PCBOARD.DAT name is there.
  for (const std::string& path : {cfg.lines[4], dat.lines[28], dat.lines[40], dat.lines[46]}) {
    const auto name = board_name_of(path);
    ASSERT_TRUE(name) << path;
    EXPECT_TRUE(sample.exists(*name)) << path;
  }

  const pcboard_sys sys = pcboard_sys::from_bytes(*sample.read("PCBOARD.SYS"));
  EXPECT_EQ(sys.length, 128u);
  EXPECT_EQ(sys.connect_text, "Local");
  // The sample's caller is record 1, the sysop, unlike the default of board_files, where it is
  // record 2.
  EXPECT_EQ(sys.user_number, 1);
  // Minutes since midnight: 23 * 60 + 58 = 1438, the same moment as the text field on the next
  // line.
  EXPECT_EQ(sys.logon_minute, 23 * 60 + 58);
  EXPECT_EQ(sys.logon_time, "23:58");
  const users_file users = users_file::from_bytes(*sample.read("USERS"));
  ASSERT_GE(users.records.size(), 1u);
  EXPECT_TRUE(users.partial.empty());
  EXPECT_EQ(users.record(1).security, 110) << "record 1 is the sysop";
  // A remainder of zero means the file holds whole node records, with no cut-off one at the end.
  EXPECT_EQ(sample.read("NODES")->size() % node_record::record_size, 0u);
}
