/*
 * Runs the POSIX file layer against real temporary directories and checks that it behaves as DOS
 * would: names matched without regard to case, DOS error codes, handles, locks and attributes. The
 * fixture maps two directories to drives C: and D: through environment variables, and the tests
 * then work through fs and look at the result from the host side. Some steps change the
 * directories behind the layer's back, since it must not answer from an outdated listing.
 * Process-wide limits and exit hooks are tried in a forked child, which reports only through its
 * exit code.
 */
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/doubles/fakes.h"
#include "platform/doubles/temp_dir.h"
#include "platform/posix.h"
#include "platform/services.h"

namespace {

using namespace platform;

// A board on drive C: C:\Board\pcboard.dat as a sysop's unpacking left it,
// and a drive D: elsewhere. Locks are waited for briefly.
class posix_files : public ::testing::Test {
 protected:
  temp_dir c_drive;
  temp_dir d_drive;
  fake_environment env;
  // Declared last, so it is destroyed first, while the environment and the directories it was
  // built on still exist.
  std::unique_ptr<file_system> fs;

  void SetUp() override {
    c_drive.write("Board/pcboard.dat", "DATA");
    c_drive.make_dir("Board/Nodes");
    env.variables["TARVIK_DRIVE_C"] = c_drive.path();
    env.variables["TARVIK_DRIVE_D"] = d_drive.path();
    fs = make_posix_file_system(env, posix_file_options{50, 2});
  }

