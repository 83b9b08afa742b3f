// Copy and move, the security-and-password gate, the file-security list,
// and programs run with the host files handed over and the caller's words
// kept plain.
#include "host/file_services.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>

#include "call_fixture.h"
#include "host/pcboard_sys.h"
#include "host/user_record.h"
#include "platform/doubles/program_double.h"
#include "platform/programs.h"
#include "tests/term/line_count_setter.h"

namespace {

using namespace support;
using platform::file_call;

// The first term alone would repeat after 256 bytes, so i / 251 shifts the values: byte 0 is 0 and
// byte 256 is 1. Buffers that were lost, doubled or swapped in a copy therefore show up in a
// comparison.
std::string pattern_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

// Gives 0 for a path that cannot be read, so a missing file fails a "later than" check instead of
// passing it.
time_t mtime(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

// Midnight UTC at the start of 2000 in Unix time, far enough back that a fresh stamp cannot be
// mistaken for it.
constexpr time_t year_2000 = 946684800;

// Base for the tests of copying, moving, passwords, the security list and programs. NOSAVE is set
// so that running a program leaves PCBOARD.SYS and the user record alone. The hand-over tests at
// the end take it out again.
class file_services_test : public call_test::call_fixture {
 protected:
  void SetUp() override {
    call_fixture::SetUp();
    env.variables["NOSAVE"] = "1";
  }
};

// ---- copy ----

// In a child: the process service makes SIGXFSZ harmless, so a file-size
// limit gives a short write, as a full disk does.
[[noreturn]] void copy_under_a_size_limit() {
  // Must come before the limit is set: by default SIGXFSZ ends the process, and the copy could not
  // report its failure.
  auto process = platform::make_posix_process();
  rlimit limit{};
  // The limit falls inside the second buffer: 32768 bytes fit, then 7232 of the next 32768.
  limit.rlim_cur = limit.rlim_max = 40000;
  setrlimit(RLIMIT_FSIZE, &limit);
  bool copied = host::copy_file("C:\\SRC.DAT", "C:\\DST.DAT");
  // Leaves at once, without running the exit handlers and static destructors inherited from the
  // test process. Code 0 stands for the expected refusal.
  std::_Exit(copied ? 1 : 0);
}

TEST_F(file_services_test, copy_reads_in_buffers_of_32768) {
  // A read that comes back short ends the copy. 70000 is two full buffers and 4464 bytes, so 3
  // reads; 65536 fills two buffers exactly and needs a third, empty read to find the end.
  struct { std::size_t size; int reads; } cases[] = {{70000, 3}, {65536, 3}, {32767, 1}, {1, 1}, {0, 1}};
  for (auto c : cases) {
    std::string bytes = pattern_bytes(c.size);
    board_dir.write("SRC.DAT", bytes);
    // The counter runs on from case to case, so the difference is what counts.
    int before = files->calls(file_call::read, "SRC.DAT");
    EXPECT_TRUE(host::copy_file("C:\\SRC.DAT", "C:\\DST.DAT")) << c.size;
    EXPECT_EQ(files->calls(file_call::read, "SRC.DAT") - before, c.reads) << c.size;
    EXPECT_EQ(board_dir.read("DST.DAT"), bytes) << c.size;
  }
  EXPECT_FALSE(board_dir.exists("CALLERS"));
}

TEST_F(file_services_test, copy_buffer_leaves_2048_bytes_of_memory) {
  // 10240 bytes less the 2048 kept free give the 8192. 70000 bytes then take eight full reads and
  // a ninth of 4464.
  use_memory("10K");  // a buffer of 8192
  std::string bytes = pattern_bytes(70000);
  board_dir.write("SRC.DAT", bytes);
  EXPECT_TRUE(host::copy_file("C:\\SRC.DAT", "C:\\DST.DAT"));
  EXPECT_EQ(files->calls(file_call::read, "SRC.DAT"), 9);
  EXPECT_EQ(board_dir.read("DST.DAT"), bytes);

  // Nothing is left for a buffer once the 2048 bytes are set aside. The files are already open by
  // then, so both must be closed on this way out.
  use_memory("2K");
  EXPECT_FALSE(host::copy_file("C:\\SRC.DAT", "C:\\DST2.DAT"));
  EXPECT_EQ(caller_log(), std::vector<std::string>{padded("      Can't allocate COPY_FILE buffer!")});
  EXPECT_EQ(files->calls(file_call::close, "SRC.DAT"), 1);
  EXPECT_EQ(files->calls(file_call::close, "DST2.DAT"), 1);
}

TEST_F(file_services_test, copy_of_what_cannot_be_opened_fails_quietly) {
  // The source is opened first, so a missing one must not leave an empty destination behind.
  EXPECT_FALSE(host::copy_file("C:\\NONE.DAT", "C:\\DST.DAT"));
  EXPECT_FALSE(board_dir.exists("DST.DAT"));
  board_dir.write("SRC.DAT", "data");
  // Here the source is already open when the destination fails, and it has to be closed again.
  EXPECT_FALSE(host::copy_file("C:\\SRC.DAT", "C:\\NODIR\\DST.DAT"));
  EXPECT_FALSE(board_dir.exists("CALLERS"));
  EXPECT_EQ(files->calls(file_call::close, "SRC.DAT"), 1);
}

TEST_F(file_services_test, full_disk_removes_the_partial_copy) {
  board_dir.write("SRC.DAT", pattern_bytes(70000));
  platform::file_fault full;
  full.call = file_call::write;
  full.name = "DST.DAT";
  // The first buffer goes through and the second is cut to 1000 bytes. The copy must stop there,
  // without a third read, and delete what it wrote.
  full.nth = 2;
  full.write_bytes = 1000;
  files->inject(full);
  EXPECT_FALSE(host::copy_file("C:\\SRC.DAT", "C:\\DST.DAT"));
  EXPECT_FALSE(board_dir.exists("DST.DAT"));
  EXPECT_EQ(files->calls(file_call::read, "SRC.DAT"), 2);
  EXPECT_EQ(caller_log(), std::vector<std::string>{padded("      Sorry, no disk space for C:\\DST.DAT")});
}

TEST_F(file_services_test, file_size_limit_is_a_full_disk) {
  board_dir.write("SRC.DAT", pattern_bytes(70000));
  // The limit has to be set in a child, since a lowered hard limit cannot be raised again without
  // privilege. The files on disk are shared, so the parent can check what the copy left.
  EXPECT_EXIT(copy_under_a_size_limit(), testing::ExitedWithCode(0), "");
  EXPECT_FALSE(board_dir.exists("DST.DAT"));
  EXPECT_EQ(caller_log(), std::vector<std::string>{padded("      Sorry, no disk space for C:\\DST.DAT")});
}

TEST_F(file_services_test, read_failure_ends_the_copy_without_writing_more) {
  board_dir.write("SRC.DAT", pattern_bytes(70000));
  platform::file_fault broken;
  broken.call = file_call::read;
  broken.name = "SRC.DAT";
  // The first buffer has been written when the second read fails, hence one write. The incomplete
  // destination is removed and the source stays.
  broken.nth = 2;
  broken.error = 30;  // read fault
  files->inject(broken);
  EXPECT_FALSE(host::copy_file("C:\\SRC.DAT", "C:\\DST.DAT"));
  EXPECT_EQ(files->calls(file_call::write, "DST.DAT"), 1);
  EXPECT_FALSE(board_dir.exists("DST.DAT"));
  EXPECT_TRUE(board_dir.exists("SRC.DAT"));
}

// ---- move ----

TEST_F(file_services_test, move_on_one_drive_renames_and_stamps) {
  board_dir.make_dir("SUB");
  struct { const char* to; const char* to_path; } cases[] = {{"C:\\B.TXT", "B.TXT"}, {"C:\\SUB\\B.TXT", "SUB/B.TXT"}};
  for (auto c : cases) {
    board_dir.write("A.TXT", "moved text");
    // Gives the source an old time, since a plain rename would carry it over and the new stamp
    // could not be seen otherwise.
    utimbuf old{year_2000, year_2000};
    utime((board_dir / "A.TXT").c_str(), &old);
    host::move_file("C:\\A.TXT", c.to);
    EXPECT_FALSE(board_dir.exists("A.TXT")) << c.to;
    EXPECT_EQ(board_dir.read(c.to_path), "moved text") << c.to;
    // A day of slack makes the check mean "stamped anew" rather than a time close to the old one.
    EXPECT_GT(mtime(board_dir / c.to_path), year_2000 + 86400) << c.to;
  }
  EXPECT_EQ(files->calls(file_call::create), 0);  // renamed, never copied
}

// The counterpart to the case above: an empty file is renamed without a new stamp, so its old time
// comes along.
TEST_F(file_services_test, move_of_an_empty_file_keeps_its_time) {
  board_dir.write("A.TXT", "");
  utimbuf old{year_2000, year_2000};
  utime((board_dir / "A.TXT").c_str(), &old);
  host::move_file("C:\\A.TXT", "C:\\B.TXT");
  EXPECT_EQ(mtime(board_dir / "B.TXT"), year_2000);
}

TEST_F(file_services_test, move_across_devices_copies_and_deletes) {
  const char* saved_tmpdir = std::getenv("TMPDIR");
  std::string saved = saved_tmpdir ? saved_tmpdir : "";
  // temp_dir is made while TMPDIR points at /dev/shm, to get a directory on another file system.
  // The old value, or its absence, is restored directly after.
  setenv("TMPDIR", "/dev/shm", 1);
  platform::temp_dir other;
  if (saved_tmpdir) setenv("TMPDIR", saved.c_str(), 1); else unsetenv("TMPDIR");
  // Both start zeroed, so if neither stat succeeds the device numbers are equal and the test is
  // skipped.
  struct stat here{}, there{};
  ::stat(board_dir.path().c_str(), &here);
  ::stat(other.path().c_str(), &there);
  if (here.st_dev == there.st_dev) GTEST_SKIP() << "no second file system at /dev/shm";

  // Drive D: must be in the environment before the services are installed again, so that they
  // start with it.
  env.variables["TARVIK_DRIVE_D"] = other.path();
  install_services("");
  board_dir.write("A.TXT", pattern_bytes(40000));
  host::move_file("C:\\A.TXT", "D:\\B.TXT");
  EXPECT_FALSE(board_dir.exists("A.TXT"));
  EXPECT_EQ(other.read("B.TXT"), pattern_bytes(40000));

  // A copy that fails leaves the source where it was.
  board_dir.write("A.TXT", "stays");
  // The destination cannot be created, so the copy fails. The source may be deleted only after a
  // complete copy.
  host::move_file("C:\\A.TXT", "D:\\NODIR\\B.TXT");
  EXPECT_EQ(board_dir.read("A.TXT"), "stays");
}

TEST_F(file_services_test, move_that_cannot_rename_copies) {
  // The names are on one drive, where a rename would work, so the injected error is what forces
  // the copy. Access denied must lead to it just as a different device does.
  struct { platform::dos_error rename_error; } cases[] = {{platform::dos_not_same_device}, {platform::dos_access_denied}};
  for (auto c : cases) {
    board_dir.write("EVENT.SYS", "CALL NIGHTLY");
    // Clears the fault of the case before, so that the one added next is the only one in force.
    files->clear_faults();
    files->inject({file_call::rename, "EVENT.SYS", 1, 1, c.rename_error, -1});
    host::move_file("C:\\EVENT.SYS", "C:\\EVENT.BAT");
    EXPECT_FALSE(board_dir.exists("EVENT.SYS")) << c.rename_error;
    EXPECT_EQ(board_dir.read("EVENT.BAT"), "CALL NIGHTLY") << c.rename_error;
  }
}

TEST_F(file_services_test, move_onto_an_existing_name_replaces_it) {
  board_dir.write("EVENT.SYS", "new");
  // Longer than the new contents on purpose: if the file were written over in place, the tail of
  // the old text would remain.
  board_dir.write("EVENT.BAT", "old and longer");
  host::move_file("C:\\EVENT.SYS", "C:\\EVENT.BAT");
  EXPECT_FALSE(board_dir.exists("EVENT.SYS"));
  EXPECT_EQ(board_dir.read("EVENT.BAT"), "new");
}

// ---- passwords ----

TEST_F(file_services_test, security_below_the_level_is_refused) {
  // Level 10 against 20 is refused, and an equal level is enough. The log still holds one line
  // after the second call, so a granted request writes nothing.
  run.caller_security = 10;
  EXPECT_FALSE(host::check_password("X.ZIP", 20, "", "Insufficient Download Security for"));
  EXPECT_EQ(support::params.p3.view(), "X.ZIP");
  EXPECT_EQ(caller_log(), std::vector<std::string>{padded("      Insufficient Download Security for (X.ZIP)")});

  run.caller_security = 20;
  EXPECT_TRUE(host::check_password("X.ZIP", 20, "", "Insufficient Download Security for"));
  EXPECT_EQ(caller_log().size(), 1u);
}

TEST_F(file_services_test, password_answers) {
  if (!line_input_is_real()) GTEST_SKIP() << "needs line input";
  run.caller_security = 20;
  // Letter case does not matter. A wrong password is logged as stars, and an empty answer is
  // refused without a log line.
  struct { const char* typed; bool granted; const char* logged; } cases[] = {
      {"abc\r", false, "      Incorrect password (***) for (X.ZIP)"},
      {"sesame\r", true, nullptr},   // typed in lower case
      {"SESAME\r", true, nullptr},
      {"\r", false, nullptr},        // nothing typed: no message
  };
  for (auto c : cases) {
    std::remove((board_dir / "CALLERS").c_str());
    // Output is collected across cases, so it is emptied to make the search for the typed password
    // apply to this case.
    console.written.clear();
    keys.type(c.typed);
    EXPECT_EQ(host::check_password("X.ZIP", 20, "SESAME", "Insufficient Download Security for"), c.granted)
        << c.typed;
    std::vector<std::string> expected;
    if (c.logged) expected.push_back(padded(c.logged));
    EXPECT_EQ(caller_log(), expected) << c.typed;
    EXPECT_EQ(console.written.find("abc"), std::string::npos) << "the typed password was shown";
  }
}

// ---- the file-security list ----

class security_list_test : public file_services_test {
 protected:
  void open_list(std::string_view bytes, char comment = '#') {
    // The comment character as at start-up: '#', ';' once a translation
    // table was read.
    platform::reset_all_state();
    board_dir.write("LIST", bytes);
    host::open_line_file("C:\\LIST");
    // A failed ASSERT leaves only this helper, not the test that called it, so a test goes on
    // after a list that did not open.
    ASSERT_TRUE(host::line_file_open());
    if (comment == ';') host::use_table_comments();
    ASSERT_EQ(host::line_comment_char(), comment);
  }
  // Reading on past the end is allowed: the end mark comes back again, so count may exceed the
  // fields in the list.
  std::vector<std::string> fields(uint8_t max, int count) {
    std::vector<std::string> read;
    for (int i = 0; i < count; ++i) read.push_back(host::read_list_field(max).str());
    return read;
  }
  void TearDown() override {
    // Closes a list that a test left open, as the last reads of a failed case may do, before the
    // base fixture is torn down.
    host::close_line_file();
    file_services_test::TearDown();
  }
};

TEST_F(security_list_test, fields) {
  using v = std::vector<std::string>;
  // Blanks after a comma are dropped and those before one are kept. CR LF ends a single field, so
  // no empty field appears between lines, while an empty line does give one.
  struct { const char* bytes; char comment; uint8_t max; int count; v expected; } cases[] = {
      {"C:\\DL, *.ZIP ,20,secret\r\n", '#', 65, 5, v{"C:\\DL", "*.ZIP ", "20", "secret", "\x1a"}},
      {"# a comment\r\n  # another\r\nA,B\r\n", '#', 65, 3, v{"A", "B", "\x1a"}},
      {"; a comment\r\n# not one\r\n", ';', 65, 2, v{"# not one", "\x1a"}},
      {"ABCDEFGHIJKL,X\r\n", '#', 10, 2, v{"ABCDEFGHIJ", "X"}},      // cut, the rest dropped
      {"A\nB\n", '#', 65, 3, v{"A", "B", "\x1a"}},                   // line feeds alone
      {"A,B", '#', 65, 3, v{"A", "B", "\x1a"}},                      // no final line end
      {"A\x1a" "B,C\r\n", '#', 65, 3, v{"A", "\x1a", "\x1a"}},       // the end-of-file mark ends the list
      {"\r\nA\r\n", '#', 65, 2, v{"", "A"}},
      {"", '#', 65, 1, v{"\x1a"}},
  };
  for (auto& c : cases) {
    open_list(c.bytes, c.comment);
    EXPECT_EQ(fields(c.max, c.count), c.expected) << c.bytes;
    host::close_line_file();
  }
}

TEST_F(security_list_test, access) {
  if (!line_reader_is_real()) GTEST_SKIP() << "needs the line reader";
  // The columns are directory, file pattern, level and password. The refusal names the pattern
  // that matched, except for *.*, where it names the file. FREE and NOTIME stand in the password
  // column but ask for no password.
  struct { const char* list; int16_t security; bool granted; const char* logged; } cases[] = {
      {"C:\\DL,*.*,20,\r\n", 10, false, "      Insufficient Download Security for (X.ZIP)"},
      {"C:\\DL,*.*,20,\r\n", 20, true, nullptr},
      {"C:\\DL,*.ZIP,20,\r\n", 10, false, "      Insufficient Download Security for (*.ZIP)"},
      {"c:\\dl\\,x.zip,20,\r\n", 10, false, "      Insufficient Download Security for (X.ZIP)"},
      {"C:\\DL,*.ZIP,20,FREE\r\n", 20, true, nullptr},
      {"C:\\DL,*.ZIP,20,NOTIME\r\n", 20, true, nullptr},
      {"C:\\OTHER,*.*,99,\r\n", 10, true, nullptr},   // another directory
      {",*.ZIP,99,\r\n", 10, false, "      Insufficient Download Security for (*.ZIP)"},  // every directory
      {"C:\\DL,*.TXT,99,\r\nC:\\DL,*.ZIP,5,\r\nC:\\DL,*.*,99,\r\n", 10, true, nullptr},  // the first match decides
      {"# C:\\DL,*.*,99,\r\n", 10, true, nullptr},
  };
  for (auto c : cases) {
    std::remove((board_dir / "CALLERS").c_str());
    board_dir.write("PCB/FSEC", c.list);
    run.caller_security = c.security;
    EXPECT_EQ(host::check_file_access("C:\\DL\\X.ZIP", "C:\\PCB\\FSEC"), c.granted) << c.list;
    std::vector<std::string> expected;
    if (c.logged) expected.push_back(padded(c.logged));
    EXPECT_EQ(caller_log(), expected) << c.list;
    // The reader must be closed whether the request was granted or refused, also when the search
    // stopped at an early line.
    EXPECT_FALSE(host::line_file_open()) << "list left open";
  }
}

// Both the directory and the name are compared without regard to case. With *.* the refusal
// repeats the name as it was given, so x.zip stays in lower case.
TEST_F(security_list_test, a_name_in_lower_case_is_covered_all_the_same) {
  if (!line_reader_is_real()) GTEST_SKIP() << "needs the line reader";
  struct { const char* list; const char* logged; } cases[] = {
      {"C:\\DL,*.*,20,\r\n", "      Insufficient Download Security for (x.zip)"},
      {"C:\\DL,*.ZIP,20,\r\n", "      Insufficient Download Security for (*.ZIP)"},
      {"c:\\dl,X.ZIP,20,\r\n", "      Insufficient Download Security for (X.ZIP)"},
  };
  for (auto c : cases) {
    std::remove((board_dir / "CALLERS").c_str());
    board_dir.write("PCB/FSEC", c.list);
    run.caller_security = 10;
    EXPECT_FALSE(host::check_file_access("c:\\dl\\x.zip", "C:\\PCB\\FSEC")) << c.list;
    EXPECT_EQ(caller_log(), std::vector<std::string>{padded(c.logged)}) << c.list;
  }
}

TEST_F(security_list_test, password_from_the_list) {
  if (!line_reader_is_real() || !line_input_is_real()) GTEST_SKIP() << "needs the line reader and line input";
  // Level 0 lets the caller through, so the password alone decides. It is in lower case here and
  // typed in mixed case, so neither side may depend on case.
  board_dir.write("PCB/FSEC", "C:\\DL,*.ZIP,0,sesame\r\n");
  keys.type("Sesame\r");
  EXPECT_TRUE(host::check_file_access("C:\\DL\\X.ZIP", "C:\\PCB\\FSEC"));
  keys.type("abc\r");
  EXPECT_FALSE(host::check_file_access("C:\\DL\\X.ZIP", "C:\\PCB\\FSEC"));
  EXPECT_EQ(caller_log(), std::vector<std::string>{padded("      Incorrect password (***) for (*.ZIP)")});
}

TEST_F(security_list_test, missing_list_ends_the_door) {
  // A list that cannot be opened is not treated as a refusal: the call ends the process with code
  // 99, hence the child.
  EXPECT_EXIT(host::check_file_access("C:\\DL\\X.ZIP", "C:\\PCB\\NOLIST"), testing::ExitedWithCode(99), "");
}

// ---- programs ----

class run_program_test : public file_services_test {
 protected:
  // Declared before the runner, which refers to it: members are destroyed in reverse order, so the
  // runner goes first.
  platform::recording_programs programs;
  std::unique_ptr<platform::scoped_program_runner> runner;
  void SetUp() override {
    file_services_test::SetUp();
    // COMSPEC as start-up read it.
    support::run.comspec = "/bin/sh";
    runner = std::make_unique<platform::scoped_program_runner>(programs);
  }
  void TearDown() override {
    // Takes the recording runner out before the base fixture is torn down.
    runner.reset();
    file_services_test::TearDown();
  }
};

TEST_F(run_program_test, the_line_the_command_processor_gets) {
  // The caller's text is split at blanks and control characters, and each word is put in single
  // quotes. A quote inside a word closes the quoting, adds an escaped quote and opens it again:
  // it's becomes 'it'\''s'.
  struct { const char* sysop; const char* caller; bool with_words; const char* arguments; } cases[] = {
      {"ARC V $NAME$", "", false, "/e:1000 /c ARC V JOHN DOE"},
      {"ARC V", "x.zip $NAME$", true, "/e:1000 /c ARC V 'x.zip' '$NAME$'"},
      {"ARC V", "  a   b  ", true, "/e:1000 /c ARC V 'a' 'b'"},
      {"ARC V", "it's", true, "/e:1000 /c ARC V 'it'\\''s'"},
      {"ARC V", "a\tb\x01" "c", true, "/e:1000 /c ARC V 'a' 'b' 'c'"},
      {"ARC V", "", true, "/e:1000 /c ARC V"},
  };
  for (auto c : cases) {
    programs.calls.clear();
    call_test::macros.expanded.clear();
    // The form without caller's text is a call of its own, and the last case shows that empty text
    // adds nothing, not even a blank or a pair of quotes.
    if (c.with_words)
      host::run_program(c.sysop, c.caller);
    else
      host::run_program(c.sysop);
    ASSERT_EQ(programs.calls.size(), 1u) << c.sysop << c.caller;
    EXPECT_EQ(programs.calls[0].path, "/bin/sh");
    EXPECT_EQ(programs.calls[0].arguments, c.arguments);
    // Only the sysop's part is expanded.
    EXPECT_EQ(call_test::macros.expanded, std::vector<std::string>{c.sysop});
  }
}

TEST_F(run_program_test, after_the_program) {
  // Any value other than 1 would do: it shows that the count is started again after the program.
  set_line_count(17);
  host::run_program("ARC V");
  EXPECT_EQ(term::line_count(), 1);
  EXPECT_EQ(call_test::macros.events, (std::vector<std::string>{"status 0", "result"}));
}

TEST_F(run_program_test, a_line_of_126_characters_is_not_run) {
  if (!command_length_check_is_real()) GTEST_SKIP() << "needs the command-length check";
  // "/e:1000 /c " is 11 characters; the quotes of a caller's word count too.
  struct { std::string sysop; std::string caller; bool runs; } cases[] = {
      {std::string(114, 'x'), "", true},
      {std::string(115, 'x'), "", false},
      {std::string(108, 'x'), "abc", true},   // 11 + 108 + " 'abc'" = 125
      {std::string(109, 'x'), "abc", false},
  };
  for (auto& c : cases) {
    programs.calls.clear();
    host::run_program(c.sysop, c.caller);
    EXPECT_EQ(programs.calls.size(), c.runs ? 1u : 0u) << c.sysop.size() << " + " << c.caller;
  }
}

TEST_F(run_program_test, caller_words_stay_plain_in_the_real_shell) {
  // Removes the recording runner, so the command lines below reach a real shell.
  runner.reset();
  support::run.comspec.clear();  // no COMSPEC: the POSIX shell
  // printf puts each argument in its own brackets, so the output shows where words were split and
  // that their characters arrived unchanged.
  struct { const char* words; const char* printed; } cases[] = {
      {"x; touch PWNED", "[x;][touch][PWNED]"},
      {"x && touch PWNED", "[x][&&][touch][PWNED]"},
      {"$(touch PWNED)", "[$(touch][PWNED)]"},
      {"`touch PWNED`", "[`touch][PWNED`]"},
      {"'; touch PWNED; '", "[';][touch][PWNED;][']"},
      {"\"; touch PWNED #\"", "[\";][touch][PWNED][#\"]"},
      {"it's|touch PWNED", "[it's|touch][PWNED]"},
      {"x>PWNED", "[x>PWNED]"},
      {"\\'$(touch${IFS}PWNED)", "[\\'$(touch${IFS}PWNED)]"},
  };
  for (auto c : cases) {
    std::remove((board_dir / "OUT").c_str());
    // The redirection comes before the words that are added to the line, so they are arguments of
    // printf, which repeats its format for each one.
    host::run_program("printf '[%s]' >OUT", c.words);
    // A missing OUT gets a text of its own, to tell a command that did not run from one that
    // printed nothing.
    EXPECT_EQ(board_dir.exists("OUT") ? board_dir.read("OUT") : "(not run)", c.printed) << c.words;
    // The file exists only if the shell acted on the caller's text.
    EXPECT_FALSE(board_dir.exists("PWNED")) << c.words;
    std::remove((board_dir / "PWNED").c_str());
  }
}

// The host files around a program: PCBOARD.SYS and the USERS record are
// written before it runs and read back after, unless NOSAVE is set.
class program_hand_over_test : public run_program_test {
 protected:
  void SetUp() override {
    run_program_test::SetUp();
    // Taken out so that the hand-over happens; one test below sets it again.
    env.variables.erase("NOSAVE");
    pcboard_sys_rec pcb;
    pcb.fill(' ');
    pcb.set_text(sys::full_name_field, "JOHN DOE");
    pcb.set_word(sys::user_number, 1);
    pcb.set_text(sys::connect_text, "Local");
    pcb.set_ch(sys::sysop_flag, 'N');
    board_dir.write("PCB/PCBOARD.SYS", std::string(reinterpret_cast<const char*>(pcb.bytes), 128));
    std::string user(400, '\0');
    // Three values tell the copies apart: 33 is on disk at first, 35 is put in memory by the
    // tests, and 44 is written by the program.
    user[usr::security_level.offset] = 33;
    board_dir.write("PCB/USERS", user);
    savestr(board.dat.users_path, "C:\\PCB\\USERS");
    host::set_system_paths("C:\\PCB");
    host::read_pcboard_sys();
    // Checks that the record written above was read in full. Otherwise the tests are skipped, as
    // they would compare values that were never loaded.
    real = board.pcb.bytes_read == 128 && board.pcb.ch(sys::sysop_flag) == 'N';
    if (real) host::load_user();
    // The program changes both files as a door program would.
    programs.action = [this](const platform::recording_programs::call&) {
      seen_sysop_flag = board_dir.read("PCB/PCBOARD.SYS")[sys::sysop_flag.offset];
      std::string sys_file = board_dir.read("PCB/PCBOARD.SYS");
      sys_file[sys::sysop_flag.offset] = 'X';
      board_dir.write("PCB/PCBOARD.SYS", sys_file);
      std::string users = board_dir.read("PCB/USERS");
      seen_security = static_cast<uint8_t>(users[usr::security_level.offset]);
      users[usr::security_level.offset] = 44;
      board_dir.write("PCB/USERS", users);
    };
  }
  bool real = false;
  char seen_sysop_flag = 0;
  int seen_security = 0;
};

TEST_F(program_hand_over_test, handed_over_and_taken_back) {
  if (!real) GTEST_SKIP() << "needs the PCBOARD.SYS and user record modules";
  board.pcb.set_ch(sys::sysop_flag, ' ');
  board.user.set_byte(usr::security_level, 35);
  host::run_program("ARC V");
  // The blank and the 35 were set in memory only, so finding them in the files proves the write
  // before the run.
  EXPECT_EQ(seen_sysop_flag, ' ');
  EXPECT_EQ(seen_security, 35);
  EXPECT_EQ(board.pcb.ch(sys::sysop_flag), 'X');
  EXPECT_EQ(board.user.byte(usr::security_level), 44);
}

TEST_F(program_hand_over_test, a_local_run_leaves_pcboard_sys_alone) {
  if (!real) GTEST_SKIP() << "needs the PCBOARD.SYS and user record modules";
  run.local_run = true;
  board.pcb.bytes_read = 0;  // a local run reads no PCBOARD.SYS
  board.pcb.set_ch(sys::sysop_flag, ' ');
  board.user.set_byte(usr::security_level, 35);
  host::run_program("ARC V");
  // The program still sees the N from disk, and the X it writes is not read back, so memory keeps
  // its blank.
  EXPECT_EQ(seen_sysop_flag, 'N');  // the host's file, untouched
  EXPECT_EQ(board_dir.read("PCB/PCBOARD.SYS").size(), 128u);
  EXPECT_EQ(board.pcb.ch(sys::sysop_flag), ' ');
  EXPECT_EQ(seen_security, 35);     // the user record is still handed over
  EXPECT_EQ(board.user.byte(usr::security_level), 44);
}

TEST_F(program_hand_over_test, nosave_keeps_the_host_files_out_of_it) {
  if (!real) GTEST_SKIP() << "needs the PCBOARD.SYS and user record modules";
  env.variables["NOSAVE"] = "1";
  board.pcb.set_ch(sys::sysop_flag, ' ');
  board.user.set_byte(usr::security_level, 35);
  host::run_program("ARC V");
  // The program finds the first contents of both files, N and 33, not the values in memory. Its
  // own X and 44 reach the disk but must not replace the blank and the 35.
  EXPECT_EQ(seen_sysop_flag, 'N');
  EXPECT_EQ(seen_security, 33);
  EXPECT_EQ(board.pcb.ch(sys::sysop_flag), ' ');
  EXPECT_EQ(board.user.byte(usr::security_level), 35);
}

}  // namespace
