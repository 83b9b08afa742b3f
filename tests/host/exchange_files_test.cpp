// The exchange-file names and the command line taken from $DOOR.CMD.
#include "host/exchange_files.h"

#include <string>

#include <gtest/gtest.h>

#include "host_fixture.h"

namespace {

// Adds nothing to the shared fixture, which supplies the environment and the drive that the tests
// below fill.
class exchange_files_test : public host_test::host_fixture {};

TEST_F(exchange_files_test, Names) {
  // A CAPFILE that is set wins over the rest. Left empty, the name is DEBUG.OUT, with the node
  // number put in on a network: node 3 gives DEBUG3.OUT.
  struct names_case {
    const char* capfile;
    bool networked;
    const char* node;
    const char* capture;
  };
  const names_case cases[] = {
      {"", true, "3", "DEBUG3.OUT"},
      {"", false, "3", "DEBUG.OUT"},
      {"C:\\LOGS\\NODE7.CAP", true, "3", "C:\\LOGS\\NODE7.CAP"},
  };
  // The scratch and mail names come from this byte, so they stay 7.ZIP while CAPFILE and the
  // network flag change.
  support::board.user.set_byte(support::usr::file_name_number, 7);
  for (const names_case& c : cases) {
    env.variables["CAPFILE"] = c.capfile;
    support::board.dat.networked = c.networked;
    support::savestr(support::board.dat.node_text, c.node);
    host::load_door_names();
    EXPECT_EQ(host::door_file_names().capture_name, c.capture);
    EXPECT_EQ(host::door_file_names().scratch_name, "7.ZIP");
    EXPECT_EQ(host::door_file_names().mail_name, "7.ZIP");
    EXPECT_EQ(host::door_file_names().door_result_path, "\\$DOOR.RES");
  }
  // A host path of any length, kept whole.
  env.variables["CAPFILE"] = std::string(200, 'c');
  host::load_door_names();
  EXPECT_EQ(host::door_file_names().capture_name, std::string(200, 'c'));
}

TEST_F(exchange_files_test, DoorCmdIsTakenAsItStandsAndDeleted) {
  // The bytes of the file and the command expected from them: the first line without its line end,
  // cut at 254 characters.
  const std::pair<std::string, std::string> files[] = {
      {"run this # not a comment\r\nsecond line\r\n", "run this # not a comment"},
      {"", "\x1a"},  // an empty file: the line reader's end mark
      {std::string(300, 'x'), std::string(254, 'x')},
  };
  for (const auto& [bytes, command] : files) {
    drive.write("PCB/$DOOR.CMD", bytes);
    host::read_door_cmd();
    EXPECT_EQ(term::command_line(), command);
    EXPECT_FALSE(drive.exists("PCB/$DOOR.CMD"));
    EXPECT_FALSE(host::line_file_open());
  }
  // The loop's last pass deleted the file, so an old command must be cleared here, not kept.
  term::set_command_line("left over");
  host::read_door_cmd();
  EXPECT_EQ(term::command_line(), "");
}

}  // namespace
