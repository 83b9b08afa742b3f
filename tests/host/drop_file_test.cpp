// The public drop files: each format read from the files the test host
// writes (line ends, short and long files, names in any case), found in a
// directory in its order or named by its path; bad and hostile files each
// with their message; and the caller made into the PCBOARD.SYS image, the
// user record and the run's fields, as the PCBoard files would have given.
#include "host/drop_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/drop_file_state.h"
#include "host/pcboard_sys.h"
#include "host/user_record.h"
#include "host_fixture.h"
#include "tests/testhost/drop_files.h"

namespace {

using host::drop_caller;
using host::drop_graphics;
using host::drop_kind;
using host::drop_line_kind;
namespace sys = support::sys;
namespace usr = support::usr;

// Every field of a caller in one line, so that two readings compare whole.
std::string describe(const drop_caller& c) {
  // Both tables are indexed by the numeric value of the enum, so their order must follow
  // drop_graphics and drop_line_kind. A new enumerator needs its word here, or the index runs past
  // the end.
  const char* graphics[] = {"none", "ansi", "7bit"};
  const char* lines[] = {"local", "com", "fd"};
  std::string s;
  s += "real=" + c.real_name.str() + "|alias=" + c.alias.str() + "|first=" + c.first_name.str();
  s += "|city=" + c.city.str() + "|home=" + c.home_phone.str() + "|data=" + c.data_phone.str();
  s += "|sec=" + std::to_string(c.security) + "|min=" + std::to_string(c.minutes_left);
  s += "|gr=" + std::string(graphics[static_cast<int>(c.graphics)]) + "|page=" + std::to_string(c.page_length);
  s += "|expert=" + std::to_string(c.expert) + "|node=" + std::to_string(c.node);
  s += "|rec=" + std::to_string(c.user_number) + "|times=" + std::to_string(c.times_on);
  s += "|last=" + c.last_date_on.str() + "|exp=" + c.expiry_date.str();
  s += "|sysop=" + c.sysop_name.str() + "|bbs=" + c.bbs_name.str() + "|event=" + c.event_time.str();
  // The line is written as kind, COM port, descriptor and, if set, telnet. "fd0,3,telnet" is
  // descriptor 3 with telnet and no COM port; "com1,-1" is COM port 1 with no descriptor.
  s += "|baud=" + std::to_string(c.baud) + "|line=" + lines[static_cast<int>(c.line.kind)];
  s += std::to_string(c.line.com_port) + "," + std::to_string(c.line.descriptor) + (c.line.telnet ? ",telnet" : "");
  // Four digits in the order display, printer, page bell, caller alarm: "1001" means display and
  // alarm on, the other two off.
  s += "|flags=" + std::to_string(c.display_on) + std::to_string(c.printer_on) + std::to_string(c.page_bell_on) +
       std::to_string(c.caller_alarm_on);
  return s;
}

// Puts a drop file onto the fixture's C: drive and reads it back by its DOS path, so that opening,
// reading and parsing are tested together. Tests that need only the parser call
// host::parse_drop_file on the bytes instead.
class drop_file_test : public host_test::host_fixture {
 protected:
  // Writes the bytes as C:\PCB\<name> and reads them back as that kind.
  host::drop_result read(const std::string& name, const std::string& bytes, drop_kind kind) {
    // The drive takes a path relative to its root with a forward slash, the reader the DOS path of
    // the same file. A second write under the same name replaces the first, so one test can read
    // many variants.
    drive.write("PCB/" + name, bytes);
    return host::read_drop_file("C:\\PCB\\" + name, kind);
  }
  // For files that must parse. A refusal fails the test and prints the reader's message, but the
  // caller is still returned, so the comparisons that follow run as well.
  drop_caller read_ok(const std::string& name, const std::string& bytes, drop_kind kind) {
    host::drop_result r = read(name, bytes, kind);
    EXPECT_TRUE(r.ok()) << r.error.message;
    return r.caller;
  }
};

TEST_F(drop_file_test, Door32SysGivesTheCallerAndTheLine) {
  testhost::door32_sys file;
  drop_caller c = read_ok("DOOR32.SYS", file.bytes(), drop_kind::door32_sys);
  EXPECT_EQ(c.kind, drop_kind::door32_sys);
  // What DOOR32.SYS has no line for shows its default here: empty city and phones, page length 23,
  // dates 000000, expert off, and display and alarm on.
  EXPECT_EQ(describe(c),
            "real=John Doe|alias=Night Owl|first=John|city=|home=|data=|sec=20|min=60|gr=ansi|page=23|expert=0|node=1"
            "|rec=2|times=0|last=000000|exp=000000|sysop=|bbs=|event=|baud=38400|line=fd0,3,telnet|flags=1001");

  struct line_case {
    const char* comm_type;
    const char* handle;
    const char* emulation;
    // Written the way describe() writes a line, so that it can be searched for in the whole
    // description.
    const char* expected_line;
    drop_graphics graphics;
  };
  // Comm type 0 is a local caller, 1 a bare descriptor, 2 a descriptor with telnet. Blanks round
  // the handle are ignored, and 0 and 1048575 are the two ends of its range. Emulation 0 gives no
  // graphics, while 2, 3 and 4 all give ANSI.
  const line_case cases[] = {
      {"0", "abc", "0", "local0,-1", drop_graphics::none},  // a local caller's handle is not read
      {"1", "7", "2", "fd0,7", drop_graphics::ansi},        // serial: the handle without telnet
      {"2", " 1048575 ", "4", "fd0,1048575,telnet", drop_graphics::ansi},
      {"2", "0", "3", "fd0,0,telnet", drop_graphics::ansi},
  };
  // The same file object serves every case, so each pass must set all three fields, or a value
  // from the case before would remain.
  for (const line_case& lc : cases) {
    SCOPED_TRACE(std::string(lc.comm_type) + " " + lc.handle);
    file.comm_type = lc.comm_type;
    file.handle = lc.handle;
    file.emulation = lc.emulation;
    c = read_ok("DOOR32.SYS", file.bytes(), drop_kind::door32_sys);
    std::string d = describe(c);
    // The bar at the end makes the match exact: "|line=fd0,7|" is not found in
    // "|line=fd0,7,telnet|", so a telnet flag set by mistake fails the case.
    EXPECT_NE(d.find(std::string("|line=") + lc.expected_line + "|"), std::string::npos) << d;
    EXPECT_EQ(c.graphics, lc.graphics);
  }
}

TEST_F(drop_file_test, DoorSysGivesEveryLineTheDoorUses) {
  testhost::door_sys file;
  // The values differ from the defaults wherever a default could hide a line that was never read:
  // node 3 and not 1, page length 40 and not 23, expert on and not off.
  file.node = "3";
  // Yes and no are taken in either case and also as a whole word. With the alarm turned off, the
  // flags come out as 1110 where the defaults give 1001.
  file.printer = "y";
  file.page_bell = "Yes";
  file.caller_alarm = "n";
  file.expert = "Y";
  file.page_length = "40";
  // Dates are turned round to year, month, day with two digits each, so 12/31/2029 becomes 291231;
  // the century is dropped.
  file.expiry_date = "12/31/2029";
  // An hour of one digit gets its leading zero, so 4:30 is kept as 04:30.
  file.event_time = "4:30";
  drop_caller c = read_ok("DOOR.SYS", file.bytes(), drop_kind::door_sys);
  EXPECT_EQ(describe(c),
            "real=John Doe|alias=Night Owl|first=John|city=Anytown, USA|home=555-555-0199|data=555-555-0100"
            "|sec=20|min=60|gr=ansi|page=40|expert=1|node=3|rec=2|times=5|last=920520|exp=291231|sysop=Sam Sysop"
            "|bbs=|event=04:30|baud=38400|line=com1,-1|flags=1110");

  struct graphics_case {
    const char* text;
    drop_graphics graphics;
  };
  // Case does not matter, and RIP counts as ANSI graphics. Other words are refused, as the "XX"
  // case among the bad files shows.
  for (const graphics_case& g : {graphics_case{"GR", drop_graphics::ansi}, {"ng", drop_graphics::none},
                                 {"7E", drop_graphics::seven_bit}, {"RIP", drop_graphics::ansi}}) {
    file.graphics = g.text;
    EXPECT_EQ(read_ok("DOOR.SYS", file.bytes(), drop_kind::door_sys).graphics, g.graphics) << g.text;
  }
  // Port 0 means a caller at the console. The colon, the case and the blanks around it make no
  // difference.
  for (const char* port : {"COM0:", "com0", " COM0: "}) {
    file.com_port = port;
    EXPECT_EQ(read_ok("DOOR.SYS", file.bytes(), drop_kind::door_sys).line.kind, drop_line_kind::local) << port;
  }
  // The highest port taken, here without its colon; COM9: is among the bad files below.
  file.com_port = "COM8";
  c = read_ok("DOOR.SYS", file.bytes(), drop_kind::door_sys);
  EXPECT_EQ(c.line.kind, drop_line_kind::com_port);
  EXPECT_EQ(c.line.com_port, 8);
}

TEST_F(drop_file_test, DorinfoGivesTheCallerAndTakesTheNodeFromItsName) {
  // This format keeps first and last names on separate lines, so both the caller's and the sysop's
  // name have to be put together from two lines.
  testhost::dorinfo_def file;
  drop_caller c = read_ok("DORINFO1.DEF", file.bytes(), drop_kind::dorinfo);
  // The format gives no alias, phones, user record number or dates, so these stay empty or zero.
  // The node is 1 because the file is called DORINFO1.DEF.
  EXPECT_EQ(describe(c),
            "real=JOHN DOE|alias=|first=JOHN|city=ANYTOWN, USA|home=|data=|sec=20|min=60|gr=ansi|page=23|expert=0"
            "|node=1|rec=0|times=0|last=000000|exp=000000|sysop=SAM SYSOP|bbs=QUILLET TEST BOARD|event="
            "|baud=38400|line=com1,-1|flags=1001");

  // Turns the same file into a console caller's; the checks below expect a local line and a baud
  // rate of 0 from it.
  file.local_caller();
  file.graphics = "0";
  // With the last name empty the joined name must be "JOHN" alone, with no blank left behind it.
  file.last_name = "";
  file.sysop_last_name = "";
  // The 3 in the file's name becomes the node, in lower case too; the bytes themselves hold no
  // node.
  c = read_ok("dorinfo3.def", file.bytes(), drop_kind::dorinfo);
  EXPECT_EQ(c.line.kind, drop_line_kind::local);
  EXPECT_EQ(c.graphics, drop_graphics::none);
  EXPECT_EQ(c.real_name, "JOHN");
  EXPECT_EQ(c.sysop_name, "SAM");
  EXPECT_EQ(c.baud, 0u);
  EXPECT_EQ(c.node, 3);
  // Graphics 2 gives ANSI just as the 1 of an ordinary file does; only 0 turns graphics off.
  file.graphics = "2";
  EXPECT_EQ(read_ok("DORINFO1.DEF", file.bytes(), drop_kind::dorinfo).graphics, drop_graphics::ansi);
}

// Line ends, a last line without one, a Ctrl-Z after it and lines beyond
// the format's own change nothing.
TEST_F(drop_file_test, TheFileShapeDoesNotChangeTheCaller) {
  // Each shape changes the form the formats share, not their contents, so one function can be
  // applied to all three kinds of file.
  struct shape {
    const char* what;
    void (*apply)(testhost::drop_file_form&);
  };
  // The extra lines include a word and a line of 300 characters. They would be refused or cut if
  // the reader took lines beyond the format's last one into account.
  const shape shapes[] = {
      {"LF", [](testhost::drop_file_form& f) { f.line_end = "\n"; }},
      {"no last line end", [](testhost::drop_file_form& f) { f.end_last_line = false; }},
      {"LF, no last line end", [](testhost::drop_file_form& f) { f.line_end = "\n"; f.end_last_line = false; }},
      {"CR CR LF", [](testhost::drop_file_form& f) { f.line_end = "\r\r\n"; }},
      {"Ctrl-Z", [](testhost::drop_file_form& f) { f.end_with_ctrl_z = true; }},
      {"extra lines", [](testhost::drop_file_form& f) { f.extra_lines = {"EXTRA", "abc", std::string(300, 'x')}; }},
  };
  for (const shape& s : shapes) {
    SCOPED_TRACE(s.what);
    // A plain file and one to be shaped, for each format. They are made new for every shape, so
    // that the changes do not add up from one pass to the next.
    testhost::door32_sys d32, d32_shaped;
    testhost::door_sys ds, ds_shaped;
    testhost::dorinfo_def di, di_shaped;
    s.apply(d32_shaped);
    s.apply(ds_shaped);
    s.apply(di_shaped);
    // Both readings use the same path. Each read_ok writes its bytes and reads them back before
    // the other begins, so it does not matter which of the two the compiler evaluates first.
    EXPECT_EQ(describe(read_ok("DOOR32.SYS", d32_shaped.bytes(), drop_kind::door32_sys)),
              describe(read_ok("DOOR32.SYS", d32.bytes(), drop_kind::door32_sys)));
    EXPECT_EQ(describe(read_ok("DOOR.SYS", ds_shaped.bytes(), drop_kind::door_sys)),
              describe(read_ok("DOOR.SYS", ds.bytes(), drop_kind::door_sys)));
    EXPECT_EQ(describe(read_ok("DORINFO1.DEF", di_shaped.bytes(), drop_kind::dorinfo)),
              describe(read_ok("DORINFO1.DEF", di.bytes(), drop_kind::dorinfo)));
  }
}

TEST_F(drop_file_test, MissingAndBlankLinesTakeTheirDefaults) {
  testhost::door32_sys d32;
  d32.lines_written = 6;  // up to the real name
  drop_caller c = read_ok("DOOR32.SYS", d32.bytes(), drop_kind::door32_sys);
  // The missing lines give security 10, 60 minutes, ANSI graphics and node 1. The record number 2
  // and the rate 38400 stand before the cut and are still read.
  EXPECT_EQ(describe(c),
            "real=John Doe|alias=|first=John|city=|home=|data=|sec=10|min=60|gr=ansi|page=23|expert=0|node=1"
            "|rec=2|times=0|last=000000|exp=000000|sysop=|bbs=|event=|baud=38400|line=fd0,3,telnet|flags=1001");
  testhost::door32_sys blanks;
  // A line holding only a blank counts as missing and not as a bad number. Baud rate and user
  // number become 0, while the others take the same defaults as in the short file above.
  blanks.baud = blanks.user_number = blanks.security = blanks.minutes_left = blanks.emulation = blanks.node = " ";
  blanks.alias = "";
  // All eleven lines are written, so the defaults here come from blank lines and not from the
  // file's end.
  blanks.lines_written = 11;
  EXPECT_EQ(describe(read_ok("DOOR32.SYS", blanks.bytes(), drop_kind::door32_sys)),
            "real=John Doe|alias=|first=John|city=|home=|data=|sec=10|min=60|gr=ansi|page=23|expert=0|node=1"
            "|rec=0|times=0|last=000000|exp=000000|sysop=|bbs=|event=|baud=0|line=fd0,3,telnet|flags=1001");

  testhost::door_sys ds;
  ds.lines_written = 10;  // up to the name
  EXPECT_EQ(describe(read_ok("DOOR.SYS", ds.bytes(), drop_kind::door_sys)),
            "real=John Doe|alias=|first=John|city=|home=|data=|sec=10|min=60|gr=ansi|page=23|expert=0|node=1"
            "|rec=0|times=0|last=000000|exp=000000|sysop=|bbs=|event=|baud=38400|line=com1,-1|flags=1001");

  testhost::dorinfo_def di;
  // Board name, sysop, port and rate stand before the cut. The last name does not, so the caller
  // is "JOHN" alone.
  di.lines_written = 7;  // up to the first name
  EXPECT_EQ(describe(read_ok("DORINFO1.DEF", di.bytes(), drop_kind::dorinfo)),
            "real=JOHN|alias=|first=JOHN|city=|home=|data=|sec=10|min=60|gr=ansi|page=23|expert=0|node=1"
            "|rec=0|times=0|last=000000|exp=000000|sysop=SAM SYSOP|bbs=QUILLET TEST BOARD|event="
            "|baud=38400|line=com1,-1|flags=1001");
}

// Names never carry control bytes (an ESC would colour the next caller's
// screen through the reports); the PC character set stays.
TEST_F(drop_file_test, ControlBytesInTextsBecomeBlanks) {
  testhost::door32_sys file;
  // The length of 15 is given because the text holds a NUL, at which a plain C string would end.
  // The bytes are ESC, "[2J Jo", NUL, "hn", a tab, "Doe" and 7Fh.
  file.real_name = std::string("\x1b[2J Jo\0hn\tDoe\x7f", 15);
  file.alias = "\x01\x02";
  drop_caller c = read_ok("DOOR32.SYS", file.bytes(), drop_kind::door32_sys);
  // Each control byte becomes one blank, and blanks at the two ends are then removed: ESC and 7Fh
  // vanish at the edges, while NUL and tab remain as blanks between the words.
  EXPECT_EQ(c.real_name, "[2J Jo hn Doe");
  EXPECT_EQ(c.alias, "");
  // The first name is cut from the cleaned text at its first blank, so it is "[2J" and not an ESC
  // sequence.
  EXPECT_EQ(c.first_name, "[2J");
  // Bytes from 80h up are characters of the PC set and must come through unchanged; only those
  // below 20h and 7Fh are replaced.
  file.alias = "M\x81ller \xDB";
  EXPECT_EQ(read_ok("DOOR32.SYS", file.bytes(), drop_kind::door32_sys).alias, "M\x81ller \xDB");
}

// One refused file. The message is compared whole, so rewording the reader's text means changing
// the table too.
struct bad_case {
  const char* what;
  drop_kind kind;
  std::string bytes;
  const char* message;
};

// A valid file with one line replaced, counted from 1. As the rest is good, the message can only
// be about that line: door32_with(1, "3") spoils the comm type alone. The two functions after it
// do the same for the other formats.
std::string door32_with(std::size_t line, std::string text) {
  testhost::door32_sys f;
  f.line(line) = std::move(text);
  return f.bytes();
}
std::string door_sys_with(std::size_t line, std::string text) {
  testhost::door_sys f;
  f.line(line) = std::move(text);
  return f.bytes();
}
std::string dorinfo_with(std::size_t line, std::string text) {
  testhost::dorinfo_def f;
  f.line(line) = std::move(text);
  return f.bytes();
}
// A valid file that ends after line n, for the messages that tell a missing line from an empty
// one.
template <class File>
std::string first_lines(std::size_t n) {
  File f;
  f.lines_written = n;
  return f.bytes();
}

TEST_F(drop_file_test, BadFilesSayWhichLineAndWhatWasExpected) {
  // Either name is enough for a caller, so both must be empty before the reader refuses the file.
  // The message names the first of the two lines and mentions the other.
  testhost::door32_sys no_names;
  no_names.real_name = no_names.alias = "";
  testhost::door_sys no_door_names;
  no_door_names.full_name = no_door_names.alias = " ";
  // The reader stops at the first bad line and tells apart an empty file, a file that ends too
  // early, an empty line and a wrong text. Long texts are cut in the message and a NUL is shown as
  // "?". The literals "3\0" "4" and "\x1a" "COM1" are in two pieces because the digit or letter
  // that follows would otherwise become part of the escape.
  const bad_case cases[] = {
      {"empty", drop_kind::door32_sys, "",
       "DOOR32.SYS line 1: a comm type 0 to 2 was expected, the file is empty"},
      {"one line", drop_kind::door32_sys, "2\r\n",
       "DOOR32.SYS line 2: a descriptor number 0 to 1048575 was expected, the file ends at line 1"},
      {"comm type", drop_kind::door32_sys, door32_with(1, "3"),
       "DOOR32.SYS line 1: a comm type 0 to 2 was expected, found \"3\""},
      {"handle text", drop_kind::door32_sys, door32_with(2, "abc"),
       "DOOR32.SYS line 2: a descriptor number 0 to 1048575 was expected, found \"abc\""},
      {"handle negative", drop_kind::door32_sys, door32_with(2, "-1"),
       "DOOR32.SYS line 2: a descriptor number 0 to 1048575 was expected, found \"-1\""},
      {"handle huge", drop_kind::door32_sys, door32_with(2, "99999999999999999999999999999999"),
       "DOOR32.SYS line 2: a descriptor number 0 to 1048575 was expected, found \"999999999999999999999999...\""},
      {"handle blank", drop_kind::door32_sys, door32_with(2, "  "),
       "DOOR32.SYS line 2: a descriptor number 0 to 1048575 was expected, found an empty line"},
      {"handle with NUL", drop_kind::door32_sys, door32_with(2, std::string("3\0" "4", 3)),
       "DOOR32.SYS line 2: a descriptor number 0 to 1048575 was expected, found \"3?4\""},
      {"baud", drop_kind::door32_sys, door32_with(3, "fast"),
       "DOOR32.SYS line 3: a baud rate 0 to 999999999 was expected, found \"fast\""},
      {"no names", drop_kind::door32_sys, no_names.bytes(),
       "DOOR32.SYS line 6: the caller's name (here or on line 7) was expected, found an empty line"},
      {"names missing", drop_kind::door32_sys, first_lines<testhost::door32_sys>(5),
       "DOOR32.SYS line 6: the caller's name (here or on line 7) was expected, the file ends at line 5"},
      {"security", drop_kind::door32_sys, door32_with(8, "1e3"),
       "DOOR32.SYS line 8: a security level 0 to 65535 was expected, found \"1e3\""},
      {"minutes negative", drop_kind::door32_sys, door32_with(9, "-5"),
       "DOOR32.SYS line 9: a number of minutes 0 to 65535 was expected, found \"-5\""},
      {"minutes huge", drop_kind::door32_sys, door32_with(9, "65536"),
       "DOOR32.SYS line 9: a number of minutes 0 to 65535 was expected, found \"65536\""},
      {"emulation", drop_kind::door32_sys, door32_with(10, "5"),
       "DOOR32.SYS line 10: an emulation 0 to 4 was expected, found \"5\""},
      {"node", drop_kind::door32_sys, door32_with(11, "one"),
       "DOOR32.SYS line 11: a node number 0 to 65535 was expected, found \"one\""},
      {"port", drop_kind::door_sys, door_sys_with(1, "LPT1:"),
       "DOOR.SYS line 1: COM0: to COM8: was expected, found \"LPT1:\""},
      {"port 9", drop_kind::door_sys, door_sys_with(1, "COM9:"),
       "DOOR.SYS line 1: COM0: to COM8: was expected, found \"COM9:\""},
      {"port missing", drop_kind::door_sys, "\r\n38400\r\n",
       "DOOR.SYS line 1: COM0: to COM8: was expected, found an empty line"},
      {"printer", drop_kind::door_sys, door_sys_with(7, "maybe"),
       "DOOR.SYS line 7: Y or N was expected, found \"maybe\""},
      {"no name", drop_kind::door_sys, no_door_names.bytes(),
       "DOOR.SYS line 10: the caller's name (here or on line 36) was expected, found an empty line"},
      {"nine lines", drop_kind::door_sys, first_lines<testhost::door_sys>(9),
       "DOOR.SYS line 10: the caller's name (here or on line 36) was expected, the file ends at line 9"},
      {"last date", drop_kind::door_sys, door_sys_with(17, "13/45/92"),
       "DOOR.SYS line 17: a date MM/DD/YY was expected, found \"13/45/92\""},
      {"graphics", drop_kind::door_sys, door_sys_with(20, "XX"),
       "DOOR.SYS line 20: GR, NG or 7E was expected, found \"XX\""},
      {"page length", drop_kind::door_sys, door_sys_with(21, "300"),
       "DOOR.SYS line 21: a page length 0 to 255 was expected, found \"300\""},
      {"expiry", drop_kind::door_sys, door_sys_with(25, "never"),
       "DOOR.SYS line 25: a date MM/DD/YY was expected, found \"never\""},
      {"event", drop_kind::door_sys, door_sys_with(37, "25:00"),
       "DOOR.SYS line 37: a time HH:MM was expected, found \"25:00\""},
      {"dorinfo port", drop_kind::dorinfo, dorinfo_with(4, "COMX"),
       "DORINFO1.DEF line 4: COM0 to COM8 was expected, found \"COMX\""},
      {"dorinfo baud", drop_kind::dorinfo, dorinfo_with(5, "BAUD,N,8,1"),
       "DORINFO1.DEF line 5: a baud rate 0 to 999999999 was expected, found \"BAUD,N,8,1\""},
      {"dorinfo first name", drop_kind::dorinfo, dorinfo_with(7, "\x1b"),
       "DORINFO1.DEF line 7: the caller's first name was expected, found an empty line"},
      {"dorinfo graphics", drop_kind::dorinfo, dorinfo_with(10, "3"),
       "DORINFO1.DEF line 10: a graphics setting 0 to 2 was expected, found \"3\""},
      {"dorinfo three lines", drop_kind::dorinfo, first_lines<testhost::dorinfo_def>(3),
       "DORINFO1.DEF line 4: COM0 to COM8 was expected, the file ends at line 3"},
      {"Ctrl-Z early", drop_kind::dorinfo, "BBS\r\nSAM\r\nSYSOP\r\n\x1a" "COM1\r\n",
       "DORINFO1.DEF line 4: COM0 to COM8 was expected, the file ends at line 3"},
  };
  // Indexed by the value of drop_kind. The first two places belong to kinds that no case in the
  // table uses, so they stay empty.
  const char* names[] = {"", "", "DOOR32.SYS", "DOOR.SYS", "DORINFO1.DEF"};
  for (const bad_case& bc : cases) {
    SCOPED_TRACE(bc.what);
    host::drop_result r = read(names[static_cast<int>(bc.kind)], bc.bytes, bc.kind);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.error.message, bc.message);
    // The same bytes from memory give the same message.
    EXPECT_EQ(host::parse_drop_file(bc.bytes, bc.kind, names[static_cast<int>(bc.kind)]).error.message,
              bc.message);
  }
}

