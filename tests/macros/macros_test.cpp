#include "macros/macros.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "macros_fixture.h"
#include "tests/term/line_count_setter.h"

namespace {

using namespace support;
using macros::params;

class expansion : public macros_test {
 protected:
  void SetUp() override {
    macros_test::SetUp();
    auto& pcb = board.pcb;
    pcb.set_text(sys::connect_text, "9600 ");
    pcb.set_text(sys::baud_text, "19200");
    pcb.set_word(sys::logon_minute, 11 * 60 + 49);
    pcb.set_word(sys::time_allowed, 60);
    pcb.set_word(sys::kbytes_allowed, 2048);
    pcb.set_text(sys::language_field, "    ");
    auto& user = board.user;
    user.set_text(usr::city, "SPRINGFIELD, IL");
    user.set_text(usr::data_phone, "217-555-0101");
    user.set_text(usr::home_phone, "217-555-0102");
    user.set_text(usr::last_date_on, "920524");
    user.set_text(usr::last_time_on, "09:05");
    user.set_text(usr::expiration_date, "921231");
    user.set_word(usr::times_on, 1234);
    user.set_word(usr::uploads, 7);
    user.set_word(usr::downloads, 65535);  // shown signed
    const uint8_t two_million_bytes[8] = {0, 0, 0, 0, 0, 0, 0x7A, 0x95};  // 2,048,000
    std::memcpy(user.bytes + usr::bytes_today.offset, two_million_bytes, 8);
    std::memcpy(user.bytes + usr::total_downloaded.offset, two_million_bytes, 8);
    user.set_byte(usr::conf_macro_byte, 200);
    run.caller_first_name = "JOHN";
    run.caller_full_name = "JOHN Q PUBLIC";
    run.caller_security = 110;
    run.caller_conference = 3;
    run.system_dir = "C:\\PCB";
    run.home_dir = "C:\\DOORS\\QUILLET";
    serial::com_select_port(2);
    // $DOOR.RES in the current directory, scratch and mail 7.ZIP.
    user.set_byte(usr::file_name_number, 7);
    host::load_door_names();
    board.dat.event_time = "02:30";
  }
};

TEST_F(expansion, TextsWithoutAMacroComeBackAsTheyWere) {
  for (const char* text : {"Hello", "Cost $5", "mail me @ home", "$", "@", "", "$first$ @x1F"})
    EXPECT_EQ(expanded(text), text);
}

TEST_F(expansion, EveryValueMacroShowsItsData) {
  savestr(board.dat.sysop_name, "SYSOP SAM   ");
  savestr(board.dat.node_text, "3 ");
  savestr(board.dat.board_name, "THE BOARD ");
  struct {
    const char* text;
    const char* value;
  } cases[] = {
      {"$C$", "9600"},           {"@BPS@", "9600"},          {"$B$", "19200"},
      {"$N$", "2"},              {"$R$", "\\$DOOR.RES"},     {"$@$", "@C:\\PCB\\$DOOR.NAM"},
      {"$FIRST$", "JOHN"},       {"@FIRST@", "JOHN"},        {"$SCRATCH$", "7.ZIP"},
      {"$MAIL$", "7.ZIP"},       {"$SYSOP$", "SYSOP SAM"},   {"$NAME$", "JOHN Q PUBLIC"},
      {"@USER@", "JOHN Q PUBLIC"}, {"$CONF$", "200"},        {"$TIME$", "50"},
      {"@TIMELEFT@", "50"},      {"$NODE$", "3"},            {"$CONFNUM$", "3"},
      {"@BOARDNAME@", "THE BOARD"}, {"@BYTELIMIT@", "2,048k"}, {"@BYTESLEFT@", "48k"},
      {"@CITY@", "SPRINGFIELD, IL"}, {"@DATAPHONE@", "217-555-0101"},
      {"@HOMEPHONE@", "217-555-0102"}, {"@DAYBYTES@", "2,000k"}, {"@DLBYTES@", "2,000k"},
      {"@DLFILES@", "-1"},       {"@UPFILES@", "7"},         {"@NUMTIMESON@", "1,234"},
      {"@EXPDATE@", "12-31-92"}, {"@LASTDATEON@", "05-24-92"}, {"@LASTTIMEON@", "09:05"},
      {"@INCONF@", ""},          {"@NUMCALLS@", "-1"},       {"@SECURITY@", "110"},
      {"@SYSDATE@", "05-26-92"}, {"@SYSTIME@", "11:59"},     {"@TIMELIMIT@", "60"},
      {"@TIMEUSED@", "10"},      {"@UPUP@", "@UPUP@"},       {"$LASTMSGNO$", "0"},
      {"$MSGCOUNT$", "0"},       {"$YES$", "YES"},           {"$NO$", "NO"},
      {"@EVENT@", "02:30"},      {"$PLAY$", "C:\\DOORS\\QUILLET"},
      {"$CLREOL$", "\x1b[K"},    {"$DISP-X", "$DISP-X"},
  };
  for (const auto& c : cases) EXPECT_EQ(expanded(std::string("<") + c.text + ">"), std::string("<") + c.value + ">") << c.text;
  // The time left is stored for the host as it is shown.
  EXPECT_EQ(board.pcb.signed_word(sys::minutes_left_field), 50);
}

TEST_F(expansion, SettingsTheHostDidNotGiveStayAsWritten) {
  EXPECT_EQ(expanded("$SYSOP$ $NODE$ @BOARDNAME@"), "$SYSOP$ $NODE$ @BOARDNAME@");
}

TEST_F(expansion, AnUnlimitedAllowanceShowsAsSuch) {
  board.pcb.set_word(sys::kbytes_allowed, 32767);
  EXPECT_EQ(expanded("@BYTELIMIT@/@BYTESLEFT@"), "Unlimited/Unlimited");
}

TEST_F(expansion, MinutesUsedCountAcrossMidnight) {
  board.pcb.set_word(sys::logon_minute, 23 * 60 + 50);
  clock.set(1992, 5, 27, 0, 10);
  EXPECT_EQ(expanded("@TIMEUSED@"), "20");
}

TEST_F(expansion, NumbersAreGroupedByThousands) {
  struct {
    int32_t p7l;
    uint16_t p5w;
    const char* shown;
  } cases[] = {
      {-1234, 0, "-1,234 0"}, {999, 999, "999 999"}, {1234567, 65535, "1,234,567 65,535"},
      {-2147483647 - 1, 1000, "-2,147,483,648 1,000"},
  };
  for (const auto& c : cases) {
    params.p7l = c.p7l;
    params.p5w = c.p5w;
    EXPECT_EQ(expanded("$7L$ $5W$"), c.shown);
  }
  params.p6w = 4096;
  const uint8_t twelve_thousand[4] = {0x00, 0xE4, 0x40, 0x8E};  // 12,345 as an MBF single
  std::memcpy(params.p8s, twelve_thousand, 4);
  EXPECT_EQ(expanded("[$6W$] [$8S$]"), "[4,096] [12,345]");
}

TEST_F(expansion, ColoursFollowTheCallersGraphics) {
  run.graphics_on = true;
  EXPECT_EQ(expanded("$RED$r$GREEN$g$YELLOW$y$BLUE$b$MAGENTA$m$CYAN$c$WHITE$w$GRAY$g$DEFAULT$"),
            "\x1b[0;1;31mr\x1b[0;1;32mg\x1b[0;1;33my\x1b[0;1;34mb\x1b[0;1;35mm\x1b[0;1;36mc"
            "\x1b[0;1;37mw\x1b[0mg\x1b[0m");
  run.graphics_on = false;
  EXPECT_EQ(expanded("$RED$r$DEFAULT$"), "r");
  // The short names come early in the table: written next to each other,
  // colour names can spell one ("$RED$R$" holds "$R$").
  EXPECT_EQ(expanded("$RED$R$DEFAULT$"), "$RED\\$DOOR.RESDEFAULT$");
}

TEST_F(expansion, StringParametersComeLastAndAreNotExpandedAgain) {
  run.graphics_on = true;
  params.p3 = "$RED$";
  EXPECT_EQ(expanded("$3$"), "$RED$");
  // A caller's name is data like any other, and is expanded in turn.
  run.caller_full_name = "$RED$X";
  EXPECT_EQ(expanded("$NAME$"), "\x1b[0;1;31mX");
  params.p2 = "x$3$y";
  params.p3 = "z";
  EXPECT_EQ(expanded("$2$"), "xzy");
  params.p4 = "[$4$]";
  EXPECT_EQ(expanded("$4$"), "[[[[[[[[[[$4$]]]]]]]]]]");
}

// Each pass turns one invalid "@X" code into "@x" and restarts; a text of
// 25 of them shows how many restarts the macros before them left.
TEST_F(expansion, ThePassRestartsAtMostNineteenTimes) {
  std::string codes;
  for (int i = 0; i < 25; ++i) codes += "@XZZ";
  struct {
    const char* before;
    int handled;
  } cases[] = {
      {"", 20},        {"$5W$", 20}, {"$2$", 20}, {"$3$", 20}, {"$4$", 20},
      {"$DISP-", 20},  {"$YES$", 19}, {"$6W$", 19}, {"$YES$$NO$", 18},
  };
  for (const auto& c : cases) {
    std::string result = expanded(c.before + codes);
    int lower = 0;
    for (std::size_t at = result.find("@xZZ"); at != std::string::npos; at = result.find("@xZZ", at + 1)) ++lower;
    EXPECT_EQ(lower, c.handled) << c.before;
  }
  // A macro left in the text is found again at every restart and uses them up.
  run.caller_full_name = "$FIRST$";
  EXPECT_EQ(expanded("$NAME$"), "JOHN");
  EXPECT_EQ(expanded("$SYSOP$ $NAME$"), "$SYSOP$ $FIRST$");
}

TEST_F(expansion, ReplacementsAndTextsAreCut) {
  // Ten copies per step; the removal step takes the rest of an action macro.
  std::string twelve;
  for (int i = 0; i < 12; ++i) twelve += "$CLREOL$";
  std::string ten_escapes;
  for (int i = 0; i < 10; ++i) ten_escapes += "\x1b[K";
  EXPECT_EQ(expanded(twelve), ten_escapes);
  std::string twelve_names, twelve_firsts;
  for (int i = 0; i < 12; ++i) {
    twelve_names += "$FIRST$ ";
    twelve_firsts += "JOHN ";
  }
  EXPECT_EQ(expanded(twelve_names), twelve_firsts);
  // A value is cut to 128 characters, the text to 255.
  savestr(board.dat.sysop_name, std::string(200, 'S'));
  EXPECT_EQ(expanded("<$SYSOP$>"), "<" + std::string(128, 'S') + ">");
  run.caller_full_name = "ABCDEFGHIJKLMNOPQRSTUVWXY";
  std::string long_text = std::string(244, '.') + "$NAME$";
  EXPECT_EQ(expanded(long_text), std::string(244, '.') + "ABCDEFGHIJK");
  // The text of the caller keeps its own capacity.
  counted_str<10> small = "$NAME$";
  macros::expand_macros(small);
  EXPECT_EQ(small, "ABCDEFGHIJ");
}

TEST_F(expansion, ColourCodes) {
  term::set_text_attribute(0x1E);
  struct {
    bool graphics;
    const char* text;
    const char* shown;
  } cases[] = {
      {true, "@X1F", "\x1b[0;1;44m"},
      {false, "@X1F", ""},
      {true, "@X07", "\x1b[0m"},
      {true, "@X1g", "@x1g"},
      {true, "@Xff@X1F", "@xff\x1b[0;1;44m"},  // the second after the restart
      {true, "a@X1Fb@X1Fc@X1Ed", "a\x1b[0;1;44mb\x1b[0;1;44mc\x1b[0;1;33;44md"},
      {true, "@X00Hi@XFF", "Hi\x1b[0;1;33;44m"},
      {true, "@X", "@x"},
      {true, "@X1", "@x1"},
      {false, "@X1F@X1E!", "!"},
  };
  for (const auto& c : cases) {
    run.graphics_on = c.graphics;
    EXPECT_EQ(expanded(c.text), c.shown) << c.text;
  }
  EXPECT_EQ(term::local_screen().remembered_attr, 0x1E);
}

TEST_F(expansion, MembershipTests) {
  // Without a membership table (the door loads none) nobody is a member.
  EXPECT_EQ(expanded("$IFMEMBER-0$ ok"), "NO  ok");
  params.membership_table[119] = 0x80;
  EXPECT_EQ(expanded("$IFMEMBER-0$ ok"), "YES ok");
  EXPECT_EQ(expanded("$IFMEMBER-"), "YES");
  EXPECT_EQ(expanded("$IFMEMBER-65536$"), "YES");  // 16-bit arithmetic
  // A conference beyond the highest one: nobody is a member of it.
  EXPECT_EQ(expanded("$IFMEMBER-5$ ok"), "NO  ok");
  board.dat.highest_conf = 2;
  params.membership_table[119 + 5 * 2] = 0x80;
  EXPECT_EQ(expanded("1:$IFMEMBER-1$ 2:$IFMEMBER-2$ 3:$IFMEMBER-3$ 0:$IFMEMBER-0)"), "1:NO  2:YES 3:NO  0:YES");
}

TEST_F(expansion, ActionMacrosActWhenTheTextIsExpanded) {
  set_line_count(7);
  EXPECT_EQ(expanded("A@WAIT@B@WAIT@"), "AB");
  EXPECT_EQ(seen.waits, 1);
  EXPECT_EQ(seen.shown, paused());  // before any of the text is sent
  seen.shown.clear();
  EXPECT_EQ(expanded("@BEEP@x@BEEP@@BEEP@"), "x");
  EXPECT_EQ(seen.shown, "\x07");
  board.user.set_byte(usr::page_length, 23);
  set_line_count(7);
  EXPECT_EQ(expanded("@MORE@more"), "more");
  // The next page check asks, whatever was counted.
  EXPECT_EQ(term::line_count(), 24);
  EXPECT_EQ(expanded("$NONSTOP$go$NONSTOP$"), "go");
  EXPECT_EQ(term::line_count(), term::non_stop);
  EXPECT_EQ(expanded("@CLS@top@CLS@"), "\x1b[2J\x0c\x0d \x0dtop\x1b[2J\x0c\x0d \x0d");
  EXPECT_EQ(term::line_count(), 1);
  std::string many;
  for (int i = 0; i < 25; ++i) many += "@BEEP@";
  seen.shown.clear();
  EXPECT_EQ(expanded(many), "");
  EXPECT_EQ(seen.shown, "\x07\x07");  // twenty copies go in each step
}

// Text callers wrote for other callers: the colours they expect and the
// reader's first name, nothing that shows the board's paths, files or data
// or acts on the reader's screen.
TEST_F(expansion, CallerTextKeepsColoursAndShowsEveryOtherMacroAsWritten) {
  run.graphics_on = true;
  auto caller_text = [](std::string_view text) {
    support::counted_str<255> t = text;
    macros::expand_caller_text(t);
    return t.str();
  };
  EXPECT_EQ(caller_text("$RED$hi @X1Fthere $FIRST$ @FIRST@$DEFAULT$"),
            "\x1b[0;1;31mhi \x1b[0;1;44mthere JOHN JOHN\x1b[0m");
  // Side by side the colour names do not spell a path here.
  EXPECT_EQ(caller_text("$RED$R$DEFAULT$"), "\x1b[0;1;31mR\x1b[0m");
  set_line_count(7);
  const char* as_written[] = {
      "$R$",        "$@$",         "$SCRATCH$",  "$MAIL$",      "$PLAY$",     "$N$",        "$C$",
      "$B$",        "$SYSOP$",     "$NAME$",     "@USER@",      "@CITY@",     "@DATAPHONE@", "@HOMEPHONE@",
      "@DLBYTES@",  "@SECURITY@",  "@EXPDATE@",  "$2$",         "$3$",        "$4$",         "$5W$",
      "$IFMEMBER-0$", "$DISP-X",   "@CLS@",      "@WAIT@",      "@MORE@",     "@BEEP@",     "$NONSTOP$",
      "$CLREOL$",   "@SYSTIME@",   "@TIMELEFT@", "$NODE$",      "@BOARDNAME@",
  };
  for (const char* name : as_written) EXPECT_EQ(caller_text(std::string("<") + name + ">"), std::string("<") + name + ">");
  // No pause, no bell, no More forced: nothing reached the screen and the
  // page count stands.
  EXPECT_EQ(seen.waits, 0);
  EXPECT_EQ(seen.shown, "");
  EXPECT_EQ(term::line_count(), 7);
  // A first name with macros in it gets the same treatment.
  run.caller_first_name = "$RED$X$R$";
  EXPECT_EQ(caller_text("$FIRST$"), "\x1b[0;1;31mX$R$");
  EXPECT_EQ(caller_text("no macro at all"), "no macro at all");
}

TEST_F(expansion, CaptureLinesInTheHostsFormStayWithALanguage) {
  run.capture_on = true;
  board.pcb.set_text(sys::language_field, ".SPA");
  EXPECT_EQ(expanded("{$FIRST$}"), "{$FIRST$}");
  EXPECT_EQ(expanded(" {$FIRST$}"), " {JOHN}");
  board.pcb.set_text(sys::language_field, "    ");
  EXPECT_EQ(expanded("{$FIRST$}"), "{JOHN}");
  run.capture_on = false;
  board.pcb.set_text(sys::language_field, ".SPA");
  EXPECT_EQ(expanded("{$FIRST$}"), "{JOHN}");
}

TEST_F(expansion, TheTableHoldsTheNamesInTheirOrder) {
  EXPECT_EQ(macros::macro_table[0], "$DISP-");
  EXPECT_EQ(macros::macro_table[4], "$5W$");
  EXPECT_EQ(macros::macro_table[52], "$RED$");
  EXPECT_EQ(macros::macro_table[61], "@CLS@");
  EXPECT_EQ(macros::macro_table[66], "$IFMEMBER-");
  EXPECT_EQ(macros::macro_table[68], "@X");
  EXPECT_EQ(macros::macro_table[70], "@BPS@");
  for (std::string_view name : macros::macro_table) {
    EXPECT_LE(name.size(), 12u);
    EXPECT_TRUE(name[0] == '$' || name[0] == '@') << name;
  }
}

TEST_F(expansion, HostileTextsEnd) {
  // Names that bring themselves back, and codes and names packed as tight
  // as a text holds: every case ends within its bounds.
  run.caller_full_name = "$NAME$$NAME$";
  run.caller_first_name = "@X1F$FIRST$";
  std::string packed;
  while (packed.size() < 250) packed += "$NAME$@X1F$FIRST$@XZZ$IFMEMBER-@WAIT@";
  for (bool graphics : {false, true}) {
    run.graphics_on = graphics;
    counted_str<255> text{std::string_view(packed)};
    macros::expand_macros(text);
    EXPECT_LE(text.size(), 255u);
  }
}

}  // namespace

