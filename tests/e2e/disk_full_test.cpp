// A full disk and a file-size limit under the built door, for real: the
// board on a small tmpfs filled to a chosen number of free pages (when the
// test runs as root and may mount one), and the door under a file-size
// limit. Whatever runs out, every file is as it was or wholly new, the
// caller log whole lines, and a file left unwritten ends the door with 99.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/shared_board.h"

using namespace e2e_shared;

namespace {

constexpr long page = 4096;

// A tmpfs of its own for the test, mounted only where the test may (root).
struct small_tmpfs {
  std::string dir;
  bool mounted = false;
  explicit small_tmpfs(const char* size) {
    const char* tmp = std::getenv("TMPDIR");
    dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/quillet-tmpfs-XXXXXX";
    if (!::mkdtemp(dir.data())) return;
    if (::geteuid() == 0) mounted = ::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, size) == 0;
  }
  ~small_tmpfs() {
    if (mounted) ::umount2(dir.c_str(), MNT_DETACH);
    ::rmdir(dir.c_str());
  }
};

// Fills the file system at `dir` but for `free_pages` pages.
bool fill_leaving(const std::string& dir, long free_pages) {
  const std::string filler = dir + "/FILLER";
  const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  const std::string block(page, 'f');
  long pages = 0;
  while (::write(fd, block.data(), block.size()) == page) ++pages;
  const bool ok = pages >= free_pages && ::ftruncate(fd, (pages - free_pages) * page) == 0;
  ::close(fd);
  return ok;
}

// Waits for a text on the caller's line; false, without a test failure,
// when the door ended first (it ran out of room).
bool seen_or_ended(node& n, std::string_view text) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  std::size_t from = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string got = n.line.text();
    const std::size_t at = got.find(text, from);
    if (at != std::string::npos) return true;
    if (n.line.received().ended()) return false;
    from = got.size() > text.size() ? got.size() - text.size() : 0;
    std::this_thread::sleep_for(5ms);
  }
  ADD_FAILURE() << "neither \"" << printable(text) << "\" nor the end of the call";
  return false;
}

// An old sysop report that ends 100 bytes before the end of its page, so
// that an entry appended to it fits in part and needs a page for the rest;
// a caller log of exactly one page, so that a line appended to it needs a
// page of its own.
constexpr std::size_t sysop_report_size = page - 100;
std::string sysop_entries() {
  std::string bytes;
  for (int n = 1;; ++n) {
    std::string entry = sysop_entry("JANE ROE", "An old message, number " + std::to_string(n));
    if (bytes.size() + entry.size() + 130 > sysop_report_size) {
      const std::size_t room = sysop_report_size - bytes.size() - sysop_entry("JANE ROE", "").size();
      return bytes + sysop_entry("JANE ROE", std::string(room, 'm'));
    }
    bytes += entry;
  }
}
std::string page_of_log_lines() {
  std::string bytes;
  for (int n = 0; n < page / 64; ++n) bytes += std::string(62, static_cast<char>('a' + n % 26)) + "\r\n";
  return bytes;
}

// The files a call writes; a missing file is not an empty one.
struct board_state {
  std::string ansi, text, sysop, log, sys, users;
};
board_state state_of(const board& b) {
  auto bytes = [&](const char* name) { return b.read(name).value_or("<missing>"); };
  return {bytes("LASTCALL.ANS"), bytes("LASTCALL.TXT"), bytes("LASTSYS.TXT"),
          bytes("CALLER"),       bytes("PCBOARD.SYS"),  bytes("USERS")};
}

const std::string message = "Left on a board whose disk filled up";

// The call: a message, then a logoff by the door; it may end early.
int call_on(const board& b) {
  node n(b);
  if (!n.start_writer()) return -1;
  if (seen_or_ended(n, press_enter) && n.line.type("\r") && seen_or_ended(n, menu) && n.line.type("E\r") &&
      seen_or_ended(n, message_field) && n.line.type(message + "\r") && seen_or_ended(n, confirm_question) &&
      n.line.type("\r") && seen_or_ended(n, logoff_question)) {
    n.line.type("Y\r");
  }
  const exit_status st = n.door.wait_exit(60s);
  return st.exited ? st.code : -1;
}

// What every outcome must hold, against the board before and after a call
// that had all the room it needed.
void expect_whole(const board& b, const board_state& before, const board_state& clean, int exit_code) {
  const board_state now = state_of(b);
  EXPECT_TRUE(exit_code == 0 || exit_code == 99) << exit_code;
  EXPECT_TRUE(now.ansi == before.ansi || now.ansi == clean.ansi);
  EXPECT_TRUE(now.text == before.text || now.text == clean.text);
  EXPECT_TRUE(now.sysop == before.sysop || now.sysop == clean.sysop);
  EXPECT_TRUE(now.sys == before.sys || now.sys == clean.sys);
  EXPECT_EQ(now.users.size(), before.users.size());
  const text_lines log = split_dos_lines(now.log);
  EXPECT_TRUE(log.well_formed);
  for (const auto& line : log.lines) EXPECT_EQ(line.size(), 62u) << printable(line);
  EXPECT_EQ(now.log.compare(0, before.log.size(), before.log), 0) << "the old lines stay";
  for (const auto& name : b.list()) EXPECT_NE(name[0], '.') << "left behind: " << name;
  const bool all_new = now.ansi == clean.ansi && now.text == clean.text && now.sysop == clean.sysop &&
                       now.sys == clean.sys && now.users == clean.users;
  EXPECT_TRUE(exit_code != 0 || all_new) << "a call that ended well wrote everything";
  EXPECT_TRUE(all_new || exit_code == 99) << "a file left unwritten ends the door through the fatal path";
}

}  // namespace

