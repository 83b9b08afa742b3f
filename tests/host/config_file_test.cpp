// The door's configuration file: its nine lines read once, for start-up's
// choice of the serial driver and for the door's settings alike.
#include "host/config_file.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/startup.h"
#include "host_fixture.h"

namespace {

// Checks that the configuration file is read into nine lines and then kept for the run. Each test
// puts a path into support::run.config_file, reads through host::read_config_file and looks at
// what host::config_file() holds. A successful read is remembered in shared state, so a test that
// wants a second file read must reset that state first.
class config_file_test : public host_test::host_fixture {
 protected:
  std::vector<std::string> lines() const {
    std::vector<std::string> read;
    for (const auto& line : host::config_file().line) read.push_back(line.str());
    return read;
  }
};

TEST_F(config_file_test, NineLinesAsTheyStandAndEmptyOnesForAShortFile) {
  using v = std::vector<std::string>;
  struct {
    const char* what;
    std::string bytes;
    v expected;
  } cases[] = {
      {"nine lines", "i\r\nA.ANS\r\nA.TXT\r\nS.TXT\r\nWELCOME\r\nPCB\r\n7\r\nTHE BOARD \r\n9\r\nten\r\n",
       v{"i", "A.ANS", "A.TXT", "S.TXT", "WELCOME", "PCB", "7", "THE BOARD ", "9"}},
      {"three lines, the last without its end", "BIOS\r\n  two  \nthree",
       v{"BIOS", "  two  ", "three", "", "", "", "", "", ""}},
      {"empty", "", v(9, "")},
      {"a line cut at 255", std::string(300, 'x') + "\r\nsecond\r\n",
       v{std::string(255, 'x'), "second", "", "", "", "", "", "", ""}},
  };
  for (const auto& c : cases) {
    // Without the reset, the lines kept from the case before would be handed back instead of this
    // case's file being read.
    platform::reset_all_state();  // a run of its own
    drive.write("QUILLET.CFG", c.bytes);
    support::run.config_file = "C:\\QUILLET.CFG";
    ASSERT_EQ(host::read_config_file(), 0) << c.what;
    EXPECT_EQ(lines(), c.expected) << c.what;
  }
}

TEST_F(config_file_test, ARealCallReadsTheFileOnceForTheDriverAndTheDoor) {
  drive.write("QUILLET.CFG", "i\r\nA.ANS\r\n");
  support::run.config_file = "C:\\QUILLET.CFG";
  support::run.local_caller = false;
  host::choose_comm_driver();
  // A first line of "i" leaves the BIOS driver unchosen.
  EXPECT_FALSE(support::run.use_bios_driver);
  // What the door reads afterwards is what start-up read, in its case.
  drive.write("QUILLET.CFG", "BIOS\r\nB.ANS\r\n");
  ASSERT_EQ(host::read_config_file(), 0);
  EXPECT_EQ(host::config_file().line[0], "i");
  EXPECT_EQ(host::config_file().line[1], "A.ANS");
  // One open over both readers shows that the second answer came from memory.
  EXPECT_EQ(faults->calls(platform::file_call::open, "QUILLET.CFG"), 1);
}

TEST_F(config_file_test, AFileThatCannotBeOpenedGivesItsResultAndNoLines) {
  support::run.config_file = "C:\\NOCONFIG.CFG";
  EXPECT_NE(host::read_config_file(), 0);
  // DOS error 2 is "file not found".
  EXPECT_EQ(support::file_layer().last_dos_error, 2);
  EXPECT_EQ(lines(), std::vector<std::string>(9, ""));
  // Asked again, it tries again.
  drive.write("NOCONFIG.CFG", "BIOS\r\n");
  // Only a successful read is kept: after the failure above, this call opens the file that now
  // exists.
  EXPECT_EQ(host::read_config_file(), 0);
  EXPECT_EQ(host::config_file().line[0], "BIOS");
}

}  // namespace