TEST_F(drop_file_test, FilesThatCannotBeReadSaySo) {
  // No such file has been written, so the open itself fails; error 2 is DOS's "file not found".
  EXPECT_EQ(host::read_drop_file("C:\\PCB\\DOOR32.SYS", drop_kind::door32_sys).error.message,
            "DOOR32.SYS: the file cannot be opened (DOS error 2)");
  // PCBOARD.SYS counts as a drop file when a directory is searched, but it has a reader of its
  // own; this one refuses the kind.
  EXPECT_EQ(host::read_drop_file("C:\\PCB\\PCBOARD.SYS", drop_kind::pcboard_sys).error.message,
            "PCBOARD.SYS: not a drop file this reader knows");
  drive.write("PCB/DOOR.SYS", testhost::door_sys{}.bytes());
  // The file is there and opens; only reading it fails. This keeps the "cannot be read" message
  // apart from the "cannot be opened" one above. Error 6 is DOS's "invalid handle".
  platform::file_fault broken;
  broken.call = platform::file_call::read;
  broken.name = "DOOR.SYS";
  broken.error = platform::dos_invalid_handle;
  broken.times = 0;
  faults->inject(broken);
  EXPECT_EQ(host::read_drop_file("C:\\PCB\\DOOR.SYS", drop_kind::door_sys).error.message,
            "DOOR.SYS: the file cannot be read (DOS error 6)");
}

