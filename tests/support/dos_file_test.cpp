/*
 * Runs the file layer on a scratch directory with a fake clock, a recorded console and faults
 * injected into single file calls. The first tests check the handle calls: which errors are
 * retried, what is printed, how long the pause lasts, and what last_dos_error and result_word hold
 * afterwards. The later ones check text files built on those calls, which buffer 128 bytes,
 * replace a file only at close and take a failed append back out. Some tests fork real processes
 * to check locking and clean-up at exit.
 */
#include "support/dos_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_layer_fixture.h"
#include "platform/services.h"
#include "support/false_alarms.h"

namespace {

using namespace support;
using platform::file_call;
using platform::file_fault;

using dos_file = file_layer_test;

// Builds the line the layer is expected to print, its leading blank included. An error with a text
// of its own appears as that text, another as its number.
std::string diagnostic(const std::string& error, const std::string& name, const std::string& op) {
  return " DOS error [" + error + "] on file [" + name + "] during [" + op + "]";
}

// Leading blanks and a plus sign are accepted; trailing characters, zero and negative numbers fall
// back to 5. The value is kept to 16 signed bits: 65539 - 65536 gives 3, while 32768 turns
// negative and so gives 5.
TEST_F(dos_file, RetryCountComesFromTheEnvironment) {
  struct {
    const char* value;  // null: not set
    int16_t count;
  } cases[] = {
      {nullptr, 5}, {"", 5},     {"0", 5},     {"abc", 5},     {"3", 3},      {" 7", 7},
      {"7x", 5},    {"7 ", 5},   {"+4", 4},    {"-2", 5},      {"65539", 3},  {"32768", 5},
      {"99999999999", 5},
  };
  for (const auto& c : cases) {
    use_retry_count(9);  // so that every case shows what it sets
    env.variables.erase("RETRY_COUNT");
    if (c.value) env.variables["RETRY_COUNT"] = c.value;
    load_retry_count();
    EXPECT_EQ(support::file_layer().retry_count, c.count) << (c.value ? c.value : "(unset)");
  }
}

TEST_F(dos_file, AMissingFileOpensSilentlyAndAtOnce) {
  EXPECT_EQ(file_open("NONE.TXT", 0), -1);
  EXPECT_EQ(console.written, "");
  EXPECT_EQ(clock.slept_ms(), 0);
  // One call shows that error 2 is not retried. Its code also ends up in result_word, where other
  // failed opens leave 65535.
  EXPECT_EQ(faults->calls(file_call::open), 1);
  EXPECT_EQ(support::file_layer().last_dos_error, 2);
  EXPECT_EQ(support::file_layer().result_word, 2);
}

TEST_F(dos_file, AMissingDirectoryGivesOneDiagnosticAndOnePause) {
  EXPECT_EQ(file_open("NODIR\\X.TXT", 0), -1);
  EXPECT_EQ(console_lines(), std::vector<std::string>{diagnostic("DIR NOT FOUND", "NODIR\\X.TXT", "OPEN")});
  EXPECT_EQ(pauses(), 1);
  EXPECT_EQ(faults->calls(file_call::open), 1);
  // 65535 is the -1 of a failed call in 16 bits; the cause is kept apart, in last_dos_error.
  EXPECT_EQ(support::file_layer().result_word, 65535);
  EXPECT_EQ(support::file_layer().last_dos_error, 3);
}

TEST_F(dos_file, OpenRetriesEveryErrorButAMissingFileOrDirectory) {
  struct {
    uint16_t error;
    int attempts;
    const char* text;
  } cases[] = {{2, 1, nullptr}, {3, 1, "DIR NOT FOUND"}, {5, 4, "ACCESS DENIED"},
               {4, 4, "4"},     {32, 4, "32"},          {33, 4, "33"}};
  board.write("SHARED.DAT", "x");
  for (const auto& c : cases) {
    use_lock_wait(50);
    use_retry_count(4);
    console.written.clear();
    int64_t slept_before = clock.slept_ms();
    // A fault names the call, the file, the first call it strikes, how many calls it strikes and
    // the error. A count of 0 has no end, so the number of attempts shows the retry limit and not
    // a recovery.
    faults->inject({file_call::open, "SHARED.DAT", 1, 0, c.error});
    EXPECT_EQ(file_open("SHARED.DAT", 2), -1);
    EXPECT_EQ(faults->calls(file_call::open), c.attempts) << c.error;
    std::vector<std::string> expected;
    if (c.text) expected.assign(c.attempts, diagnostic(c.text, "SHARED.DAT", "OPEN"));
    EXPECT_EQ(console_lines(), expected) << c.error;
    // Dividing by the 3000 ms of a pause counts whole pauses and drops the small excess that the
    // clock's steps add. Error 2 has no text and must cause no pause.
    EXPECT_EQ((clock.slept_ms() - slept_before) / 3000, c.text ? c.attempts : 0) << c.error;
  }
}

TEST_F(dos_file, AFileHeldExclusivelyByAnotherProcessFailsAfterTheRetries) {
  board.write("USERS", "record");
  // Through ready the child reports that it holds the lock; through release the parent tells it to
  // let go.
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t holder = fork();
  if (holder == 0) {
    int fd = ::open((board / "USERS").c_str(), O_RDWR);
    ::flock(fd, LOCK_EX);
    char b;
    if (::write(ready[1], "r", 1) != 1) _exit(1);
    (void)!::read(release[0], &b, 1);
    // Ends the child without running the test program's own clean-up a second time. The lock goes
    // when its descriptor closes with the process.
    _exit(0);
  }
  char b;
  // Waits until the lock is held. Without this the open below could come first and succeed.
  ASSERT_EQ(::read(ready[0], &b, 1), 1);
  use_retry_count(3);
  EXPECT_EQ(file_open("USERS", 0), -1);
  EXPECT_EQ(console_lines(), std::vector<std::string>(3, diagnostic("32", "USERS", "OPEN")));
  EXPECT_EQ(pauses(), 3);
  ASSERT_EQ(::write(release[1], "g", 1), 1);
  // The second open must wait for the child's end, because the lock lasts until then.
  waitpid(holder, nullptr, 0);
  int16_t h = file_open("USERS", 0);
  EXPECT_NE(h, -1);
  file_close(h);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

TEST_F(dos_file, NamesAreTrimmedAtTheEndAndBlankNamesMakeNoCall) {
  board.write("X.TXT", "x");
  EXPECT_EQ(file_open("     ", 0), -1);
  EXPECT_EQ(file_create(" \t "), -1);
  EXPECT_FALSE(file_exists("  "));
  file_delete("   ");
  // The four counts are added up, so a single call that got through with a blank name would show.
  EXPECT_EQ(faults->calls(file_call::open) + faults->calls(file_call::create) +
                faults->calls(file_call::find_first) + faults->calls(file_call::remove),
            0);
  EXPECT_EQ(console.written, "");
  EXPECT_EQ(support::file_layer().result_word, 65535);

  // The trailing blanks are gone before the name reaches the file service, as the call count for
  // X.TXT shows.
  int16_t h = file_open("X.TXT  ", 0);
  EXPECT_NE(h, -1);
  EXPECT_EQ(support::file_layer().cur_file_name, "X.TXT");
  EXPECT_EQ(faults->calls(file_call::open, "X.TXT"), 1);
  file_close(h);
  EXPECT_EQ(file_open(" X.TXT", 0), -1);  // leading blanks stay
  EXPECT_EQ(support::file_layer().cur_file_name, " X.TXT");
}

TEST_F(dos_file, HandlesRememberTheNamesTheyWereOpenedWith) {
  board.write("A.TXT", "a");
  int16_t a = file_open("A.TXT", 0);
  int16_t b = file_create("B.TXT");
  EXPECT_EQ(a, 5);
  EXPECT_EQ(b, 6);
  // The name table starts at handle 2, so handle 5 has slot 3 and handle 6 slot 4.
  EXPECT_EQ(support::file_layer().handle_names[a - 2], "A.TXT");
  EXPECT_EQ(support::file_layer().handle_names[b - 2], "B.TXT");
  file_close(a);
  file_close(b);
}

TEST_F(dos_file, CreateReportsItsFailure) {
  // Create prints its diagnostic with CREAT as the operation, where an open of the same path says
  // OPEN.
  EXPECT_EQ(file_create("NODIR\\NEW.TXT"), -1);
  EXPECT_EQ(console_lines(), std::vector<std::string>{diagnostic("DIR NOT FOUND", "NODIR\\NEW.TXT", "CREAT")});
  EXPECT_EQ(pauses(), 1);
  EXPECT_EQ(support::file_layer().result_word, 65535);
}

TEST_F(dos_file, ReadRetriesOnlyWhileAccessIsDenied) {
  board.write("DATA.DAT", "0123456789");
  int16_t h = file_open("DATA.DAT", 0);
  char buffer[16];
  // The first two reads are denied and the third succeeds: two diagnostics, two pauses, and the
  // caller still gets its four bytes from the start of the file.
  faults->inject({file_call::read, "DATA.DAT", 1, 2, 5});
  EXPECT_EQ(file_read(h, buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  EXPECT_EQ(console_lines(), std::vector<std::string>(2, diagnostic("ACCESS DENIED", "DATA.DAT", "READ")));
  EXPECT_EQ(pauses(), 2);

  console.written.clear();
  faults->clear_faults();
  // Error 6 ends the read at the first attempt, although the fault covers one call and a second
  // try would have worked.
  faults->inject({file_call::read, "DATA.DAT", 1, 1, 6});
  int calls_before = faults->calls(file_call::read);
  EXPECT_EQ(file_read(h, buffer, 4), -1);
  EXPECT_EQ(faults->calls(file_call::read) - calls_before, 1);
  EXPECT_EQ(console_lines(), std::vector<std::string>{diagnostic("6", "DATA.DAT", "READ")});
  EXPECT_EQ(support::file_layer().result_word, 65535);

  faults->clear_faults();
  // Denied without end, so the read gives up after five calls, the retry count in force here.
  faults->inject({file_call::read, "DATA.DAT", 1, 0, 5});
  calls_before = faults->calls(file_call::read);
  EXPECT_EQ(file_read(h, buffer, 4), -1);
  EXPECT_EQ(faults->calls(file_call::read) - calls_before, 5);
  file_close(h);
}

TEST_F(dos_file, ReadsOfMoreThan32767BytesAreCountedWhole) {
  board.write("BIG.DAT", std::string(40000, 'b'));
  int16_t h = file_open("BIG.DAT", 0);
  std::vector<char> buffer(65024);
  // 40000 does not fit a signed 16-bit number, where it would read as -25536 and pass for a
  // failure. The result therefore has to be wider, and result_word unsigned.
  EXPECT_EQ(file_read(h, buffer.data(), 65024), 40000);
  EXPECT_EQ(support::file_layer().result_word, 40000);
  file_close(h);
}

TEST_F(dos_file, WritesSetShortWriteAndReportOnlyFailures) {
  int16_t h = file_create("OUT.DAT");
  file_write(h, "0123456789", 10);
  EXPECT_FALSE(support::file_layer().short_write);
  EXPECT_EQ(support::file_layer().result_word, 10);

  // With error 0 the last field is the number of bytes the call takes: three of ten. That is a
  // short write but no failure, so result_word gives 3 and nothing is printed.
  faults->inject({file_call::write, "OUT.DAT", 1, 1, 0, 3});
  file_write(h, "abcdefghij", 10);
  EXPECT_TRUE(support::file_layer().short_write);
  EXPECT_EQ(support::file_layer().result_word, 3);
  EXPECT_EQ(console.written, "");

  // The count of calls starts afresh at the injection, so this strikes the next write, not the
  // first one ever made on the file.
  faults->inject({file_call::write, "OUT.DAT", 1, 1, 5});
  file_write(h, "abc", 3);
  EXPECT_TRUE(support::file_layer().short_write);
  EXPECT_EQ(support::file_layer().result_word, 65535);
  EXPECT_EQ(console_lines(), std::vector<std::string>{diagnostic("ACCESS DENIED", "OUT.DAT", "WRITE")});
  file_close(h);
  // Only "abc" of the short write arrived. The rest was not tried again, and the refused write
  // left nothing.
  EXPECT_EQ(board.read("OUT.DAT"), "0123456789abc");

  // A full disk is a short write without a diagnostic.
  console.written.clear();
  int16_t full = file_open("/dev/full", 1);
  file_write(full, "abc", 3);
  EXPECT_TRUE(support::file_layer().short_write);
  // The result is 0 and not 65535: a full disk counts as a write of no bytes, not as a refused
  // call.
  EXPECT_EQ(support::file_layer().result_word, 0);
  EXPECT_EQ(console.written, "");
  file_close(full);
}

TEST_F(dos_file, SeeksSetThePositionAndReportFailures) {
  board.write("NODES.DAT", std::string(530, 'n'));
  int16_t h = file_open("NODES.DAT", 0);
  // Record 3 of 53 bytes starts at 3 x 53 = 159. The seeks after it count from the end (530 - 30 =
  // 500) and from the current position (500 + 10 = 510).
  file_seek_record(h, 3, 53, 0);
  EXPECT_EQ(file_position(), 159);
  file_seek(h, -30, 2);
  EXPECT_EQ(file_position(), 500);
  file_seek(h, 10, 1);
  EXPECT_EQ(file_position(), 510);
  EXPECT_EQ(console.written, "");

  // Handle 99 is not open, which gives error 6, and the diagnostic names the file last opened. The
  // third call has a good handle but an origin of 3, which gives error 1.
  file_seek(99, 0, 0);
  file_seek_record(99, 1, 53, 0);
  file_seek(h, 0, 3);
  EXPECT_EQ(console_lines(), (std::vector<std::string>{diagnostic("6", "NODES.DAT", "LSEEK"),
                                                        diagnostic("6", "NODES.DAT", "RSEEK"),
                                                        diagnostic("1", "NODES.DAT", "LSEEK")}));
  EXPECT_EQ(file_position(), 510);  // a failed seek leaves the last position
  file_close(h);
}

TEST_F(dos_file, DeleteAndExistsWorkSilently) {
  board.write("GONE.TXT", "x");
  board.make_dir("SUBDIR");
  EXPECT_TRUE(file_exists("GONE.TXT"));
  EXPECT_TRUE(file_exists("SUBDIR"));  // every attribute: directories count
  file_delete("GONE.TXT");
  EXPECT_FALSE(file_exists("GONE.TXT"));
  // Neither a file already gone nor a missing directory is reported, unlike the same path given to
  // an open.
  file_delete("GONE.TXT");
  file_delete("NODIR\\GONE.TXT");
  EXPECT_EQ(console.written, "");
  EXPECT_EQ(clock.slept_ms(), 0);
}

TEST_F(dos_file, TheDosNameIsMatchedIgnoringCaseOnDriveC) {
  board.write("Board/pcboard.dat", "PCBOARD LINE 1\r\n");
  EXPECT_TRUE(file_exists("C:\\BOARD\\PCBOARD.DAT"));
  text_file f;
  text_assign(f, "C:\\BOARD\\PCBOARD.DAT");
  ASSERT_EQ(text_reset(f), 0);
  counted_str<255> line;
  read_raw_line(f, line, 256);
  EXPECT_EQ(line.view(), "PCBOARD LINE 1");
  text_close(f);

  text_assign(f, "C:\\BOARD\\X.TXT");
  ASSERT_EQ(text_rewrite(f), 0);
  text_write_line(f, "new");
  text_close(f);
  // The new file lands in the existing Board directory: the directory part of the name is matched
  // ignoring case for a file still to be made, too.
  EXPECT_EQ(board.read("Board/X.TXT"), "new\r\n");
}

TEST_F(dos_file, AppendingWritesAtTheFirstEndMarkOfTheLastBlock) {
  // Gives a text of x with one end mark at the given offset.
  auto with_mark = [](std::size_t size, std::size_t mark) {
    std::string bytes(size, 'x');
    bytes[mark] = '\x1a';
    return bytes;
  };
  // Blocks are counted from the start of the file, not back from its end. In a file of 129 bytes
  // the last block is byte 128 alone, so a mark at 127 is not seen and the text goes to the end.
  // In one of 128 bytes that same mark is in the last block and is written over.
  struct {
    const char* what;
    std::string before;
    std::size_t point;
  } cases[] = {
      {"empty", "", 0},
      {"300 bytes ending in a mark", with_mark(300, 299), 299},
      {"300 bytes without a mark", std::string(300, 'x'), 300},
      {"a mark inside the last block", with_mark(200, 150), 150},
      {"a mark in an earlier block only", with_mark(256, 10), 256},
      {"a block of exactly 128 ending in a mark", with_mark(128, 127), 127},
      {"one byte past a block", with_mark(129, 127), 129},
  };
  for (const auto& c : cases) {
    board.write("LOG.TXT", c.before);
    text_file f;
    text_assign(f, "LOG.TXT");
    ASSERT_EQ(text_append(f), 0) << c.what;
    EXPECT_EQ(f.mode, text_mode::output);
    text_write(f, "NEW");
    text_close(f);
    std::string expected = c.before;
    // The new text overwrites and does not cut: with a mark at 150 in 200 bytes, bytes 150 to 152
    // change and 153 to 199 stay. At a point equal to the size the replace simply adds to the end.
    expected.replace(c.point, 3, "NEW");
    EXPECT_EQ(board.read("LOG.TXT"), expected) << c.what;
  }
  text_file f;
  text_assign(f, "FRESH.TXT");
  // An append to a file that does not exist creates it.
  ASSERT_EQ(text_append(f), 0);
  text_write_line(f, "first");
  text_close(f);
  EXPECT_EQ(board.read("FRESH.TXT"), "first\r\n");
  EXPECT_EQ(console.written, "");
}

// The append rule starts the next entry at the first mark of the last
// block: a mark inside an entry would have the rest of it written over.
TEST_F(dos_file, AnAppendedTextNeverHoldsAnEndOfFileMark) {
  board.write("ERRORS.LOG", "old\r\n");
  for (int round = 0; round < 2; ++round) {
    text_file f;
    text_assign(f, "ERRORS.LOG");
    ASSERT_EQ(round ? text_append_stream(f) : text_append(f), 0);
    // The literals are split after \x1a because D is a hex digit and would otherwise be read as
    // part of the escape. Both ways of appending must turn the mark into a blank.
    text_write_line(f, round ? "JOHN\x1a" "DOE stream" : "JOHN\x1a" "DOE entry");
    text_close(f);
  }
  EXPECT_EQ(board.read("ERRORS.LOG"), "old\r\nJOHN DOE entry\r\nJOHN DOE stream\r\n");
  // A rewritten file keeps every byte it is given.
  text_file f;
  text_assign(f, "REPORT.TXT");
  ASSERT_EQ(text_rewrite(f), 0);
  text_write(f, "a\x1a" "b");
  text_close(f);
  EXPECT_EQ(board.read("REPORT.TXT"), "a\x1a" "b");
}

TEST_F(dos_file, AppendingToAFileThatAppearsMeanwhileKeepsItsText) {
  // Another node creates the log between the existence test and the
  // create: what it wrote must survive.
  board.write("CALLER.LOG", "OTHER NODE\r\n");
  // The lookup fails although the file is there, so the append goes on as if it had to create it.
  // Emptying the file at that point would lose the other node's line.
  faults->inject({file_call::find_first, "CALLER.LOG"});
  text_file f;
  text_assign(f, "CALLER.LOG");
  ASSERT_EQ(text_append(f), 0);
  text_write_line(f, "THIS NODE");
  text_close(f);
  EXPECT_EQ(board.read("CALLER.LOG"), "OTHER NODE\r\nTHIS NODE\r\n");
  EXPECT_EQ(console.written, "");
}

TEST_F(dos_file, AMissingInputFileGivesIoResultTwoWithoutADiagnostic) {
  text_file f;
  text_assign(f, "NONE.CFG");
  // The result is the DOS error itself for a missing file; for a missing directory, below, it is
  // 65535 and one diagnostic is printed.
  EXPECT_EQ(text_reset(f), 2);
  EXPECT_EQ(f.mode, text_mode::closed);
  EXPECT_EQ(f.handle, -1);
  EXPECT_EQ(console.written, "");

  text_assign(f, "NODIR\\NONE.CFG");
  EXPECT_EQ(text_reset(f), 65535);
  EXPECT_EQ(console_lines().size(), 1u);

  text_file never_assigned;
  // A text file that was never given a name must be refused with an error.
  EXPECT_NE(text_rewrite(never_assigned), 0);
}

// The hidden names in a directory: a rewrite's new file while it is made.
std::vector<std::string> hidden_in(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      // The entries for the directory itself and its parent also begin with a dot and have to be
      // left out.
      if (n != "." && n != ".." && n[0] == '.') names.push_back(n);
    }
    closedir(d);
  }
  return names;
}

TEST_F(dos_file, TextReachesTheDiskIn128ByteBlocksAndAtClose) {
  board.write("REPORT.TXT", "the old report");
  text_file f;
  text_assign(f, "REPORT.TXT");
  ASSERT_EQ(text_rewrite(f), 0);
  // The text goes to the new file beside the report, which keeps its name
  // and its old text until the close.
  auto size = [&] {
    // Exactly one hidden file is expected; with none or several the size is given as -1, which
    // fails the comparisons below.
    std::vector<std::string> made = hidden_in(board.path());
    struct stat st;
    return made.size() == 1 && stat((board / made[0]).c_str(), &st) == 0 ? st.st_size : -1;
  };
  text_write(f, std::string(100, 'a'));
  // 100 bytes stay in the buffer. The next 28 fill the block of 128, which goes out at once, and
  // the five of "end" with its CR LF wait for the close.
  EXPECT_EQ(size(), 0);
  text_write(f, std::string(28, 'b'));
  EXPECT_EQ(size(), 128);
  text_write_line(f, "end");
  EXPECT_EQ(size(), 128);
  EXPECT_EQ(board.read("REPORT.TXT"), "the old report");
  text_close(f);
  EXPECT_FALSE(f.write_failed);
  EXPECT_EQ(board.read("REPORT.TXT"), std::string(100, 'a') + std::string(28, 'b') + "end\r\n");
  // The new file has taken the report's name, so nothing hidden may be left behind.
  EXPECT_TRUE(hidden_in(board.path()).empty());
}

// The false alarm is given at the test's last line, where its table is
// destroyed: the pragma has to take in the whole test.
FALSE_ALARM_GCC_AGGREGATE_UNINITIALIZED_BEGIN
TEST_F(dos_file, ARewriteThatFailsLeavesTheOldFileAsItWas) {
  struct {
    const char* what;
    file_fault fault;
    std::vector<std::string> diagnostics;
  } cases[] = {
      {"the first block comes up short", {file_call::write, "REPORT.TXT", 1, 1, 0, 10}, {}},
      {"the last block is refused", {file_call::write, "REPORT.TXT", 3, 1, 5}, {diagnostic("ACCESS DENIED", "REPORT.TXT", "WRITE")}},
      {"the new file cannot take the name", {file_call::commit, "REPORT.TXT", 1, 1, 5}, {diagnostic("ACCESS DENIED", "REPORT.TXT", "CLOSE")}},
  };
  for (const auto& c : cases) {
    board.write("REPORT.TXT", "the old report");
    faults->clear_faults();
    faults->inject(c.fault);
    console.written.clear();
    text_file f;
    text_assign(f, "REPORT.TXT");
    ASSERT_EQ(text_rewrite(f), 0) << c.what;
    // 300 bytes make blocks of 128, 128 and 44. The first row's fault strikes the first block; the
    // second row's strikes write 3, the remainder that goes out at close.
    text_write(f, std::string(300, 'n'));
    text_close(f);
    EXPECT_TRUE(f.write_failed) << c.what;
    // Whichever step failed, the new file is dropped and never takes the name. Only a refused call
    // prints a diagnostic; the short write shows in write_failed alone.
    EXPECT_EQ(board.read("REPORT.TXT"), "the old report") << c.what;
    EXPECT_TRUE(hidden_in(board.path()).empty()) << c.what;
    EXPECT_EQ(console_lines(), c.diagnostics) << c.what;
  }
  // The old report can be held open by a reader all the while.
  faults->clear_faults();
  int16_t reader = file_open("REPORT.TXT", 0);
  text_file f;
  text_assign(f, "REPORT.TXT");
  ASSERT_EQ(text_rewrite(f), 0);
  text_write(f, "the new report");
  text_close(f);
  EXPECT_FALSE(f.write_failed);
  // Zeroed, so that the 14 bytes read below end as a C string.
  char old_text[32] = {};
  // The handle was opened before the rewrite and still reads the old text, because the new file
  // takes over the name and the old one is not written into.
  EXPECT_EQ(file_read(reader, old_text, sizeof old_text), 14);
  EXPECT_EQ(std::string(old_text), "the old report");
  file_close(reader);
  EXPECT_EQ(board.read("REPORT.TXT"), "the new report");
}
FALSE_ALARM_GCC_AGGREGATE_UNINITIALIZED_END

TEST_F(dos_file, AFailedAppendCutsTheFileBackToWhatItHeld) {
  // 61 + 2 + 150 + 2 = 215 bytes, more than one block, so a fault on the second write finds part
  // of the entry already in the file.
  const std::string entry = std::string(61, '*') + "\r\n" + std::string(150, 'e') + "\r\n";
  struct {
    const char* what;
    // Without a value the file does not exist before the append.
    std::optional<std::string> before;
    file_fault fault;
  } cases[] = {
      {"a new file, its first block short", std::nullopt, {file_call::write, "SYSOP.RPT", 1, 1, 0, 100}},
      {"a file without a mark, the second block short", std::string(300, 'o'), {file_call::write, "SYSOP.RPT", 2, 1, 0, 7}},
      {"a mark and bytes after it in the last block", std::string(200, 'o') + "\x1a\x1a" + "junk", {file_call::write, "SYSOP.RPT", 2, 1, 0, 0}},
      {"a refused write", std::string(130, 'o') + "\x1a", {file_call::write, "SYSOP.RPT", 1, 1, 5}},
  };
  for (const auto& c : cases) {
    if (c.before)
      board.write("SYSOP.RPT", *c.before);
    else
      unlink((board / "SYSOP.RPT").c_str());
    faults->clear_faults();
    faults->inject(c.fault);
    text_file f;
    text_assign(f, "SYSOP.RPT");
    ASSERT_EQ(text_append(f), 0) << c.what;
    text_write(f, entry);
    text_close(f);
    EXPECT_TRUE(f.write_failed) << c.what;
    // The whole earlier content must be back, including an end mark and the bytes after it that
    // the first block had already overwritten. A file that did not exist is compared with the
    // empty text.
    EXPECT_EQ(board.read("SYSOP.RPT"), c.before.value_or("")) << c.what;
  }
  // A running record keeps what reached it.
  board.write("CAPTURE", "before ");
  faults->clear_faults();
  // The second write takes five bytes and then stops. A stream append is not rolled back, so 128 +
  // 5 characters stay behind the old text, where text_append would have removed them.
  faults->inject({file_call::write, "CAPTURE", 2, 1, 0, 5});
  text_file f;
  text_assign(f, "CAPTURE");
  ASSERT_EQ(text_append_stream(f), 0);
  text_write(f, std::string(200, 'c'));
  text_close(f);
  EXPECT_TRUE(f.write_failed);
  EXPECT_EQ(board.read("CAPTURE"), "before " + std::string(128 + 5, 'c'));
}

TEST_F(dos_file, AnEntryStillBeingAppendedWhenTheProgramEndsIsTakenBackOut) {
  board.write("SYSOP.RPT", "old entry\r\n\x1a");
  // The append runs in a child, so that the exit hooks and the end of the process do not touch the
  // test program.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    text_file f;
    text_assign(f, "SYSOP.RPT");
    if (text_append(f) != 0) _exit(1);
    text_write(f, std::string(200, 'h'));  // one block already on the disk
    platform::run_exit_hooks();            // as a signal or a fatal error ends the door
    // _exit runs no exit handlers, so it is the hooks called above that have to undo the entry.
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A status of 1 would mean that the append did not even open, and the comparison below would
  // then prove nothing.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The end mark is back as well, though the entry had been written over it.
  EXPECT_EQ(board.read("SYSOP.RPT"), "old entry\r\n\x1a");
}

TEST_F(dos_file, TextLinesEndAtCrLfCrOrLfAndTheFileAtItsMark) {
  // The 200 characters reach across a block boundary of 128, and the text behind the mark must not
  // appear as a line.
  board.write("DOOR.CFG", "one\r\ntwo\nthree\rfour\r\n\r\n" + std::string(200, 'L') + "\r\nlast\x1a" + "hidden");
  text_file f;
  text_assign(f, "DOOR.CFG");
  ASSERT_EQ(text_reset(f), 0);
  std::vector<std::string> lines;
  counted_str<255> line;
  while (text_read_line(f, line)) lines.push_back(line.str());
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "four", "", std::string(200, 'L'), "last"}));
  EXPECT_TRUE(text_eof(f));
  text_close(f);

  // A line longer than the text it goes into is cut, and the next line
  // starts where it should.
  board.write("SHORT.CFG", "abcdefgh\r\nX");
  text_assign(f, "SHORT.CFG");
  ASSERT_EQ(text_reset(f), 0);
  counted_str<4> small;
  EXPECT_TRUE(text_read_line(f, small));
  EXPECT_EQ(small.view(), "abcd");
  // The cut-off "efgh" is consumed together with its line end, so the next read gives X and not
  // the remainder.
  EXPECT_FALSE(text_eof(f));
  EXPECT_TRUE(text_read_line(f, small));
  EXPECT_EQ(small.view(), "X");
  EXPECT_FALSE(text_read_line(f, small));
  text_close(f);
}