TEST(DiskFull, ATinyFileSystemRunningOutAtEachPageTearsNothing) {
  small_tmpfs fs("size=1m,mode=0755");
  if (!fs.mounted) GTEST_SKIP() << "no tmpfs of its own here (the test needs root)";
  const std::string board_dir = fs.dir + "/board";
  ASSERT_EQ(::mkdir(board_dir.c_str(), 0755), 0);
  board b = board::at(board_dir);
  board_files files;
  files.sys.length = 144;
  files.sys.tail = std::string(1000, '\xb7');
  // With the reports of an earlier call, each replaced report gives its old
  // page back; without them each file the call writes needs a page of its
  // own, and so each in turn is the one that finds none.
  std::set<std::string> outcomes;
  int runs = 0;
  for (const bool earlier_reports : {true, false}) {
    SCOPED_TRACE(earlier_reports ? "reports of an earlier call" : "no reports yet");
    auto lay_out = [&] {
      for (const auto& name : b.list()) b.remove(name);
      bool ok = files.write_to(b) && b.write("QWELCOME", "Hello @FIRST@\r\n") &&
                b.write("LASTSYS.TXT", sysop_entries()) && b.write("CALLER", page_of_log_lines());
      if (earlier_reports)
        ok = ok && b.write("LASTCALL.ANS", ansi_report("JANE ROE", "The old message")) &&
             b.write("LASTCALL.TXT", text_report("JANE ROE", "The old message"));
      return ok;
    };
    ASSERT_TRUE(lay_out());
    const board_state before = state_of(b);
    ASSERT_EQ(before.sysop.size(), sysop_report_size);
    ASSERT_EQ(call_on(b), 0);
    const board_state clean = state_of(b);
    ASSERT_NE(clean.ansi, before.ansi);

    constexpr long most_pages = 8;
    for (long free_pages = 0; free_pages <= most_pages; ++free_pages) {
      SCOPED_TRACE(std::to_string(free_pages) + " pages free");
      ASSERT_TRUE(lay_out());
      ASSERT_TRUE(fill_leaving(fs.dir, free_pages));
      const int code = call_on(b);
      ++runs;
      expect_whole(b, before, clean, code);
      const board_state now = state_of(b);
      outcomes.insert(std::string(now.ansi == clean.ansi ? "A" : "-") + (now.text == clean.text ? "T" : "-") +
                      (now.sysop == clean.sysop ? "S" : "-") + (now.log.size() > before.log.size() ? "L" : "-") +
                      (now.users == clean.users ? "U" : "-") + (now.sys == clean.sys ? "P" : "-") + " exit " +
                      std::to_string(code));
      ::unlink((fs.dir + "/FILLER").c_str());
      if (free_pages == most_pages) {
        EXPECT_EQ(code, 0) << "with room enough the call ends well";
      }
    }
  }
  std::string seen;
  for (const auto& o : outcomes) seen += " [" + o + "]";
  std::printf("[ tmpfs    ] %d runs, %zu outcomes (the files a call got written whole):%s\n", runs, outcomes.size(),
              seen.c_str());
}

// The host's PCBOARD.SYS of 1144 bytes under a file-size limit of 1000: the
// write-back cannot be whole, so the door ends through the fatal path and
// the host's file stands as the host left it.
TEST(DiskFull, AFileSizeLimitLeavesTheHostsPcboardSysAsItWas) {
  const std::string prlimit = "/usr/bin/prlimit";
  if (::access(prlimit.c_str(), X_OK) != 0) GTEST_SKIP() << "no prlimit to set the limit with";
  board b;
  board_files files;
  files.sys.length = 144;
  files.sys.tail = std::string(1000, '\xb7');
  ASSERT_TRUE(files.write_to(b));
  ASSERT_TRUE(b.write("QWELCOME", "Hello @FIRST@\r\n"));
  const std::string before = *b.read("PCBOARD.SYS");
  ASSERT_EQ(before.size(), 1144u);
  node n(b);
  std::vector<std::string> words = {"--fsize=1000", QUILLET_BINARY};
  for (const auto& w : door_words()) words.push_back(w);
  n.door.program(prlimit).args(words).line(n.line).clock(node_clock());
  ASSERT_TRUE(n.door.start());
  ASSERT_TRUE(n.to_menu());
  n.line.type("Q\r");
  const exit_status st = n.door.wait_exit(60s);
  EXPECT_TRUE(st.exited && st.code == 99) << st;
  EXPECT_EQ(b.read("PCBOARD.SYS"), before);
  const auto log = b.read_lines("$door.err");
  ASSERT_TRUE(log && log->lines.size() == 2);
  EXPECT_EQ(log->lines[1], " Error: WRITE FAILURE, FN=C:\\PCBOARD.SYS AX=856 CX=1,000");
  for (const auto& name : b.list()) EXPECT_NE(name[0], '.') << "left behind: " << name;
}