// A drop file that is something else must neither be read whole nor stop
// the door: only the lines wanted are read, and 64 KB is the most.
TEST_F(drop_file_test, LargeFilesAreReadOnlyAsFarAsNeeded) {
  // About 250,000 lines. Reading them all would take thousands of reads, so the count below shows
  // clearly whether the reader stopped in time.
  const std::string ten_mb_of_lines = [] {
    std::string s;
    while (s.size() < 10u * 1024 * 1024) s += "a line that no drop file format has in it\r\n";
    return s;
  }();
  testhost::door_sys valid;
  drive.write("PCB/DOOR.SYS", valid.bytes() + ten_mb_of_lines);
  // The count runs on through the whole test, so only the difference before and after a call tells
  // what that call read.
  int reads_before = faults->calls(platform::file_call::read);
  host::drop_result r = host::read_drop_file("C:\\PCB\\DOOR.SYS", drop_kind::door_sys);
  EXPECT_TRUE(r.ok()) << r.error.message;
  EXPECT_EQ(r.caller.real_name, "John Doe");
  // The lines wanted stand at the start of the file, so the reader must stop once it has the last
  // of them and leave the 10 MB behind them unread.
  EXPECT_LE(faults->calls(platform::file_call::read) - reads_before, 2);

  struct large_case {
    const char* what;
    std::string bytes;
    const char* message;
  };
  const large_case cases[] = {
      {"one line of 10 MB", std::string(10u * 1024 * 1024, '7'),
       "DOOR32.SYS line 1: more than 64 KB of text before this line; a drop file is a few hundred bytes"},
      {"10 MB of NUL bytes", std::string(10u * 1024 * 1024, '\0'),
       "DOOR32.SYS line 1: more than 64 KB of text before this line; a drop file is a few hundred bytes"},
      {"10 MB of empty lines", std::string(10u * 1024 * 1024, '\n'),
       "DOOR32.SYS line 1: a comm type 0 to 2 was expected, found an empty line"},
      {"a line, then 10 MB", "2\r\n" + std::string(10u * 1024 * 1024, 'x'),
       "DOOR32.SYS line 2: more than 64 KB of text before this line; a drop file is a few hundred bytes"},
  };
  for (const large_case& lc : cases) {
    SCOPED_TRACE(lc.what);
    reads_before = faults->calls(platform::file_call::read);
    r = read("DOOR32.SYS", lc.bytes, drop_kind::door32_sys);
    EXPECT_EQ(r.error.message, lc.message);
    // 64 KB in blocks of 512 bytes is 128 reads, and one more is allowed, which makes 129. Reading
    // all 10 MB in such blocks would take 20,480.
    EXPECT_LE(faults->calls(platform::file_call::read) - reads_before, 65536 / 512 + 1);
  }
}