// Each call's result, until "\x1a" has come back twice.
std::vector<std::string> raw_lines(const std::string& bytes, uint16_t limit, platform::temp_dir& board) {
  board.write("RAW.DAT", bytes);
  text_file f;
  text_assign(f, "RAW.DAT");
  EXPECT_EQ(text_reset(f), 0);
  std::vector<std::string> lines;
  int ends = 0;
  // A mark at the start of a line gives the same "\x1a" as the end of the data, and more lines may
  // follow it, so one alone does not prove the end. The cap of 100 stops a reader that never gets
  // there.
  while (ends < 2 && lines.size() < 100) {
    // Filled beforehand, so that a call which fails to clear the text shows up, above all on an
    // empty line.
    counted_str<255> line = "left over";
    read_raw_line(f, line, limit);
    lines.push_back(line.str());
    ends += line.view() == "\x1a";
  }
  text_close(f);
  return lines;
}

TEST_F(dos_file, ReadRawLineSplitsLinesAsTheLineReaderNeedsThem) {
  std::string long_line;
  // The letters run in a cycle, so a character lost or doubled at a split changes the comparison.
  for (int i = 0; i < 300; ++i) long_line += static_cast<char>('A' + i % 26);
  struct {
    const char* what;
    std::string bytes;
    uint16_t limit;
    std::vector<std::string> lines;
  } cases[] = {
      {"CR LF, then a last line without one", "AB\r\nXY", 256, {"AB", "XY", "\x1a", "\x1a"}},
      {"empty lines stay", "\r\n\nA\n", 256, {"", "", "A", "\x1a", "\x1a"}},
      {"a mark ends the line and is consumed", "AB\x1a" "CD\r\n\x1a" "EF", 256, {"AB", "CD", "\x1a", "EF", "\x1a"}},
      {"control and high bytes are kept", "\x01\t\x80\xff\r\n", 256, {"\x01\t\x80\xff", "\x1a", "\x1a"}},
      {"a lone CR is skipped", "A\rB\n", 256, {"AB", "\x1a", "\x1a"}},
      {"300 characters at limit 256", long_line, 256, {long_line.substr(0, 255), long_line.substr(256), "\x1a", "\x1a"}},
      {"limit 4: each dropped byte splits the line", "ABCDEFGH\r\n", 4, {"ABC", "EFG", "", "\x1a", "\x1a"}},
      {"exactly limit - 1", "ABC\r\nD", 4, {"ABC", "D", "\x1a", "\x1a"}},
  };
  // A line holds limit - 1 characters, and the one that no longer fits is dropped and ends it. At
  // limit 4, ABCDEFGH gives ABC, loses D, gives EFG, loses H, and the CR LF then ends an empty
  // line. At 256 the long line keeps characters 0 to 254, loses 255 and goes on from 256.
  for (const auto& c : cases) EXPECT_EQ(raw_lines(c.bytes, c.limit, board), c.lines) << c.what;
}