namespace {

std::string command_expanded(std::string_view text) {
  support::counted_str<255> line = text;
  macros::expand_command_macros(line);
  return line.str();
}

// A command line keeps the sysop's words as written; every macro's value,
// expanded by the usual rules, goes in as one shell word and is not looked
// at again, so the caller's own text in it stays text.
TEST_F(expansion, CommandLinesGetEachValueAsOneShellWord) {
  EXPECT_EQ(command_expanded("ARCVIEW.BAT @SECURITY@ $SCRATCH$"), "ARCVIEW.BAT 110 7.ZIP");
  EXPECT_EQ(command_expanded("LOG $NAME$ @CITY@"), "LOG 'JOHN Q PUBLIC' 'SPRINGFIELD, IL'");
  EXPECT_EQ(command_expanded("CD $PLAY$"), "CD 'C:\\DOORS\\QUILLET'");

  board.user.set_text(usr::city, "X;TOUCH F");
  run.caller_full_name = "O'$(TOUCH G)";
  EXPECT_EQ(command_expanded("LOG @CITY@ $NAME$"), "LOG 'X;TOUCH F' 'O'\\''$(TOUCH G)'");

  // A name holding a macro name is expanded as a whole value, then quoted.
  run.caller_full_name = "A$SYSOP$B";
  support::savestr(board.dat.sysop_name, "X; Y");
  EXPECT_EQ(command_expanded("P $NAME$"), "P 'AX; YB'");
  // What is not a macro stays as the sysop wrote it.
  EXPECT_EQ(command_expanded("P $5 @x1 @X1G"), "P $5 @x1 @X1G");
}

}  // namespace