// Whatever the bytes, the reader ends, and what it gives is safe to show:
// a message or texts without control bytes.
TEST_F(drop_file_test, BinaryFilesNeverGiveControlBytes) {
  // The bytes are compared as unsigned. Where char is signed, 80h to FFh would otherwise be
  // negative, fall below 20h and be taken for control bytes.
  auto no_controls = [](std::string_view text) {
    for (char ch : text)
      if (static_cast<uint8_t>(ch) < 0x20 || ch == 0x7F) return false;
    return true;
  };
  // A fixed seed makes every run try the same files, so a failure can be repeated. The
  // multiplication is unsigned and wraps at 32 bits, and the byte handed out is taken from bits 16
  // to 23.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<char>(seed >> 16);
  };
  const drop_kind kinds[] = {drop_kind::door32_sys, drop_kind::door_sys, drop_kind::dorinfo};
  const std::string valid[] = {testhost::door32_sys{}.bytes(), testhost::door_sys{}.bytes(),
                               testhost::dorinfo_def{}.bytes()};
  int accepted = 0;
  for (int round = 0; round < 600; ++round) {
    // A valid file with a few bytes made anything at all, so that many
    // get through with binary bytes in their texts.
    std::string bytes = valid[round % 3];
    // One to six bytes are overwritten. As round also picks the format, DOOR32.SYS gets 1 or 4,
    // DOOR.SYS 2 or 5 and DORINFO 3 or 6. The position goes through uint16_t because next() may
    // give a negative char: -1 becomes 65535, and the remainder then lies within the file.
    for (int n = 0; n < 1 + round % 6; ++n)
      bytes[static_cast<uint16_t>(next()) % bytes.size()] = next();
    drop_kind kind = kinds[round % 3];
    host::drop_result r = host::parse_drop_file(bytes, kind, host::drop_kind_name(kind));
    // Checked for every file, refused or not, since a message quotes what was found in the file
    // and could carry its bytes to a screen.
    EXPECT_TRUE(no_controls(r.error.message)) << r.error.message;
    // Refusing a spoilt file is a correct answer; the fields count only when the reader accepts
    // it.
    if (!r.ok()) continue;
    ++accepted;
    const drop_caller& c = r.caller;
    // These are the free texts a file can fill. Numbers, dates and the time of the event are
    // checked by the reader as such.
    for (std::string_view text : {c.real_name.view(), c.alias.view(), c.first_name.view(), c.city.view(),
                                  c.home_phone.view(), c.data_phone.view(), c.sysop_name.view(),
                                  c.bbs_name.view()})
      EXPECT_TRUE(no_controls(text)) << describe(c);
  }
  // The checks above mean something only if many of these files parse.
  EXPECT_GT(accepted, 100);
}