TEST_F(dos_file, ReadRawLineTakesAFailedRefillAsTheEndWithoutRetrying) {
  board.write("RAW.DAT", "AB\r\nCD\r\n");
  text_file f;
  text_assign(f, "RAW.DAT");
  ASSERT_EQ(text_reset(f), 0);
  // Injected after the reset, so it strikes the first refill; the reset itself has read nothing,
  // as the count of one below confirms.
  faults->inject({file_call::read, "RAW.DAT", 1, 1, 5});
  counted_str<255> line;
  read_raw_line(f, line, 256);
  EXPECT_EQ(line.view(), "\x1a");
  EXPECT_EQ(faults->calls(file_call::read), 1);
  EXPECT_EQ(console.written, "");
  // The failure is not remembered: the next call reads again and gets the first line, since no
  // data was consumed.
  read_raw_line(f, line, 256);
  EXPECT_EQ(line.view(), "AB");
  text_close(f);
}

TEST_F(dos_file, AShortWriteStaysOnTheTextFileAfterClosing) {
  text_file f;
  text_assign(f, "/dev/full");
  ASSERT_EQ(text_rewrite(f), 0);
  text_write_line(f, "lost");
  EXPECT_FALSE(f.write_failed);  // still in the buffer
  text_close(f);
  EXPECT_TRUE(f.write_failed);

  // Only one buffer of several came up short: the flag stays, and the old
  // file with it.
  board.write("SYSOP.RPT", "old");
  // The first of three blocks comes up short, so a flag set afresh by each write would be cleared
  // again by the later ones.
  faults->inject({file_call::write, "SYSOP.RPT", 1, 1, 0, 10});
  text_assign(f, "SYSOP.RPT");
  ASSERT_EQ(text_rewrite(f), 0);
  text_write(f, std::string(300, 'r'));
  text_close(f);
  EXPECT_TRUE(f.write_failed);
  EXPECT_EQ(board.read("SYSOP.RPT"), "old");
  // A new open starts clean.
  ASSERT_EQ(text_rewrite(f), 0);
  text_close(f);
  EXPECT_FALSE(f.write_failed);
}