  // A failed open is reported but does not stop the test: the caller then gets -1, the value a
  // failed call carries, and goes on with a handle that is not valid.
  int16_t must_open(std::string_view name, open_access access) {
    dos_result r = fs->open(name, access);
    EXPECT_TRUE(r.ok()) << name << " error " << r.error;
    return static_cast<int16_t>(r.value);
  }
};

// Runs body in a child process and gives its exit code, so that limits set
// there (open files, file size) stay there.
int in_child(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST_F(posix_files, DosNamesMapToHostPaths) {
  // The current directory decides the names without a drive or a leading backslash: PCBOARD.DAT is
  // looked up in Board, and so is C:NEW.TXT, since the current directory lies on C:.
  scoped_cwd cwd(c_drive / "Board");
  struct {
    std::string dos_name;
    std::string host;
  } cases[] = {
      {"C:\\BOARD\\PCBOARD.DAT", c_drive / "Board/pcboard.dat"},
      {"c:/board/Pcboard.Dat", c_drive / "Board/pcboard.dat"},
      {"C:\\\\BOARD\\.\\PCBOARD.DAT", c_drive / "Board/pcboard.dat"},
      {"PCBOARD.DAT", c_drive / "Board/pcboard.dat"},
      {"NODES\\NODE1", c_drive / "Board/Nodes/NODE1"},
      {"\\BOARD\\NEW.TXT", c_drive / "Board/NEW.TXT"},
      {"C:NEW.TXT", c_drive / "Board/NEW.TXT"},
      {"D:\\X.TXT", d_drive / "X.TXT"},
      {"D:X.TXT", d_drive / "X.TXT"},
      {c_drive / "BOARD/PCBOARD.DAT", c_drive / "Board/pcboard.dat"},
      {std::string("C:\\BOARD\\PCBOARD.DAT\0TAIL", 25), c_drive / "Board/pcboard.dat"},
      {"Q:\\X.TXT", ""},
  };
  // Directories are matched to their real case while a missing last part stays as typed, so
  // NODES\NODE1 becomes Nodes/NODE1. The 25-byte name holds a zero byte after 20 characters, and
  // the name ends there as a DOS string does. Q: has no directory, which gives an empty path.
  for (const auto& c : cases) EXPECT_EQ(fs->host_path(c.dos_name), c.host) << c.dos_name;
}

TEST_F(posix_files, RootAndDriveRelativeNamesFollowTheDriveOfTheCurrentDirectory) {
  d_drive.make_dir("Sub");
  scoped_cwd cwd(d_drive / "Sub");
  EXPECT_EQ(fs->host_path("\\X.TXT"), d_drive / "X.TXT");
  EXPECT_EQ(fs->host_path("D:X.TXT"), d_drive / "Sub/X.TXT");
  // The current directory is on D:, so a relative name on C: starts at that drive's root. No
  // separate current directory is remembered for each drive.
  EXPECT_EQ(fs->host_path("C:X.TXT"), c_drive / "X.TXT");
}

TEST_F(posix_files, CaseIsMatchedOnlyWhereTheExactNameIsMissing) {
  c_drive.write("Board/REPORT.txt", "1");
  c_drive.write("Board/Report.txt", "2");
  c_drive.write("Board/report.TXT", "3");
  // The exact name wins; of several others, the first in byte order.
  EXPECT_EQ(fs->host_path("C:\\BOARD\\report.TXT"), c_drive / "Board/report.TXT");
  // No entry is spelled REPORT.TXT, so all three files are candidates. Upper case sorts before
  // lower case in byte order, which puts REPORT.txt ahead of Report.txt and report.TXT.
  EXPECT_EQ(fs->host_path("C:\\BOARD\\REPORT.TXT"), c_drive / "Board/REPORT.txt");
  // A name that matches nothing is kept as given, directories matched.
  dos_result r = fs->create("C:\\BOARD\\NODES\\NEW.TXT");
  ASSERT_TRUE(r.ok());
  fs->close(static_cast<int16_t>(r.value));
  EXPECT_TRUE(c_drive.exists("Board/Nodes/NEW.TXT"));
}

// Names are matched against directory listings the file layer keeps; other
// programs change the directory meanwhile, mostly within the same tick of
// the clock the directory is stamped with. Every lookup sees the directory as
// it is.
TEST_F(posix_files, ChangesMadeBehindTheLayersBackAreSeenAtOnce) {
  const std::string board = c_drive / "Board";
  const std::string dos = "C:\\BOARD\\NEWS.TXT";
  // The rounds run without a pause so that many changes share one timestamp. A listing trusted
  // merely because the directory's time had not moved would give an outdated name here.
  for (int round = 0; round < 20; ++round) {
    EXPECT_EQ(fs->host_path(dos), board + "/NEWS.TXT") << round;
    ASSERT_EQ(::close(::open((board + "/news.txt").c_str(), O_CREAT | O_WRONLY, 0644)), 0);
    EXPECT_EQ(fs->host_path(dos), board + "/news.txt") << round;
    // A rename leaves the number of entries as it was, so only the names themselves tell that
    // something changed.
    ASSERT_EQ(::rename((board + "/news.txt").c_str(), (board + "/News.Txt").c_str()), 0);
    EXPECT_EQ(fs->host_path(dos), board + "/News.Txt") << round;
    // Of two, the first in byte order.
    ASSERT_EQ(::close(::open((board + "/NEWS.txt").c_str(), O_CREAT | O_WRONLY, 0644)), 0);
    EXPECT_EQ(fs->host_path(dos), board + "/NEWS.txt") << round;
    ASSERT_EQ(::unlink((board + "/NEWS.txt").c_str()), 0);
    EXPECT_EQ(fs->host_path(dos), board + "/News.Txt") << round;
    ASSERT_EQ(::unlink((board + "/News.Txt").c_str()), 0);
    // A directory on the way, made and removed.
    EXPECT_EQ(fs->host_path("C:\\BOARD\\MSGS\\A.TXT"), board + "/MSGS/A.TXT") << round;
    // A.TXT itself is never made. Only the directory part changes, from MSGS kept as typed to the
    // real msgs, so listings of the parent directories have to be current too.
    ASSERT_EQ(::mkdir((board + "/msgs").c_str(), 0755), 0);
    EXPECT_EQ(fs->host_path("C:\\BOARD\\MSGS\\A.TXT"), board + "/msgs/A.TXT") << round;
    ASSERT_EQ(::rmdir((board + "/msgs").c_str()), 0);
  }
  EXPECT_EQ(fs->host_path(dos), board + "/NEWS.TXT");

  // And once the directory has stood still a while.
  usleep(30 * 1000);
  // By now the directory's last change lies clearly in the past, and a listing may be kept with
  // more confidence. The file made next must still be noticed.
  EXPECT_EQ(fs->host_path(dos), board + "/NEWS.TXT");
  ASSERT_EQ(::close(::open((board + "/news.txt").c_str(), O_CREAT | O_WRONLY, 0644)), 0);
  EXPECT_EQ(fs->host_path(dos), board + "/news.txt");
}

TEST_F(posix_files, ChangesMadeThroughTheLayerAreSeenByItsNextLookup) {
  c_drive.write("Board/old.dat", "OLD");
  EXPECT_EQ(fs->host_path("C:\\BOARD\\OLD.DAT"), c_drive / "Board/old.dat");
  ASSERT_TRUE(fs->rename("C:\\BOARD\\OLD.DAT", "C:\\BOARD\\NODES\\OLD.DAT").ok());
  // The lookup before the rename found old.dat, so an answer remembered from then would be wrong
  // here. Both the old directory and the new one have to be seen afresh.
  EXPECT_FALSE(fs->find_first("C:\\BOARD\\OLD.DAT", attr_any));
  EXPECT_EQ(fs->open("C:\\BOARD\\OLD.DAT", open_access::read).error, dos_file_not_found);
  EXPECT_TRUE(fs->find_first("C:\\BOARD\\NODES\\old.dat", attr_any));
  ASSERT_TRUE(fs->remove("C:\\BOARD\\NODES\\OLD.DAT").ok());
  EXPECT_FALSE(fs->find_first("C:\\BOARD\\NODES\\old.dat", attr_any));

  dos_result r = fs->create_new("C:\\BOARD\\caller");
  ASSERT_TRUE(r.ok());
  fs->close(static_cast<int16_t>(r.value));
  // The host would allow caller and CALLER side by side. The existing name has to be matched
  // without regard to case before the file is made, or two callers could both believe they created
  // it.
  EXPECT_EQ(fs->create_new("C:\\BOARD\\CALLER").error, dos_file_exists);
  EXPECT_EQ(fs->host_path("C:\\BOARD\\CALLER"), c_drive / "Board/caller");
}

TEST_F(posix_files, ADirectoryOfTenThousandFilesIsMatchedNameByName) {
  const std::string area = c_drive / "Board/Files";
  ASSERT_EQ(::mkdir(area.c_str(), 0755), 0);
  for (int n = 0; n < 10000; ++n) {
    std::string name = area + "/file" + std::to_string(n) + (n % 2 ? ".zip" : ".ZIP");
    ASSERT_EQ(::close(::open(name.c_str(), O_CREAT | O_WRONLY, 0644)), 0);
  }
  // The step is odd, so the sample alternates between .ZIP and .zip files: FILE97.ZIP has to find
  // file97.zip. The name ending in .ZI is only the start of a real one and must not match; it
  // comes back as typed, below the matched directory.
  for (int n = 0; n < 10000; n += 97) {
    std::string zip = n % 2 ? ".zip" : ".ZIP";
    std::string real = area + "/file" + std::to_string(n) + zip;
    EXPECT_EQ(fs->host_path("C:\\BOARD\\FILES\\FILE" + std::to_string(n) + ".ZIP"), real);
    EXPECT_EQ(fs->host_path("C:\\BOARD\\FILES\\file" + std::to_string(n) + zip), real);  // exact
    EXPECT_EQ(fs->host_path("C:\\BOARD\\FILES\\FILE" + std::to_string(n) + ".ZI"),
              area + "/FILE" + std::to_string(n) + ".ZI");
  }
  // The files run from 0 to 9999, so this is the first number without one.
  EXPECT_EQ(fs->open("C:\\BOARD\\FILES\\FILE10000.ZIP", open_access::read).error, dos_file_not_found);
  dos_result r = fs->open("C:\\BOARD\\FILES\\FILE9999.ZIP", open_access::read);
  EXPECT_TRUE(r.ok());
  fs->close(static_cast<int16_t>(r.value));
}

TEST_F(posix_files, HostErrorsBecomeDosErrorCodes) {
  // Opened before the table because several rows use it. The rows run in order, and the one that
  // closes it twice has to stay after those that need it open.
  int16_t reader = must_open("C:\\BOARD\\PCBOARD.DAT", open_access::read);
  char byte;
  struct {
    const char* what;
    std::function<dos_result()> call;
    uint16_t error;
  } cases[] = {
      {"missing file", [&] { return fs->open("C:\\BOARD\\NONE.DAT", open_access::read); }, 2},
      {"missing directory", [&] { return fs->open("C:\\NONE\\X.DAT", open_access::read); }, 3},
      {"a file on the way", [&] { return fs->open("C:\\BOARD\\PCBOARD.DAT\\X", open_access::read); }, 3},
      {"a drive without a directory", [&] { return fs->open("Q:\\X.DAT", open_access::read); }, 3},
      {"create in a missing directory", [&] { return fs->create("C:\\NONE\\X.DAT"); }, 3},
      {"a directory opened as a file", [&] { return fs->open("C:\\BOARD", open_access::read); }, 5},
      {"a directory created over", [&] { return fs->create("C:\\BOARD\\NODES"); }, 5},
      {"a directory removed", [&] { return fs->remove("C:\\BOARD\\NODES"); }, 5},
      {"missing file removed", [&] { return fs->remove("C:\\BOARD\\NONE"); }, 2},
      {"missing directory entered", [&] { return fs->change_dir("C:\\NONE"); }, 3},
      {"missing file renamed", [&] { return fs->rename("C:\\BOARD\\NONE", "C:\\BOARD\\OTHER"); }, 2},
      {"rename into a missing directory", [&] { return fs->rename("C:\\BOARD\\PCBOARD.DAT", "C:\\NONE\\X"); }, 3},
      {"rename onto an existing file",
       [&] { return fs->rename("C:\\BOARD\\PCBOARD.DAT", "C:\\BOARD\\PCBOARD.DAT"); }, 5},
      {"a write on a read-only handle", [&] { return fs->write(reader, "x", 1); }, 5},
      {"a seek before the start", [&] { return fs->seek(reader, -1, seek_from::start); }, 1},
      {"a handle never opened", [&] { return fs->read(99, &byte, 1); }, 6},
      {"a standard device handle", [&] { return fs->write(1, "x", 1); }, 6},
      {"a handle closed twice", [&] { fs->close(reader); return fs->close(reader); }, 6},
  };
  // Code 2 means that the last part of the name is missing, 3 that something on the way to it is
  // missing or no directory. 5 is a refusal and 6 a bad handle. Unlike rename() on the host, a
  // rename onto an existing name is refused, even when both names are the same file.
  for (const auto& c : cases) {
    dos_result r = c.call();
    EXPECT_EQ(r.error, c.error) << c.what;
    EXPECT_EQ(r.value, -1) << c.what;
  }
  // None of the refused calls may have touched the file, the attempted write and renames included.
  EXPECT_EQ(c_drive.read("Board/pcboard.dat"), "DATA");
}

TEST_F(posix_files, HandlesAreTheLowestFreeFromFive) {
  int16_t a = must_open("C:\\BOARD\\PCBOARD.DAT", open_access::read);
  int16_t b = must_open("C:\\BOARD\\PCBOARD.DAT", open_access::read);
  int16_t c = must_open("C:\\BOARD\\PCBOARD.DAT", open_access::read);
  EXPECT_EQ(a, 5);
  EXPECT_EQ(b, 6);
  EXPECT_EQ(c, 7);
  // Freeing 6 while 5 and 7 stay open shows that the gap is filled first, before 8 is used.
  fs->close(b);
  EXPECT_EQ(must_open("C:\\BOARD\\PCBOARD.DAT", open_access::read), 6);
}

TEST_F(posix_files, RunningOutOfHandlesIsTooManyOpenFiles) {
  // The host's limit on descriptors.
  EXPECT_EQ(in_child([&] {
              // The limit of 16 descriptors is reached well before 32 opens. The child returns 0
              // for the right error, 1 for another one and 2 if no open failed at all.
              rlimit few{16, 16};
              setrlimit(RLIMIT_NOFILE, &few);
              for (int i = 0; i < 32; ++i) {
                dos_result r = fs->open("C:\\BOARD\\PCBOARD.DAT", open_access::read);
                if (!r.ok()) return r.error == dos_too_many_open_files ? 0 : 1;
              }
              return 2;
            }),
            0);
  // DOS's own: handles up to 254.
  int opened = 0;
  dos_result r;
  while ((r = fs->open("C:\\BOARD\\PCBOARD.DAT", open_access::read)).ok()) ++opened;
  // Handles 5 to 254 make 250. The handles stay open on purpose, since closing one would free its
  // number for the next open.
  EXPECT_EQ(opened, 250);
  EXPECT_EQ(r.error, dos_too_many_open_files);
}

TEST_F(posix_files, ReadWriteAndSeekWorkOnHandles) {
  dos_result created = fs->create("C:\\BOARD\\NEW.DAT");
  ASSERT_TRUE(created.ok());
  auto h = static_cast<int16_t>(created.value);
  EXPECT_EQ(fs->write(h, "hello world", 11).value, 11);
  EXPECT_EQ(fs->write(h, "", 0).value, 0);
  // The text is 11 bytes long. From 6, a read of 16 gives the 5 bytes left, and the next gives 0,
  // which is the end of the file and no error. Five back from the end is 6 again, and two further
  // on is 8.
  EXPECT_EQ(fs->seek(h, 6, seek_from::start).value, 6);
  char buffer[16] = {};
  EXPECT_EQ(fs->read(h, buffer, sizeof buffer).value, 5);
  EXPECT_EQ(std::string(buffer), "world");
  EXPECT_EQ(fs->read(h, buffer, sizeof buffer).value, 0);
  EXPECT_EQ(fs->seek(h, -5, seek_from::end).value, 6);
  EXPECT_EQ(fs->seek(h, 2, seek_from::current).value, 8);
  EXPECT_TRUE(fs->close(h).ok());
  EXPECT_EQ(c_drive.read("Board/NEW.DAT"), "hello world");
}

TEST_F(posix_files, CreateTruncatesAndOpenForWritingKeeps) {
  // Opening for writing starts at offset 0 and cuts nothing, so one byte written turns DATA into
  // dATA. create empties the same file, and under its existing lower-case name.
  auto h = static_cast<int16_t>(fs->open("C:\\BOARD\\PCBOARD.DAT", open_access::write).value);
  fs->write(h, "d", 1);
  fs->close(h);
  EXPECT_EQ(c_drive.read("Board/pcboard.dat"), "dATA");
  h = static_cast<int16_t>(fs->create("C:\\BOARD\\PCBOARD.DAT").value);
  fs->close(h);
  EXPECT_EQ(c_drive.read("Board/pcboard.dat"), "");
}

TEST_F(posix_files, WritersExcludeEveryoneAndReadersHoldNothingBetweenReads) {
  const char* name = "C:\\BOARD\\PCBOARD.DAT";
  int16_t reader = must_open(name, open_access::read);
  int16_t second_reader = must_open(name, open_access::read);
  char byte = 0;
  // The read takes its lock and gives it back before returning; otherwise the open for writing
  // that follows would meet a sharing violation.
  ASSERT_EQ(fs->read(reader, &byte, 1).value, 1);
  // Readers that keep the file open keep no writer out.
  int16_t writer = must_open(name, open_access::read_write);
  // While the writer has it, a read waits within the bound, then meets the
  // lock as DOS readers do (access denied, which they retry); so does an
  // open for reading (a sharing conflict), and every other writer.
  EXPECT_EQ(fs->read(second_reader, &byte, 1).error, dos_access_denied);
  EXPECT_EQ(fs->open(name, open_access::read).error, dos_sharing_violation);
  EXPECT_EQ(fs->open(name, open_access::write).error, dos_sharing_violation);
  // create() waits before it truncates: the text is still there.
  EXPECT_EQ(fs->create(name).error, dos_sharing_violation);
  EXPECT_EQ(c_drive.read("Board/pcboard.dat"), "DATA");
  // The name is taken, and that is the answer whether or not the file is locked.
  EXPECT_EQ(fs->create_new(name).error, dos_file_exists);
  fs->close(writer);
  // Closing gives the lock back: the readers read on.
  dos_result r = fs->read(second_reader, &byte, 1);
  EXPECT_TRUE(r.ok() && r.value == 1 && byte == 'D') << r.error;
  fs->close(reader);
  fs->close(second_reader);
  // Both readers have read and are closed, and a new writer gets in at once, so no lock was left
  // behind.
  fs->close(must_open(name, open_access::write));
}

// Hidden names beside the file: what a replacement leaves while it is made.
std::vector<std::string> hidden_in(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != ".." && n[0] == '.') names.push_back(n);
    }
    closedir(d);
  }
  return names;
}