// ---- finding the file ----

TEST_F(drop_file_test, ADirectoryGivesTheFirstFileInItsOrder) {
  // Files to put into an empty directory, the node asked for, and what must be found; node 0 asks
  // for no node in particular.
  struct find_case {
    std::vector<std::string> files;
    uint16_t node;
    drop_kind kind;
    const char* name;
  };
  // The order is PCBOARD.SYS, DOOR32.SYS, DOOR.SYS, then DORINFOn.DEF. With node 0, DORINFO1.DEF
  // is taken; with another node only the file bearing that number is, so node 3 gets DORINFO3.DEF
  // although DORINFO1.DEF is there as well.
  const find_case cases[] = {
      {{"PCBOARD.SYS", "DOOR32.SYS", "DOOR.SYS", "DORINFO1.DEF"}, 0, drop_kind::pcboard_sys, "PCBOARD.SYS"},
      {{"DOOR32.SYS", "DOOR.SYS", "DORINFO1.DEF"}, 0, drop_kind::door32_sys, "DOOR32.SYS"},
      {{"door.sys", "dorinfo1.def"}, 0, drop_kind::door_sys, "DOOR.SYS"},
      {{"door32.sys"}, 0, drop_kind::door32_sys, "DOOR32.SYS"},
      {{"DORINFO1.DEF"}, 0, drop_kind::dorinfo, "DORINFO1.DEF"},
      {{"DORINFO1.DEF"}, 1, drop_kind::dorinfo, "DORINFO1.DEF"},
      {{"DORINFO1.DEF", "DorInfo3.Def"}, 3, drop_kind::dorinfo, "DORINFO3.DEF"},
      {{"DORINFO1.DEF"}, 3, drop_kind::none, ""},  // node 1's file is not node 3's caller
      {{"DORINFO12.DEF"}, 12, drop_kind::dorinfo, "DORINFO12.DEF"},
      {{"USERS", "PCBOARD.DAT"}, 0, drop_kind::none, ""},
  };
  for (const find_case& fc : cases) {
    SCOPED_TRACE(fc.files.front() + " node " + std::to_string(fc.node));
    // A directory for each case; files left by an earlier one, standing higher in the order, would
    // be found instead.
    platform::temp_dir dir;
    for (const std::string& f : fc.files) dir.write(f, "x\r\n");
    host::drop_file_place place = host::find_drop_file(dir.path(), fc.node);
    EXPECT_EQ(place.kind, fc.kind);
    EXPECT_EQ(place.error, "");
    // The name comes back in the format's own upper case even when the file is stored as door.sys,
    // joined to the directory with the slash that a host path uses.
    EXPECT_EQ(place.dos_name, fc.kind == drop_kind::none ? "" : dir.path() + "/" + fc.name);
  }
}

TEST_F(drop_file_test, TheFileFoundIsReadInAnyCase) {
  // Stored in lower case, while the name found is in upper case; the read further down proves that
  // the two still meet.
  drive.write("PCB/door32.sys", testhost::door32_sys{}.bytes());
  // A directory by the name of a drop file is not one.
  drive.make_dir("PCB/PCBOARD.SYS");
  // The same directory with and without its last backslash, in lower case, and without a drive,
  // which means the current one.
  for (const char* word : {"C:\\PCB", "C:\\PCB\\", "c:\\pcb", "\\PCB"}) {
    SCOPED_TRACE(word);
    host::drop_file_place place = host::find_drop_file(word);
    EXPECT_EQ(place.kind, drop_kind::door32_sys);
    // The last 11 characters are the backslash and the ten of DOOR32.SYS. For a DOS path the
    // separator is a backslash, unlike the host path in the test before.
    EXPECT_EQ(std::string_view(place.dos_name).substr(place.dos_name.size() - 11), "\\DOOR32.SYS");
    host::drop_result r = host::read_drop_file(place.dos_name, place.kind);
    EXPECT_TRUE(r.ok()) << r.error.message;
    EXPECT_EQ(r.caller.alias, "Night Owl");
  }
}

