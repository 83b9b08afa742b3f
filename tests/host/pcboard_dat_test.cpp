// PCBOARD.DAT: every setting from its line in its value form, comments,
// the Ctrl-Z lines past the end, the default colour, and damaged files.
#include "host/pcboard_dat.h"

#include <string>

#include <gtest/gtest.h>

#include "host_fixture.h"

namespace {

using host_test::pcboard_dat_file;

// Gives the tests a view of the loaded settings and one way to load them. The base fixture creates
// the PCB directory but no PCBOARD.DAT, so a test that never calls load() runs against a board
// without the file.
class pcboard_dat_test : public host_test::host_fixture {
 protected:
  // A reference to the global record, not a copy, so expectations after a second load in the same
  // test see the new values.
  const support::pcboard_dat& dat = support::board.dat;
  // A count below 150 cuts the file after that many lines, which is how the tests past the end
  // make a short file. Lines set beyond the cut never reach the disk.
  void load(const pcboard_dat_file& file, std::size_t lines = 150) {
    drive.write("PCB/PCBOARD.DAT", file.bytes(lines));
    host::load_pcboard_dat();
  }
};

TEST_F(pcboard_dat_test, EverySettingIsTakenFromItsLine) {
  pcboard_dat_file f;
  f.set(2, "THE SYSOP");
  f.set(5, "-1");
  f.set(29, "C:\\PCB\\MAIN\\USERS");
  f.set(30, "C:\\PCB\\MAIN\\CALLER");
  f.set(33, "C:\\PCB\\FSEC");
  f.set(41, "C:\\PCB\\NODES");
  f.set(47, "C:\\PCB\\LOGOFF");
  f.set(52, "COM2");
  f.set(56, "ATH1M0");
  // Flags are given here both as "Y" and as "-1"; the two forms must both read as true.
  f.set(57, "Y");
  f.set(61, "-1");
  f.set(71, "-1");
  f.set(78, "-1");
  f.set(81, "-1");
  f.set(89, "5");
  f.set(90, "-1");
  f.set(91, "3");
  f.set(93, "  -30");
  f.set(94, "The Board");
  // One character more than the field keeps: ".ARJX" is expected back as ".ARJ".
  f.set(96, ".ARJX");
  for (int key = 1; key <= 10; ++key) f.set(96 + key, "KEY " + std::to_string(key));
  f.set(110, "44");
  f.set(111, "1;33");
  f.set(112, "-1");
  f.set(113, "02:30");
  f.set(114, "10");
  f.set(116, "-1");
  f.set(119, "2");
  load(f);

  EXPECT_EQ(dat.version_line, "*** PCBoard Version 14.5 ***");
  EXPECT_EQ(dat.sysop_name.view(), "THE SYSOP");
  EXPECT_TRUE(dat.local_graphics);
  EXPECT_EQ(dat.users_path.view(), "C:\\PCB\\MAIN\\USERS");
  // Networked: the node text follows the caller log's path.
  EXPECT_EQ(dat.caller_log_path.view(), "C:\\PCB\\MAIN\\CALLER3");
  EXPECT_EQ(dat.file_security_list.view(), "C:\\PCB\\FSEC");
  EXPECT_EQ(dat.node_file.view(), "C:\\PCB\\NODES");
  EXPECT_EQ(dat.logoff_display.view(), "C:\\PCB\\LOGOFF");
  EXPECT_EQ(serial::port().port_number, 2);
  EXPECT_EQ(dat.off_hook_command.view(), "ATH1M0");
  EXPECT_TRUE(dat.ignore_cts);
  EXPECT_TRUE(serial::port().ignore_cts);
  EXPECT_TRUE(dat.off_hook_after_logoff);
  EXPECT_TRUE(dat.all_characters);
  EXPECT_TRUE(dat.auto_exit);
  EXPECT_TRUE(dat.expiration_enforced);
  EXPECT_EQ(dat.keyboard_timeout, 5);
  EXPECT_TRUE(dat.networked);
  EXPECT_EQ(dat.node_text.view(), "3");
  EXPECT_EQ(dat.node_poll_interval, -30);
  EXPECT_EQ(dat.board_name.view(), "The Board");
  EXPECT_EQ(dat.compressed_ext, ".ARJ");
  for (int key = 0; key < 10; ++key) EXPECT_EQ(dat.function_keys[key].view(), "KEY " + std::to_string(key + 1));
  EXPECT_EQ(dat.colour_second, "44");
  EXPECT_EQ(dat.colour_first, "1;33");
  EXPECT_TRUE(dat.event_active);
  EXPECT_EQ(dat.event_time, "02:30");
  EXPECT_EQ(dat.minutes_before_event, 10);
  EXPECT_TRUE(dat.no_event_shorten);
  EXPECT_EQ(dat.printer_port, 2);
  EXPECT_EQ(term::colors().color_table[0], "1;33;44");
  EXPECT_EQ(console.written, "\x1b[1;33;44m");
  EXPECT_FALSE(host::line_file_open());
}

TEST_F(pcboard_dat_test, ValueFormsAndComments) {
  struct form_case {
    int line;
    std::string text;
    int16_t number;  // read at line 89
    bool flag;       // read at line 90
  };
  // Numbers: blanks before the digits only; a flag looks at one character.
  const form_case cases[] = {
      {0, "60", 60, false},          {0, "   60", 60, false},     {0, "60 ", 0, false},
      {0, "60 # minutes", 0, false}, {0, "-12", -12, false},      {0, "32767", 32767, false},
      {0, "32768", 0, false},        {0, "-32768", -32768, false}, {0, "123456789012", 0, false},
      {0, "x", 0, false},            {0, "", 0, false},
      {1, "-1 # networked", 0, true}, {1, "Y", 0, true},           {1, "y", 0, false},
      {1, " -1", 0, false},          {1, "0", 0, false},
  };
  for (const form_case& c : cases) {
    pcboard_dat_file f;
    f.set(c.line == 0 ? 89 : 90, c.text);
    load(f);
    if (c.line == 0)
      EXPECT_EQ(dat.keyboard_timeout, c.number) << "number '" << c.text << "'";
    else
      EXPECT_EQ(dat.networked, c.flag) << "flag '" << c.text << "'";
    // Drops what this case stored, so the next result has to come from its own load.
    support::clear_host_records();
  }
}

TEST_F(pcboard_dat_test, CommentStrippedFields) {
  // Leading blanks go in either form. A '#' cuts the text and takes the blanks before it along, so
  // "02:30 # the nightly event" leaves "02:30". The field then keeps at most seven characters.
  const std::pair<std::string, std::string> event_times[] = {
      {"02:30 # the nightly event", "02:30"},
      {"  02:30", "02:30"},
      {"02:30  ", "02:30  "},  // without a '#' trailing blanks stay
      {"#02:30", ""},
      {"02:30:00", "02:30:0"},  // seven characters
  };
  for (const auto& [line, expected] : event_times) {
    pcboard_dat_file f;
    f.set(113, line);
    load(f);
    EXPECT_EQ(dat.event_time, expected) << line;
  }
}

TEST_F(pcboard_dat_test, VersionWarningUnlessCharacters21And22Are14) {
  // Counting from one, "*** PCBoard Version " fills characters 1 to 20, which puts "14" at 21 and
  // 22. A line too short to reach them is warned about as well.
  const std::pair<std::string, bool> versions[] = {
      {"*** PCBoard Version 14.5 ***", false},
      {"*** PCBoard Version 15.0 ***", true},
      {"   *** PCBoard Version 14.5 ***", false},  // leading blanks are stripped first
      {"short", true},
  };
  for (const auto& [line, warned] : versions) {
    console.written.clear();
    pcboard_dat_file f;
    f.set(1, line);
    load(f);
    // Position 0 means the warning has to be the first output of the load, ahead of the colour
    // sequence; hence the clearing of the console before each case.
    EXPECT_EQ(console.written.find("Warning: not tested with this version of PCBoard!\r\n") == 0, warned) << line;
  }
}

TEST_F(pcboard_dat_test, PortLine) {
  const std::pair<std::string, uint16_t> ports[] = {
      {"COM2", 2}, {"COM8", 8}, {"NONE", 0}, {"COM9", 0}, {"COM", 0}, {"", 0}, {"COMX", 0},
  };
  for (const auto& [line, port] : ports) {
    // A port number none of the cases expects, so a 0 shows that the load deselected the port and
    // did not merely leave it alone.
    serial::com_select_port(77);
    pcboard_dat_file f;
    f.set(52, line);
    load(f);
    EXPECT_EQ(serial::port().port_number, port) << line;
  }
}

TEST_F(pcboard_dat_test, DefaultColourOneIsReadAsZeroOne) {
  pcboard_dat_file f;
  f.set(111, "1");
  f.set(110, "37");
  load(f);
  // A lone "1" gets "0;" in front, so the sequence resets the attributes before it sets bold;
  // "1;33" in the first test is stored unchanged.
  EXPECT_EQ(dat.colour_first, "0;1");
  EXPECT_EQ(term::colors().color_table[0], "0;1;37");
  EXPECT_EQ(console.written, "\x1b[0;1;37m");
}

TEST_F(pcboard_dat_test, LinesPastTheEndReadAsCtrlZ) {
  pcboard_dat_file f;
  f.set(112, "-1");
  f.set(119, "3");
  load(f, 120);
  EXPECT_TRUE(dat.event_active);
  EXPECT_EQ(dat.printer_port, 3);
  EXPECT_EQ(dat.users_path.view(), "C:\\PCB\\USERS");

  // The second half needs a clean record and a port other than 0, or values from the first load
  // could pass for the results of the short file.
  support::clear_host_records();
  serial::com_select_port(5);
  f.set(57, "-1");
  load(f, 50);
  EXPECT_EQ(dat.users_path.view(), "C:\\PCB\\USERS");
  EXPECT_EQ(serial::port().port_number, 0);   // the port line: no port
  EXPECT_FALSE(dat.ignore_cts);             // a flag: false
  EXPECT_EQ(dat.keyboard_timeout, 0);       // a number: 0
  EXPECT_EQ(dat.compressed_ext, ".ZIP");     // not set by the file: the default
}

TEST_F(pcboard_dat_test, SettingsShownOrSentArePastTheEndEmptyNotTheMark) {
  // A file that ends after its first line: every text that reaches the
  // caller, the local screen or the modem is the empty setting (saved, so
  // that its macro shows nothing rather than itself); so is every path,
  // which names no file rather than one called by the mark.
  pcboard_dat_file f;
  load(f, 1);
  const support::saved_text* texts[] = {&dat.sysop_name,      &dat.logoff_display,     &dat.off_hook_command,
                                        &dat.node_text,       &dat.board_name,         &dat.users_path,
                                        &dat.caller_log_path, &dat.file_security_list, &dat.node_file};
  for (const auto* text : texts) {
    // Null and empty differ here: a null text counts as never saved, so both the saved state and
    // the empty content are checked.
    EXPECT_FALSE(text->is_null());
    EXPECT_EQ(text->view(), "");
  }
  for (const auto& key : dat.function_keys) {
    EXPECT_FALSE(key.is_null());
    EXPECT_EQ(key.view(), "");
  }
  EXPECT_EQ(dat.event_time, "");
  // The default colour says what the file says of it, from the reset on;
  // none of it here. The local screen gets it too.
  EXPECT_EQ(term::colors().color_table[0], "0");
  EXPECT_NE(console.written.find("\x1b[0m"), std::string::npos);
  EXPECT_EQ(console.written.find('\x1a'), std::string::npos);

  const struct {
    std::size_t lines;
    const char* colour;
  } shapes[] = {{110, "0;44"}, {113, "0;1;44"}};
  f.set(110, "44");
  f.set(111, "1");
  f.set(113, "02:30");
  for (const auto& shape : shapes) {
    load(f, shape.lines);
    EXPECT_EQ(term::colors().color_table[0], shape.colour) << shape.lines;
    EXPECT_EQ(dat.event_time, shape.lines >= 113 ? "02:30" : "") << shape.lines;
  }
}

TEST_F(pcboard_dat_test, DamagedFilesAreReadWithoutHarm) {
  // Binary bytes everywhere, and lines far beyond what the reader keeps:
  // each long line still counts as one line, so the settings after it are
  // read from their own lines.
  pcboard_dat_file f;
  std::string garbage;
  // Since 37 is odd, i * 37 + 11 runs through all 256 byte values before repeating, and 300 steps
  // cover them all.
  for (int i = 0; i < 300; ++i) garbage.push_back(static_cast<char>((i * 37 + 11) & 0xFF));
  // Line ends and Ctrl-Z are replaced because they would split the line or end the file, and the
  // settings below would then move off their line numbers.
  for (char& c : garbage)
    if (c == '\n' || c == '\r' || c == '\x1a') c = '.';
  f.set(1, std::string(300, 'V'));
  f.set(2, garbage);
  // 256 and 255 characters lie on either side of the 255 the reader keeps of a line, the place
  // where a miscount would shift the following lines.
  f.set(3, std::string(256, 'L'));
  f.set(4, std::string(255, 'M'));
  for (int n = 6; n <= 28; ++n) f.set(n, garbage);
  f.set(31, std::string(1000, 'C'));
  f.set(89, garbage.substr(0, 9));
  load(f);
  EXPECT_EQ(dat.version_line, std::string(255, 'V'));
  // One character less than the version line above: a saved text holds 254, the line reader 255.
  EXPECT_EQ(dat.sysop_name.view(), garbage.substr(0, 254));
  EXPECT_EQ(dat.users_path.view(), "C:\\PCB\\USERS");
  EXPECT_EQ(serial::port().port_number, 1);
  EXPECT_EQ(dat.keyboard_timeout, 0);
  EXPECT_EQ(dat.compressed_ext, ".ZIP");
  EXPECT_EQ(dat.event_time, "00:00");
}

TEST_F(pcboard_dat_test, AMissingFileIsCantOpen108) {
  // The load ends the process, so it runs in a death test's child. The error log is a file on the
  // drive and outlives that child, which lets the parent read it afterwards. The empty pattern
  // accepts whatever reaches standard error.
  EXPECT_EXIT(host::load_pcboard_dat(), ::testing::ExitedWithCode(99), "");
  EXPECT_NE(error_log().find("\r\n Error: [108] Can't open: C:\\PCB\\PCBOARD.DAT\r\n"), std::string::npos);
}

TEST_F(pcboard_dat_test, OpeningASecondFileGivesUpTheFirst) {
  drive.write("A.TXT", "first\r\n");
  drive.write("B.TXT", "second\r\n");
  // An open line file holds a buffer from the program's memory. Comparing the largest free block
  // before and after shows that the buffer is taken on opening and returned on closing, also when
  // a second open replaces the first.
  uint32_t free_before = support::largest_free_block();
  host::open_line_file("A.TXT");
  ASSERT_TRUE(host::line_file_open());
  EXPECT_LT(support::largest_free_block(), free_before);
  host::open_line_file("B.TXT");
  ASSERT_TRUE(host::line_file_open());
  EXPECT_EQ(host::line_file_name(), "B.TXT");
  EXPECT_EQ(host::read_line_field(255), "second");
  EXPECT_EQ(faults->calls(platform::file_call::close, "A.TXT"), 1);
  host::close_line_file();
  EXPECT_EQ(support::largest_free_block(), free_before);

  // An empty or missing name leaves the reader closed and takes no memory. Opening does not end
  // the program here; the fatal error for a missing PCBOARD.DAT belongs to its load.
  host::open_line_file("");
  EXPECT_FALSE(host::line_file_open());
  host::open_line_file("MISSING.TXT");
  EXPECT_FALSE(host::line_file_open());
  EXPECT_EQ(support::largest_free_block(), free_before);
}

TEST_F(pcboard_dat_test, ABoardWithoutTheFileHasTheDefaultsOfABoardOfToday) {
  struct {
    const char* caller_log;  // TARVIK_CALLER_LOG; nullptr for unset
    std::string expected_log;
  } cases[] = {
      {nullptr, ""},
      {"C:\\LOGS\\CALLER", "C:\\LOGS\\CALLER"},
      {"/var/log/bbs/caller.log", "/var/log/bbs/caller.log"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caller_log ? c.caller_log : "unset");
    // The reset covers module state but not the fake environment or the console, so the loop puts
    // those two right itself. Erasing the variable first keeps "unset" distinct from "set but
    // empty".
    host_test::reset_host_state();
    env.variables.erase("TARVIK_CALLER_LOG");
    if (c.caller_log) env.variables["TARVIK_CALLER_LOG"] = c.caller_log;
    console.written.clear();
    host::load_board_defaults();
    EXPECT_EQ(dat.caller_log_path.view(), c.expected_log);
    EXPECT_EQ(dat.keyboard_timeout, 5);
    EXPECT_FALSE(dat.event_active);
    EXPECT_FALSE(dat.networked);
    EXPECT_EQ(dat.users_path.view(), "");
    EXPECT_EQ(dat.compressed_ext, ".ZIP");
    EXPECT_EQ(term::colors().color_table[0], "0;37");
    EXPECT_EQ(console.written, "\x1b[0;37m");
  }
  // A name a saved text cannot hold keeps no log rather than a cut one.
  env.variables["TARVIK_CALLER_LOG"] = "/" + std::string(300, 'x');
  // The complaint goes to standard error, not to the console double, so the capture has to start
  // before the load. The name is 301 characters long, against a limit of 254.
  testing::internal::CaptureStderr();
  host::load_board_defaults();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("TARVIK_CALLER_LOG is longer than 254 characters"),
            std::string::npos);
  EXPECT_EQ(dat.caller_log_path.view(), "");
}

}  // namespace