TEST_F(dos_file, TheConsoleTakesEveryWriteAtOnce) {
  console_write("abc");
  EXPECT_EQ(console.written, "abc");
  console_write_line("de");
  EXPECT_EQ(console.written, "abcde\r\n");
  console_write(std::string(300, 'z'));
  // 5 letters, CR LF and 300 more make 307: nothing stays behind in a buffer, not even the part
  // beyond whole blocks.
  EXPECT_EQ(console.written.size(), 307u);

  console.fail_writes = true;
  console_write("x");
  // A console that fails is noted on its text file; the write itself returns nothing to check.
  EXPECT_TRUE(console_text().write_failed);

  // Without a console service, standard output.
  platform::active().screen_out = nullptr;
  ::testing::internal::CaptureStdout();
  console_write("to stdout");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "to stdout");
}

TEST_F(dos_file, DiagnosticsGoToDiagOutWhenItIsSet) {
  text_file capture;
  text_assign(capture, "CAPTURE.TXT");
  ASSERT_EQ(text_rewrite(capture), 0);
  send_diagnostics_to(&capture);
  file_open("NODIR\\X", 0);
  // The layer was given the address of a local variable, so it is taken back before the file is
  // closed and goes out of scope.
  send_diagnostics_to(nullptr);
  text_close(capture);
  EXPECT_EQ(console.written, "");
  EXPECT_EQ(board.read("CAPTURE.TXT"), diagnostic("DIR NOT FOUND", "NODIR\\X", "OPEN") + "\r\n");
}