TEST_F(drop_file_test, AWordNamingAFileIsTheDropFileItself) {
  drive.make_dir("NODE1");
  drive.write("NODE1/door.sys", "x");
  drive.write("NODE1/Dorinfo2.def", "x");
  drive.write("NODE1/PCBOARD.SYS", "x");
  drive.write("NODE1/USERS", "x");
  drive.write("DOOR32.SYS", "x");
  // What the user gave, and the kind, directory and message that must come of it.
  struct named_case {
    std::string word;
    drop_kind kind;
    std::string directory;
    const char* error;
  };
  // The directory is the word without the file's name and its separator: "C:\DOOR32.SYS" and
  // "C:DOOR32.SYS" both leave "C:", and a bare name leaves nothing. USERS exists but is no drop
  // file, so it is an error. The last word names nothing that exists, so it is taken for a
  // directory in which nothing was found, without an error.
  const named_case cases[] = {
      {"C:\\NODE1\\DOOR.SYS", drop_kind::door_sys, "C:\\NODE1", ""},
      {drive.path() + "/NODE1/door.sys", drop_kind::door_sys, drive.path() + "/NODE1", ""},
      {"NODE1/DORINFO2.DEF", drop_kind::dorinfo, "NODE1", ""},
      {"C:\\NODE1\\PCBOARD.SYS", drop_kind::pcboard_sys, "C:\\NODE1", ""},
      {"C:\\DOOR32.SYS", drop_kind::door32_sys, "C:", ""},
      {"C:DOOR32.SYS", drop_kind::door32_sys, "C:", ""},
      {"DOOR32.SYS", drop_kind::door32_sys, "", ""},
      {"C:\\NODE1\\USERS", drop_kind::none, "",
       "\"C:\\NODE1\\USERS\" is not a drop file: PCBOARD.SYS, DOOR32.SYS, DOOR.SYS or DORINFOn.DEF was expected"},
      // A directory of any length is looked in as it is named.
      {"C:\\NODE1\\" + std::string(200, 'D'), drop_kind::none, "C:\\NODE1\\" + std::string(200, 'D'), ""},
  };
  for (const named_case& nc : cases) {
    SCOPED_TRACE(nc.word);
    host::drop_file_place place = host::find_drop_file(nc.word);
    EXPECT_EQ(place.kind, nc.kind);
    EXPECT_EQ(place.error, nc.error);
    // A file named by the user is handed on exactly as typed, in its own case and with its own
    // separators, not put into the form a search gives.
    EXPECT_EQ(place.dos_name, nc.kind == drop_kind::none ? "" : nc.word);
    EXPECT_EQ(place.directory, nc.directory);
  }
  // The directory holding it, named as such, gives PCBOARD.SYS first.
  host::drop_file_place place = host::find_drop_file("C:\\NODE1");
  EXPECT_EQ(place.kind, drop_kind::pcboard_sys);
  EXPECT_EQ(place.directory, "C:\\NODE1");
}

TEST_F(drop_file_test, KindsByName) {
  struct name_case {
    const char* name;
    drop_kind kind;
  };
  // The name alone decides, whatever path stands before it, and no file has to exist. DORINFO must
  // be followed by one to three letters or digits: "1", "a" and "123" pass, while nothing, "1234"
  // and "-" do not.
  for (const name_case& nc : {name_case{"C:\\BBS\\door32.sys", drop_kind::door32_sys},
                              {"/tmp/x/DOOR.SYS", drop_kind::door_sys},
                              {"DORINFO1.DEF", drop_kind::dorinfo},
                              {"dorinfoa.def", drop_kind::dorinfo},
                              {"DORINFO123.DEF", drop_kind::dorinfo},
                              {"DORINFO.DEF", drop_kind::none},
                              {"DORINFO1234.DEF", drop_kind::none},
                              {"DORINFO-.DEF", drop_kind::none},
                              {"PCBOARD.SYS", drop_kind::pcboard_sys},
                              {"DOOR32.SYS.BAK", drop_kind::none},
                              {"", drop_kind::none}})
    EXPECT_EQ(host::drop_kind_of_name(nc.name), nc.kind) << nc.name;
}

TEST_F(drop_file_test, DescriptorsOpenOrNot) {
  // A pipe gives two descriptors that are certainly open, without needing a file.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  EXPECT_TRUE(host::descriptor_is_open(fds[0]));
  EXPECT_TRUE(host::descriptor_is_open(fds[1]));
  ::close(fds[1]);
  // Asked directly after the close, before anything else can be given the same number.
  EXPECT_FALSE(host::descriptor_is_open(fds[1]));
  ::close(fds[0]);
  // Negative numbers, the largest handle DOOR32.SYS may hold and the largest int. The smallest int
  // is written as a subtraction because 2147483648 itself does not fit an int.
  for (int32_t fd : {-1, -2147483647 - 1, 1048575, 2147483647}) EXPECT_FALSE(host::descriptor_is_open(fd)) << fd;
}

// ---- the caller made into the door's state ----

drop_caller remote_caller() {
  // Parsed from memory, without the drive: Night Owl, real name John Doe, on a telnet descriptor
  // at 38400 with 60 minutes and security 20. The tests below change single fields of this caller.
  return host::parse_drop_file(testhost::door32_sys{}.bytes(), drop_kind::door32_sys, "DOOR32.SYS").caller;
}

