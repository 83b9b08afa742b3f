/*
 * Tests the test_machine double itself, since other tests rely on the services it installs. A
 * machine puts its clock, environment, keyboard, console, memory and files into active() on
 * construction and gives back the earlier services on destruction. The tests therefore look at
 * active() from both sides of a machine's lifetime, and after each call that replaces a part. File
 * calls go through a recording double to the POSIX file system on a temporary drive, unless the
 * machine is made without the double.
 */
#include "platform/doubles/test_machine.h"

#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace platform;

// An empty string stands for a failed getcwd.
std::string current_dir() {
  char buffer[4096];
  return ::getcwd(buffer, sizeof buffer) ? buffer : "";
}

TEST(test_machine, its_services_are_active_while_it_lives_and_what_was_there_comes_back) {
  fake_console outer_console;
  // Only the console is set here, so the null files seen after the block prove that the machine's
  // own were taken out.
  scoped_services outer({.screen_out = &outer_console});
  const std::string started_in = current_dir();
  // Kept outside the block, so the directory can be looked for once the machine is gone.
  std::string drive_path;
  {
    test_machine machine;
    drive_path = machine.drive.path();
    EXPECT_EQ(current_dir(), drive_path);
    EXPECT_EQ(machine.env.get("TARVIK_DRIVE_C"), drive_path);
    services& s = active();
    EXPECT_EQ(s.files, machine.faults());
    EXPECT_EQ(s.time, &machine.clock);
    EXPECT_EQ(s.env, &machine.env);
    EXPECT_EQ(s.keys, &machine.keys);
    EXPECT_EQ(s.screen_out, &machine.console);
    EXPECT_EQ(s.memory, &machine.memory());
    EXPECT_EQ(s.proc, nullptr);

    // C: is the drive, through the double and the POSIX file system.
    machine.drive.write("PCB/PCBOARD.SYS", "x");
    EXPECT_TRUE(s.files->find_first("C:\\PCB\\PCBOARD.SYS", 0x3F));
    EXPECT_EQ(machine.faults()->calls(file_call::find_first, "PCBOARD.SYS"), 1);
    EXPECT_GT(machine.memory().largest_free_paragraphs(), 0u);
  }
  EXPECT_EQ(current_dir(), started_in);
  EXPECT_EQ(active().screen_out, &outer_console);
  EXPECT_EQ(active().files, nullptr);
  EXPECT_NE(::access(drive_path.c_str(), F_OK), 0) << "the drive is left behind";
}

TEST(test_machine, files_made_again_read_the_drives_again_and_the_double_starts_over) {
  test_machine machine;
  fault_injecting_files* faults = machine.faults();
  // The fault is set by file name, so the open fails although A.TXT exists on the drive.
  faults->inject({file_call::open, "A.TXT"});
  machine.drive.write("A.TXT", "a");
  EXPECT_FALSE(active().files->open("C:\\A.TXT", open_access::read).ok());

  temp_dir d_drive;
  d_drive.write("B.TXT", "b");
  machine.env.variables["TARVIK_DRIVE_D"] = d_drive.path();
  // Drive variables are read when the file system is made, so D: stays unknown until
  // renew_files().
  EXPECT_FALSE(active().files->find_first("D:\\B.TXT", 0x3F));
  machine.renew_files();

  // The double is the same object, so pointers a test holds stay good, but its counts and injected
  // faults are cleared.
  EXPECT_EQ(machine.faults(), faults);
  EXPECT_EQ(active().files, faults);
  EXPECT_EQ(faults->calls(file_call::open), 0);
  dos_result opened = active().files->open("C:\\A.TXT", open_access::read);
  ASSERT_TRUE(opened.ok()) << "the fault was not taken off";
  active().files->close(static_cast<int16_t>(opened.value));
  EXPECT_TRUE(active().files->find_first("D:\\B.TXT", 0x3F));
}

TEST(test_machine, a_tests_own_doubles_stay_in_place_when_it_installs_again) {
  fake_console own_console;
  fake_keyboard own_keys;
  fake_clock own_clock;
  test_machine machine;
  // Each of these calls installs the services again; the checks come after the last one, so a
  // double lost on the way would show.
  machine.use_console(own_console);
  machine.use_keyboard(own_keys);
  machine.use_clock(own_clock);
  machine.use_memory("1K");
  machine.use_lock_wait(10);
  EXPECT_EQ(active().screen_out, &own_console);
  EXPECT_EQ(active().keys, &own_keys);
  EXPECT_EQ(active().time, &own_clock);
  EXPECT_EQ(active().memory, &machine.memory());
  // 1K is 1024 bytes, or 64 paragraphs of 16 bytes.
  EXPECT_EQ(machine.memory().largest_free_paragraphs(), 64u);
}

// A double of the test's own kind, with a record of its own.
class counting_removes : public fault_injecting_files {
 public:
  using fault_injecting_files::fault_injecting_files;
  int removes = 0;
  dos_result remove(std::string_view dos_name) override {
    // Counted before the call is passed on, so a remove that fails counts too.
    ++removes;
    return fault_injecting_files::remove(dos_name);
  }
};

TEST(test_machine, a_double_of_the_tests_own_kind_or_none_stands_before_the_posix_files) {
  {
    test_machine machine;
    // The reference belongs to the machine and is good only while it lives, hence the inner block.
    counting_removes& mine = machine.use_file_double<counting_removes>();
    machine.drive.write("GONE.TXT", "");
    EXPECT_TRUE(active().files->remove("C:\\GONE.TXT").ok());
    EXPECT_EQ(mine.removes, 1);
    EXPECT_EQ(machine.faults(), &mine);
    EXPECT_FALSE(machine.drive.exists("GONE.TXT"));
  }
  // Without a double, faults() is null and active() points straight at the POSIX files.
  test_machine bare(plain_files());
  EXPECT_EQ(bare.faults(), nullptr);
  EXPECT_EQ(active().files, &bare.posix_files());
}

TEST(test_machine, the_clock_and_the_console_lines) {
  test_machine machine;
  // Only the time of day is given; the date checked below is the one the machine's clock already
  // has.
  machine.at(23, 59, 58, 50);
  date_time t = machine.clock.now();
  EXPECT_EQ(t.year, 1992);
  EXPECT_EQ(t.month, 5);
  EXPECT_EQ(t.day, 26);
  EXPECT_EQ(t.hour, 23);
  EXPECT_EQ(t.minute, 59);
  EXPECT_EQ(t.second, 58);
  EXPECT_EQ(t.hundredths, 50);

  // Lines end at CR LF only, so a lone LF stays inside its line. A final CR LF closes the last
  // line without adding an empty one, and no text gives no lines.
  const struct {
    const char* written;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"one", {"one"}},
      {"one\r\n", {"one"}},
      {"one\r\ntwo", {"one", "two"}},
      {"\r\n\r\nx\ny\r\n", {"", "", "x\ny"}},
  };
  for (const auto& c : cases) {
    machine.console.written = c.written;
    EXPECT_EQ(machine.console_lines(), c.lines) << '"' << c.written << '"';
  }
}

}  // namespace