TEST_F(dos_file, AFailureWhileWritingADiagnosticIsNotReportedAgain) {
  text_file capture;
  text_assign(capture, "CAPTURE.TXT");
  ASSERT_EQ(text_rewrite(capture), 0);
  // Leaves 28 bytes free in the block. The diagnostic is longer than that, so printing it forces a
  // write to the capture file, and that write is refused.
  text_write(capture, std::string(100, 'c'));
  faults->inject({file_call::write, "CAPTURE.TXT", 1, 0, 5});
  send_diagnostics_to(&capture);
  EXPECT_EQ(file_open("NODIR\\X", 0), -1);
  send_diagnostics_to(nullptr);
  // Still the error of the open. The refused write, error 5, must not replace it, nor add a second
  // diagnostic or pause.
  EXPECT_EQ(support::file_layer().last_dos_error, 3);
  EXPECT_EQ(support::file_layer().result_word, 65535);
  EXPECT_EQ(pauses(), 1);
  EXPECT_TRUE(capture.write_failed);
  EXPECT_EQ(console.written, "");
  // Lifted before the close, which would otherwise run into the same refusal.
  faults->clear_faults();
  text_close(capture);
}

TEST_F(dos_file, ThePauseFollowsTheSixteenBitMillisecondCount) {
  // Ticks x 55 kept to 16 bits: from 0 the pause runs its three seconds;
  // from 64000 it ends where the count wraps, after about 1.5 seconds.
  auto pause_from = [&](uint16_t start) {
    // An unsigned count is never below 0, so for a start of 0 the loop does not run and the pause
    // begins at this very time. For 64000 the clock is moved on until the count gets there.
    clock.set(1992, 5, 26, 11, 59, 55, 17);
    while (static_cast<uint16_t>(clock.tick_count() * 55u) < start) clock.advance_ms(1);
    // slept_ms keeps adding up over the test, so the pause is measured as a difference.
    int64_t before = clock.slept_ms();
    pause_after_error();
    return clock.slept_ms() - before;
  };
  int64_t full = pause_from(0);
  EXPECT_GE(full, 3000);
  EXPECT_LT(full, 3100);
  int64_t cut = pause_from(64000);
  // 65536 - 64000 leaves 1536 before the wrap; the bounds leave room for steps of 55.
  EXPECT_GT(cut, 1400);
  EXPECT_LT(cut, 1700);

  platform::active().time = nullptr;
  pause_after_error();  // no clock: nothing to wait on, and no hang
}