TEST_F(drop_file_test, TheCallerBecomesThePcboardSysImageAndUserRecord) {
  testhost::door_sys file;
  file.expert = "Y";
  file.page_length = "40";
  file.expiry_date = "12/31/29";
  drop_caller c = read_ok("DOOR.SYS", file.bytes(), drop_kind::door_sys);
  // The second argument is the minute of the day at which the call starts: 10 * 60 + 5 = 605,
  // which the image must hold both as that number and as "10:05".
  host::drop_caller_state s = host::caller_state_from(c, 10 * 60 + 5);

  const support::pcboard_sys_rec& pcb = s.pcb;
  // PCBOARD.SYS keeps its flags as two characters of text, "-1" for on and " 0" for off, so the
  // blank before the 0 belongs to the value.
  EXPECT_EQ(pcb.text(sys::display_flag), "-1");
  EXPECT_EQ(pcb.text(sys::printer_flag), " 0");
  EXPECT_EQ(pcb.text(sys::page_bell_flag), " 0");
  EXPECT_EQ(pcb.text(sys::caller_alarm_flag), "-1");
  EXPECT_EQ(pcb.ch(sys::sysop_flag), ' ');
  EXPECT_EQ(pcb.text(sys::e_flag), " 0");
  EXPECT_EQ(pcb.ch(sys::graphics_mode), 'Y');
  EXPECT_EQ(pcb.text(sys::baud_text), "38400");
  EXPECT_EQ(pcb.text(sys::connect_text), "38400");
  EXPECT_EQ(pcb.word(sys::user_number), 2);
  // The alias is the name the board knows, so it goes before the real name John Doe. Texts are
  // filled up with blanks to the field's width, 15 for the first name and 25 for the full one.
  EXPECT_EQ(pcb.text(sys::first_name_field), "Night          ");
  EXPECT_EQ(pcb.text(sys::full_name_field), "Night Owl                ");
  EXPECT_EQ(pcb.word(sys::logon_minute), 605);
  EXPECT_EQ(pcb.text(sys::logon_time), "10:05");
  // The minutes left in the file become the time allowed, counted from the logon minute above.
  EXPECT_EQ(pcb.word(sys::time_allowed), 60);
  EXPECT_EQ(pcb.signed_word(sys::minutes_left_field), 60);
  EXPECT_EQ(pcb.word(sys::kbytes_allowed), 32767);
  // These would shift the caller's time or conference; at 0 the caller has exactly the 60 minutes
  // the drop file gave.
  for (auto f : {sys::added_minutes, sys::event_adjust, sys::credit_minutes, sys::conference_word})
    EXPECT_EQ(pcb.word(f), 0);
  EXPECT_EQ(pcb.byte(sys::conference_byte), 0);
  EXPECT_EQ(pcb.text(sys::language_field), "    ");
  // The image was made in memory, so the counts of bytes read from a PCBOARD.SYS stay 0.
  EXPECT_EQ(pcb.bytes_read, 0);
  EXPECT_EQ(pcb.tail_read, 0);

  const support::user_rec& user = s.user;
  EXPECT_EQ(user.text(usr::city), "Anytown, USA            ");
  EXPECT_EQ(user.text(usr::home_phone), "555-555-0199 ");
  EXPECT_EQ(user.text(usr::data_phone), "555-555-0100 ");
  // The record's password is left as blanks.
  EXPECT_EQ(user.text(usr::password), std::string(12, ' '));
  EXPECT_EQ(user.text(usr::last_date_on), "920520");
  EXPECT_EQ(user.ch(usr::expert_mode), 'Y');
  // The drop file gives one security level, and it is put into both the ordinary and the expired
  // field.
  EXPECT_EQ(user.byte(usr::security_level), 20);
  EXPECT_EQ(user.byte(usr::expired_security), 20);
  EXPECT_EQ(user.word(usr::times_on), 5);
  EXPECT_EQ(user.byte(usr::page_length), 40);
  EXPECT_EQ(user.text(usr::expiration_date), "291231");
  EXPECT_EQ(user.byte(usr::last_conference), 0);
  EXPECT_EQ(user.word(usr::conference_word), 0);
  // The field holds a Microsoft Binary Format double, not an IEEE one, so it has to be converted
  // before it can be compared.
  EXPECT_EQ(support::mbf_double_to_long(user.at(usr::bytes_today)), 0);

  EXPECT_FALSE(s.run.local_caller);
  EXPECT_EQ(s.run.caller_speed, "38400");
  EXPECT_TRUE(s.run.graphics_on);
  EXPECT_FALSE(s.run.strip_high_bit);
  EXPECT_EQ(s.run.caller_first_name, "Night");
  EXPECT_EQ(s.run.caller_full_name, "Night Owl");
  EXPECT_EQ(s.run.caller_language, "");
  EXPECT_EQ(s.run.caller_security, 20);
  EXPECT_EQ(s.run.caller_conference, 0);
}

TEST_F(drop_file_test, WhatTheMappingMakesOfEachCaller) {
  // One change to the remote caller and the fields that can follow from it; a case left alone in
  // some respect repeats the plain caller's values there.
  struct map_case {
    const char* what;
    void (*change)(drop_caller&);
    const char* connect;
    char graphics;
    const char* full_name;
    const char* first_name;
    uint16_t time_allowed;
    int16_t security;
  };
  // The limits are those of the fields. Names are cut at 25 and 15 characters, 65535 minutes
  // become 32767, the highest signed word, and security 65535 becomes 255, the highest byte. A
  // rate too long for five characters is shortened, 115200 to "115K" and 100000000 to "100M", and
  // an unknown rate counts as 38400.
  const map_case cases[] = {
      {"local", [](drop_caller& c) { c.line = host::drop_line{}; }, "Local", 'Y', "Night Owl", "Night", 60, 20},
      {"no alias", [](drop_caller& c) { c.alias.clear(); }, "38400", 'Y', "John Doe", "John", 60, 20},
      {"seven bits", [](drop_caller& c) { c.graphics = drop_graphics::seven_bit; }, "38400", '7', "Night Owl",
       "Night", 60, 20},
      {"no graphics", [](drop_caller& c) { c.graphics = drop_graphics::none; }, "38400", 'N', "Night Owl", "Night",
       60, 20},
      {"long name",
       [](drop_caller& c) { c.alias = "Bartholomew-Maximilian Featherstonehaugh"; },
       "38400", 'Y', "Bartholomew-Maximilian Fe", "Bartholomew-Max", 60, 20},
      {"huge figures", [](drop_caller& c) { c.minutes_left = 65535; c.security = 65535; }, "38400", 'Y',
       "Night Owl", "Night", 32767, 255},
      {"no time", [](drop_caller& c) { c.minutes_left = 0; }, "38400", 'Y', "Night Owl", "Night", 0, 20},
      {"unknown rate", [](drop_caller& c) { c.baud = 0; }, "38400", 'Y', "Night Owl", "Night", 60, 20},
      {"slow", [](drop_caller& c) { c.baud = 2400; }, "2400", 'Y', "Night Owl", "Night", 60, 20},
      {"fast", [](drop_caller& c) { c.baud = 115200; }, "115K", 'Y', "Night Owl", "Night", 60, 20},
      {"faster", [](drop_caller& c) { c.baud = 100000000; }, "100M", 'Y', "Night Owl", "Night", 60, 20},
  };
  for (const map_case& mc : cases) {
    SCOPED_TRACE(mc.what);
    // Made new on each pass, so that one case's change does not reach the next.
    drop_caller c = remote_caller();
    mc.change(c);
    host::drop_caller_state s = host::caller_state_from(c, 0);
    // The field is always five characters, so a rate of 2400 is followed by a blank, which must go
    // before the comparison.
    support::counted_str<5> connect = s.pcb.text(sys::connect_text);
    support::trim_right(connect);
    EXPECT_EQ(connect, mc.connect);
    EXPECT_EQ(s.pcb.text(sys::baud_text), s.pcb.text(sys::connect_text));
    EXPECT_EQ(s.pcb.ch(sys::graphics_mode), mc.graphics);
    EXPECT_EQ(s.run.caller_full_name, mc.full_name);
    EXPECT_EQ(s.run.caller_first_name, mc.first_name);
    EXPECT_EQ(s.pcb.word(sys::time_allowed), mc.time_allowed);
    EXPECT_EQ(s.run.caller_security, mc.security);
    // The connect text tells a local caller from a remote one, so the table needs no column of its
    // own for it.
    EXPECT_EQ(s.run.local_caller, std::string(mc.connect) == "Local");
    // The letter decides both switches: Y turns graphics on, 7 strips the high bit, and N does
    // neither.
    EXPECT_EQ(s.run.graphics_on, mc.graphics == 'Y');
    EXPECT_EQ(s.run.strip_high_bit, mc.graphics == '7');
    // Minute 0 is midnight and must still be written with all its digits.
    EXPECT_EQ(s.pcb.text(sys::logon_time), "00:00");
  }
}