// Reads on from the handle's current position, not from the start. An error ends the loop just as
// the end of the file does, so a short result can mean either.
std::string read_handle(file_system& fs, int16_t h) {
  std::string text;
  char buffer[64];
  for (dos_result r; (r = fs.read(h, buffer, sizeof buffer)).ok() && r.value > 0;) text.append(buffer, r.value);
  return text;
}

TEST_F(posix_files, AReplacementTakesTheFilesPlaceWholeAtCommit) {
  const std::string path = c_drive / "Board/pcboard.dat";
  // The mode is set to 0640 so that the later check can tell whether the replacement took over the
  // old file's permissions or got those of a new file.
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  // Opened before the replacement, this handle keeps the old file itself. The commit changes only
  // which file the name leads to, so the old text can still be read here to its end.
  int16_t old_reader = must_open("C:\\BOARD\\PCBOARD.DAT", open_access::read);
  dos_result r = fs->create_replacement("C:\\BOARD\\PCBOARD.DAT");
  ASSERT_TRUE(r.ok()) << r.error;
  auto h = static_cast<int16_t>(r.value);
  fs->write(h, "NEW ", 4);
  // Until the commit, the name is the old file's, and the new one is a
  // hidden name of its own.
  EXPECT_EQ(c_drive.read("Board/pcboard.dat"), "DATA");
  EXPECT_EQ(hidden_in(c_drive / "Board").size(), 1u);
  fs->write(h, "TEXT", 4);
  ASSERT_TRUE(fs->commit(h).ok());
  EXPECT_EQ(c_drive.read("Board/pcboard.dat"), "NEW TEXT");
  EXPECT_TRUE(hidden_in(c_drive / "Board").empty());
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // The reader that had the old file still reads it, whole.
  EXPECT_EQ(read_handle(*fs, old_reader), "DATA");
  fs->close(old_reader);
  EXPECT_FALSE(fs->close(h).ok()) << "commit closes the handle";

  // A new file made this way gets the permissions create() would give it.
  r = fs->create_replacement("C:\\BOARD\\FRESH.TXT");
  ASSERT_TRUE(r.ok());
  ASSERT_TRUE(fs->commit(static_cast<int16_t>(r.value)).ok());
  EXPECT_EQ(c_drive.read("Board/FRESH.TXT"), "");
  // The mask can only be read by setting it, so it is set to 0 and put back at once. With a mask
  // of 022 a new file would have mode 0644.
  const mode_t mask = umask(0);
  umask(mask);
  ASSERT_EQ(stat((c_drive / "Board/FRESH.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
}

TEST_F(posix_files, AReplacementNotCommittedLeavesTheOldFile) {
  // Closed without commit (a write failed).
  dos_result r = fs->create_replacement("C:\\BOARD\\PCBOARD.DAT");
  ASSERT_TRUE(r.ok());
  fs->write(static_cast<int16_t>(r.value), "HALF", 4);
  // A plain close throws the unfinished text away. Only commit puts it under the real name.
  fs->close(static_cast<int16_t>(r.value));
  EXPECT_EQ(c_drive.read("Board/pcboard.dat"), "DATA");
  EXPECT_TRUE(hidden_in(c_drive / "Board").empty());
  // Still open when the program ends (a signal, a fatal error): the exit
  // hooks remove it.
  EXPECT_EQ(in_child([&] {
              dos_result open = fs->create_replacement("C:\\BOARD\\PCBOARD.DAT");
              if (!open.ok()) return 1;
              fs->write(static_cast<int16_t>(open.value), "HALF", 4);
              // Called by hand because in_child ends with _exit, which runs no exit handlers. The
              // child works in the parent's directories, so the checks below see whether the
              // hidden file is gone.
              run_exit_hooks();
              return 0;
            }),
            0);
  EXPECT_EQ(c_drive.read("Board/pcboard.dat"), "DATA");
  EXPECT_TRUE(hidden_in(c_drive / "Board").empty());
  // A commit that cannot rename (a directory took the name meanwhile).
  r = fs->create_replacement("C:\\BOARD\\REPORT.TXT");
  ASSERT_TRUE(r.ok());
  // The name was free when the replacement began. A file cannot be renamed over a directory, so
  // the commit has to fail, and it must still clear away its hidden file.
  c_drive.make_dir("Board/REPORT.TXT");
  EXPECT_FALSE(fs->commit(static_cast<int16_t>(r.value)).ok());
  EXPECT_TRUE(hidden_in(c_drive / "Board").empty());
}

TEST_F(posix_files, WhatCannotBeReplacedIsWrittenInPlace) {
  // A link stays a link; the file it names is replaced.
  c_drive.write("Board/real.txt", "OLD");
  ASSERT_EQ(symlink("real.txt", (c_drive / "Board/LINK.TXT").c_str()), 0);
  dos_result r = fs->create_replacement("C:\\BOARD\\LINK.TXT");
  ASSERT_TRUE(r.ok());
  fs->write(static_cast<int16_t>(r.value), "NEW", 3);
  ASSERT_TRUE(fs->commit(static_cast<int16_t>(r.value)).ok());
  struct stat st;
  // lstat looks at the link itself, where stat would follow it and could not tell whether a
  // regular file had taken its place.
  ASSERT_EQ(lstat((c_drive / "Board/LINK.TXT").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(c_drive.read("Board/real.txt"), "NEW");

  // A pipe is no file to rename over: it is written as it is.
  ASSERT_EQ(mkfifo((c_drive / "Board/PIPE").c_str(), 0600), 0);
  // Nobody has the FIFO open for reading, and an ordinary blocking open for writing would wait for
  // a reader. The call has to return without one.
  r = fs->create_replacement("C:\\BOARD\\PIPE");
  ASSERT_TRUE(r.ok()) << r.error;
  ASSERT_TRUE(fs->commit(static_cast<int16_t>(r.value)).ok());
  ASSERT_EQ(lstat((c_drive / "Board/PIPE").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  // A directory is refused, as create() refuses it.
  EXPECT_EQ(fs->create_replacement("C:\\BOARD\\NODES").error, dos_access_denied);
  // A missing directory on the way.
  EXPECT_EQ(fs->create_replacement("C:\\NONE\\X.TXT").error, dos_path_not_found);
  EXPECT_TRUE(hidden_in(c_drive / "Board").empty());
}

// What a display reads: a regular file, as open gives it (read, lock per
// read); anything else of the name is no file, at once, a FIFO without a
// writer included (a blocking open would wait for one for ever).
TEST_F(posix_files, OpenRegularTakesOnlyRegularFiles) {
  dos_result r = fs->open_regular("c:\\board\\pcboard.dat");
  ASSERT_TRUE(r.ok()) << r.error;
  char bytes[4];
  EXPECT_EQ(fs->read(static_cast<int16_t>(r.value), bytes, 4).value, 4);
  ASSERT_TRUE(fs->close(static_cast<int16_t>(r.value)).ok());

  ASSERT_EQ(mkfifo((c_drive / "Board/PIPE").c_str(), 0600), 0);
  // The link leads to a character device that gives zeros without end, so the type that counts is
  // that of the link's target.
  ASSERT_EQ(symlink("/dev/zero", (c_drive / "Board/ZERO").c_str()), 0);
  for (const char* name : {"C:\\BOARD\\PIPE", "C:\\BOARD\\ZERO", "C:\\BOARD\\NODES", "C:\\BOARD\\NONE"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(fs->open_regular(name).error, dos_file_not_found);
  }
  EXPECT_EQ(fs->open_regular("C:\\NONE\\X.DAT").error, dos_path_not_found);
}

TEST_F(posix_files, SetLengthCutsAndSameFileKnowsANameByAnyForm) {
  int16_t h = must_open("C:\\BOARD\\PCBOARD.DAT", open_access::read_write);
  ASSERT_TRUE(fs->seek(h, 0, seek_from::end).ok());
  fs->write(h, "MORE", 4);
  // The file holds DATAMORE and the position is at 8. The new length is counted from the start,
  // not from the position, which leaves DA.
  ASSERT_TRUE(fs->set_length(h, 2).ok());
  fs->close(h);
  EXPECT_EQ(c_drive.read("Board/pcboard.dat"), "DA");

  // Two names are the same file when they lead to the same one on the host, so a link counts along
  // with differences of case and slashes.
  ASSERT_EQ(symlink("pcboard.dat", (c_drive / "Board/ALSO.DAT").c_str()), 0);
  EXPECT_TRUE(fs->same_file("C:\\BOARD\\PCBOARD.DAT", "c:/board/pcboard.dat"));
  EXPECT_TRUE(fs->same_file("C:\\BOARD\\ALSO.DAT", c_drive / "Board/pcboard.dat"));
  EXPECT_FALSE(fs->same_file("C:\\BOARD\\PCBOARD.DAT", "C:\\BOARD\\NODES"));
}

TEST_F(posix_files, ALockHeldByAnotherProcessIsWaitedForWithinTheBound) {
  auto patient = make_posix_file_system(env, posix_file_options{5000, 2});
  // The pipes fix the order. The child says it is ready only once it holds the lock, and begins to
  // let go only when told. Without them, the first open could come before the lock is taken or
  // after it is gone.
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  pid_t holder = fork();
  if (holder == 0) {
    int fd = ::open((c_drive / "Board/pcboard.dat").c_str(), O_RDWR);
    ::flock(fd, LOCK_EX);
    char b;
    if (::write(ready[1], "r", 1) != 1 || ::read(go[0], &b, 1) != 1) _exit(1);
    // The lock is held for another 100 ms after the signal, so the patient open normally starts
    // while it is still taken and has to wait. It is never unlocked explicitly: the child's exit
    // releases it.
    usleep(100 * 1000);
    _exit(0);
  }
  char b;
  ASSERT_EQ(::read(ready[0], &b, 1), 1);
  EXPECT_EQ(fs->open("C:\\BOARD\\PCBOARD.DAT", open_access::read).error, dos_sharing_violation);
  ASSERT_EQ(::write(go[1], "g", 1), 1);
  dos_result r = patient->open("C:\\BOARD\\PCBOARD.DAT", open_access::read);
  EXPECT_TRUE(r.ok()) << r.error;
  waitpid(holder, nullptr, 0);
  for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
}

TEST_F(posix_files, CreateNewRefusesAnExistingFile) {
  dos_result r = fs->create_new("C:\\BOARD\\FRESH.LOG");
  ASSERT_TRUE(r.ok());
  fs->close(static_cast<int16_t>(r.value));
  EXPECT_TRUE(c_drive.exists("Board/FRESH.LOG"));
  EXPECT_EQ(fs->create_new("C:\\BOARD\\fresh.log").error, dos_file_exists);
}

TEST_F(posix_files, AFullDiskOrAFileSizeLimitIsAShortWrite) {
  EXPECT_EQ(in_child([&] {
              // Going over the file size limit raises SIGXFSZ, which by default ends the process.
              // Ignored, it lets the write return an error that the layer can turn into a short
              // count.
              signal(SIGXFSZ, SIG_IGN);
              rlimit limit{1000, 1000};
              setrlimit(RLIMIT_FSIZE, &limit);
              auto h = static_cast<int16_t>(fs->create("C:\\BIG.DAT").value);
              std::string block(600, 'x');
              dos_result first = fs->write(h, block.data(), 600);
              dos_result second = fs->write(h, block.data(), 600);
              dos_result third = fs->write(h, block.data(), 600);
              // With a limit of 1000 bytes, the three writes of 600 give 600, then the 400 that
              // still fit, then 0. All three count as successful, as DOS reports a full disk, so a
              // caller has to compare the count with what it asked for.
              bool ok = first.ok() && first.value == 600 && second.ok() && second.value == 400 &&
                        third.ok() && third.value == 0;
              return ok ? 0 : 1;
            }),
            0);
  struct stat st;
  ASSERT_EQ(stat((c_drive / "BIG.DAT").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 1000);

  // Each write to this Linux device fails as if the disk were full. Even with nothing written, the
  // result is success with a count of 0.
  dos_result full = fs->open("/dev/full", open_access::write);
  ASSERT_TRUE(full.ok());
  dos_result w = fs->write(static_cast<int16_t>(full.value), "abc", 3);
  EXPECT_TRUE(w.ok());
  EXPECT_EQ(w.value, 0);
}

TEST_F(posix_files, FindFirstIsAnExistenceTest) {
  // Gives the *.* search in Nodes a regular file to find, since that row's mask of 0 does not take
  // in directories.
  c_drive.write("Board/Nodes/NODE1.DAT", "");
  struct {
    const char* name;
    uint8_t mask;
    bool found;
  } cases[] = {
      {"C:\\BOARD\\PCBOARD.DAT", attr_any, true},
      {"C:\\BOARD\\PCBOARD.DAT", 0, true},
      {"C:\\BOARD\\NODES", attr_any, true},
      {"C:\\BOARD\\NODES", attr_archive, false},
      {"C:\\BOARD\\NONE.DAT", attr_any, false},
      {"C:\\NONE\\NONE.DAT", attr_any, false},
      {"Q:\\X", attr_any, false},
      {"C:\\BOARD\\PCBOARD.DAT", attr_volume, false},
      {"C:\\BOARD\\*.DAT", attr_any, true},
      {"C:\\BOARD\\PCBOA?D.*", 0, true},
      {"C:\\BOARD\\*.XYZ", attr_any, false},
      {"C:\\BOARD\\NOD*", attr_any, true},
      {"C:\\BOARD\\NOD*", 0, false},
      {"C:\\BOARD\\NODES\\*.*", 0, true},
  };
  // Regular files are found even with a mask of 0, while a directory needs its own attribute in
  // the mask. That is why NOD* is found with attr_any and not with 0. A missing directory or an
  // unmapped drive is simply not found.
  for (const auto& c : cases) EXPECT_EQ(fs->find_first(c.name, c.mask), c.found) << c.name << " " << int(c.mask);
}

TEST_F(posix_files, RenameMovesWithinAndAcrossDirectories) {
  ASSERT_TRUE(fs->rename("C:\\BOARD\\PCBOARD.DAT", "C:\\BOARD\\OLD.DAT").ok());
  EXPECT_EQ(c_drive.read("Board/OLD.DAT"), "DATA");
  // The directory is matched to its real name, Nodes, while the new file name is kept as given.
  ASSERT_TRUE(fs->rename("C:\\BOARD\\OLD.DAT", "C:\\BOARD\\NODES\\MOVED.DAT").ok());
  EXPECT_EQ(c_drive.read("Board/Nodes/MOVED.DAT"), "DATA");
  EXPECT_FALSE(c_drive.exists("Board/OLD.DAT"));
}

TEST_F(posix_files, RenameAcrossFileSystemsFailsSoTheCallerCopies) {
  struct stat here, shm;
  // The failure can only be provoked between two different devices, so the test is skipped where
  // /dev/shm is missing or shares one with the temporary directory.
  if (stat("/dev/shm", &shm) != 0 || stat(c_drive.path().c_str(), &here) != 0 || here.st_dev == shm.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  std::string target = "/dev/shm/tarvik-rename-" + std::to_string(getpid());
  // The host cannot rename from one file system to another. The error has a code of its own, and
  // the source must stay, since the caller still has to copy it.
  EXPECT_EQ(fs->rename("C:\\BOARD\\PCBOARD.DAT", target).error, dos_not_same_device);
  EXPECT_TRUE(c_drive.exists("Board/pcboard.dat"));
  unlink(target.c_str());
}

TEST_F(posix_files, TheCurrentDirectoryIsShownInDosForm) {
  temp_dir elsewhere;
  scoped_cwd back(c_drive.path());
  ASSERT_TRUE(fs->change_dir("C:\\BOARD\\NODES").ok());
  // The real names on the disk are shown, not the upper case that was typed.
  EXPECT_EQ(fs->current_dir(), "C:\\Board\\Nodes");
  ASSERT_TRUE(fs->change_dir("..").ok());
  EXPECT_EQ(fs->current_dir(), "C:\\Board");
  ASSERT_TRUE(fs->change_dir("\\").ok());
  EXPECT_EQ(fs->current_dir(), "C:\\");
  ASSERT_TRUE(fs->change_dir("D:\\").ok());
  EXPECT_EQ(fs->current_dir(), "D:\\");
  ASSERT_TRUE(fs->change_dir(elsewhere.path()).ok());
  // This directory lies under neither drive, so it has no DOS form and its host path is shown
  // instead.
  EXPECT_EQ(fs->current_dir(), elsewhere.path());
}

TEST_F(posix_files, DriveCDefaultsToTheStartingDirectory) {
  fake_environment bare;
  // The directory has to be entered before the file system is made, because with no drive variable
  // set C: stands for the directory current at that moment. No other drive gets a default, so D:
  // gives an empty path.
  scoped_cwd cwd(d_drive.path());
  auto started_here = make_posix_file_system(bare);
  EXPECT_EQ(started_here->host_path("C:\\X.TXT"), d_drive / "X.TXT");
  EXPECT_EQ(started_here->current_dir(), "C:\\");
  EXPECT_EQ(started_here->host_path("D:\\X.TXT"), "");
}

}  // namespace