TEST_F(dos_file, WithoutAFileServiceCallsFailPlainly) {
  platform::active().files = nullptr;
  // With a single attempt the missing service shows as one diagnostic, carrying error 1.
  use_retry_count(1);
  EXPECT_EQ(file_open("X.TXT", 0), -1);
  EXPECT_EQ(console_lines(), std::vector<std::string>{diagnostic("1", "X.TXT", "OPEN")});
  EXPECT_FALSE(file_exists("X.TXT"));
}

TEST_F(dos_file, TwentyProcessesAppendingAtOnceLoseNoLine) {
  use_lock_wait(1000);
  constexpr int children = 20, sessions = 10, lines_per_session = 3;
  // A line names its child, session and number and is filled up to 90 characters. A session writes
  // 3 x 92 = 276 bytes, more than two blocks, so sessions that were not kept apart would mix
  // within the file.
  auto line_of = [](int child, int session, int n) {
    std::string line = "node " + std::to_string(child) + " session " + std::to_string(session) + " line " +
                       std::to_string(n) + " ";
    while (line.size() < 90) line += static_cast<char>('a' + line.size() % 26);
    return line;
  };
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> pids;
  for (int c = 0; c < children; ++c) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The read below returns when the last write end is closed. A child that kept its own copy
      // open would wait for itself for ever.
      close(go[1]);
      char b;
      (void)!::read(go[0], &b, 1);  // all start when the parent lets go
      int failures = 0;
      for (int s = 0; s < sessions; ++s) {
        text_file f;
        text_assign(f, "SHARED.LOG");
        if (text_append(f) != 0) ++failures;
        for (int n = 0; n < lines_per_session; ++n) text_write_line(f, line_of(c, s, n));
        text_close(f);
        failures += f.write_failed;
      }
      // The count travels as the exit status. At most two failures in each of ten sessions make
      // 20, well within the eight bits a status has.
      _exit(failures);
    }
    pids.push_back(pid);
  }
  close(go[0]);
  // Nothing is written to the pipe; closing this end lets the waiting reads return, so the
  // children start together.
  close(go[1]);
  for (pid_t pid : pids) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  std::vector<std::string> expected, found;
  for (int c = 0; c < children; ++c)
    for (int s = 0; s < sessions; ++s)
      for (int n = 0; n < lines_per_session; ++n) expected.push_back(line_of(c, s, n));
  std::string all = board.read("SHARED.LOG");
  // Splits at CR LF; a piece without one would be an entry cut off in the middle.
  for (std::size_t start = 0; start < all.size();) {
    auto end = all.find("\r\n", start);
    ASSERT_NE(end, std::string::npos) << "a torn last line";
    found.push_back(all.substr(start, end - start));
    start = end + 2;
  }
  // The order in which the processes get the file is open, so both lists are sorted. Comparing all
  // 20 x 10 x 3 = 600 lines still shows one that is lost, doubled or mixed with another.
  std::sort(expected.begin(), expected.end());
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, expected);
}

}  // namespace