// The run's fields are what load_pcboard_sys and load_user make of the two
// images, read as a PCBoard call's files: the mapping mirrors them.
TEST_F(drop_file_test, TheRunFieldsAreThoseThePcboardFilesWouldGive) {
  // Two callers that differ in every switch: a remote one with ANSI graphics, then a local one
  // with seven bits. Together they try both values of local_caller, graphics_on and
  // strip_high_bit.
  for (bool seven_bits : {false, true}) {
    SCOPED_TRACE(seven_bits);
    drop_caller c = remote_caller();
    if (seven_bits) {
      c.graphics = drop_graphics::seven_bit;
      c.line = host::drop_line{};
    }
    host::drop_caller_state s = host::caller_state_from(c, 725);

    // The length is given because the image holds binary words with zero bytes, at which a C
    // string would end.
    std::string sys_bytes(reinterpret_cast<const char*>(s.pcb.bytes), sizeof s.pcb.bytes);
    std::string users(reinterpret_cast<const char*>(s.user.bytes), sizeof s.user.bytes);
    drive.write("PCB/PCBOARD.SYS", sys_bytes);
    // The record is written twice because the caller's number is 2: whichever place the number
    // points to, a file of one record would be too short.
    drive.write("PCB/USERS", users + users);  // the caller is record 2
    support::savestr(support::board.dat.users_path, "C:\\PCB\\USERS");
    // These two fill the shared run state and the serial port from the files just written, which
    // is then compared with what the mapping worked out in memory.
    host::load_pcboard_sys();
    host::load_user();
    const support::run_state& run = support::run;
    EXPECT_EQ(run.local_caller, s.run.local_caller);
    EXPECT_EQ(run.caller_speed, s.run.caller_speed);
    EXPECT_EQ(run.graphics_on, s.run.graphics_on);
    // In a running call this switch belongs to the serial port and not to support::run, so it has
    // to be looked up there.
    EXPECT_EQ(serial::port().strip_high_bit, s.run.strip_high_bit);
    EXPECT_EQ(run.caller_first_name, s.run.caller_first_name);
    EXPECT_EQ(run.caller_language, s.run.caller_language);
    EXPECT_EQ(run.caller_full_name, s.run.caller_full_name);
    EXPECT_EQ(run.caller_security, s.run.caller_security);
    EXPECT_EQ(run.caller_conference, s.run.caller_conference);
  }
}

TEST_F(drop_file_test, TakingTheStatePutsItIntoTheRun) {
  drop_caller c = remote_caller();
  // Seven bits makes graphics off and stripping on, the opposite of what the plain caller would
  // give.
  c.graphics = drop_graphics::seven_bit;
  host::drop_caller_state s = host::caller_state_from(c, 61);
  // A value left from before, to show that taking the state overwrites the conference with the
  // caller's 0 and does not just leave it alone.
  support::run.caller_conference = 7;
  host::take_caller_state(s);
  // Compared by length, since both images hold zero bytes.
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(support::board.pcb.bytes), 144),
            std::string_view(reinterpret_cast<const char*>(s.pcb.bytes), 144));
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(support::board.user.bytes), 400),
            std::string_view(reinterpret_cast<const char*>(s.user.bytes), 400));
  EXPECT_FALSE(support::run.local_caller);
  EXPECT_EQ(support::run.caller_speed, "38400");
  EXPECT_FALSE(support::run.graphics_on);
  EXPECT_TRUE(serial::port().strip_high_bit);
  EXPECT_EQ(support::run.caller_first_name, "Night");
  EXPECT_EQ(support::run.caller_full_name, "Night Owl");
  EXPECT_EQ(support::run.caller_security, 20);
  EXPECT_EQ(support::run.caller_conference, 0);
}

TEST_F(drop_file_test, TheHandleIsNotReadWhenTheLineIsGivenElsewhere) {
  // A board that gives its doors standard input writes -1 as the handle;
  // with TARVIK_COM1 naming the line, start-up does not read it.
  for (const char* handle : {"-1", "", "abc"}) {
    SCOPED_TRACE(handle);
    testhost::door32_sys file;
    file.handle = handle;
    // The last argument says that the line is given elsewhere. The comm type still decides the
    // kind of line and telnet, but the handle is skipped and the descriptor stays -1 for the
    // caller to fill in.
    host::drop_result r = host::parse_drop_file(file.bytes(), drop_kind::door32_sys, "DOOR32.SYS", true);
    ASSERT_TRUE(r.ok()) << r.error.message;
    EXPECT_EQ(r.caller.line.kind, drop_line_kind::descriptor);
    EXPECT_EQ(r.caller.line.descriptor, -1);
    EXPECT_TRUE(r.caller.line.telnet);
    // The same bytes without that argument are refused, so the handle is skipped only when it is
    // asked for.
    EXPECT_FALSE(host::parse_drop_file(file.bytes(), drop_kind::door32_sys, "DOOR32.SYS").ok());
  }
}

TEST_F(drop_file_test, AFileThatIsNoPlainFileIsRefusedUnread) {
  // A pipe would hold the open until something wrote to it.
  ASSERT_EQ(::mkfifo((drive.path() + "/PCB/DOOR32.SYS").c_str(), 0644), 0);
  // The kind of file must be looked at before the open. If that order were changed, this test
  // would hang here instead of failing.
  host::drop_result r = host::read_drop_file("C:\\PCB\\DOOR32.SYS", drop_kind::door32_sys);
  EXPECT_EQ(r.error.message, "DOOR32.SYS: not a plain file (a pipe, a device or a directory)");
  // Writing a file below DIR makes DIR a directory, which is the second thing that is refused.
  drive.write("PCB/DIR/x", "");
  EXPECT_EQ(host::read_drop_file("C:\\PCB\\DIR", drop_kind::door_sys).error.message,
            "DIR: not a plain file (a pipe, a device or a directory)");
}

TEST_F(drop_file_test, ADropFilesCallerHasNoUsersRecordToReadOrWrite) {
  // The USERS file PCBOARD.DAT would name is neither read at the reload
  // after a program nor written at the end; the record made from the drop
  // file stays.
  support::savestr(support::board.dat.users_path, "C:\\PCB\\USERS");
  // Three records, so the caller's number 2 points at a real one; a reload or a save that did use
  // the file would find something to read or change.
  drive.write("PCB/USERS", host_test::users_bytes(3));
  host::drop_caller_state s = host::caller_state_from(remote_caller(), 61);
  // The answer turns true only when the state is taken; making it with caller_state_from alone
  // changes nothing in the run.
  EXPECT_FALSE(host::caller_from_drop_file());
  host::take_caller_state(s);
  EXPECT_TRUE(host::caller_from_drop_file());
  host::load_user();
  // The record taken from the drop file is still there after load_user, byte for byte, and not
  // record 2 of the file.
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(support::board.user.bytes), 400),
            std::string_view(reinterpret_cast<const char*>(s.user.bytes), 400));
  // A conference other than 0, so that the next check can tell that save_user still sets it back
  // although it leaves the file alone.
  support::run.caller_conference = 4;
  host::save_user();
  EXPECT_EQ(support::run.caller_conference, 0);
  // The whole file is compared, so a change to another caller's record would be noticed as well.
  EXPECT_EQ(drive.read("PCB/USERS"), host_test::users_bytes(3));
}

}  // namespace
