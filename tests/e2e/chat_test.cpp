// F10: the sysop chats with the remote caller, each side's keys shown to
// both in its own colour; the node list (Alt-M) and chat requests from
// other nodes' records.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/e2e/sysop_call.h"

namespace e2e_sysop {
namespace {

namespace keys = testhost::keys;
using testhost::node_record;

const std::string white = "\x1b[0;1;37m";  // the caller's keys
const std::string green = "\x1b[0;1;32m";  // the sysop's keys

TEST(SysopChat, F10ChatsWithTheCallerUntilTheSysopsEscape) {
  sysop_call call;
  // The local display is off: the chat switches it on.
  call.files.sys.display_flag = false;
  ASSERT_TRUE(call.start());
  ASSERT_TRUE(call.to_menu());
  ASSERT_TRUE(call.press(keys::f10, "Press (ESC) to exit chat mode.  "));
  ASSERT_TRUE(call.line.wait_for("Sysop CHAT active at 10:05"));
  EXPECT_EQ(call.line.text().find("Press (ESC)"), std::string::npos) << "the ESC note is the sysop's";
  call.line.received().skip_to_end();
  call.door.out().skip_to_end();

  // The caller types, with an ESC among the keys: it shows nothing and the
  // chat goes on.
  call.line.type("hi\x1b!");
  ASSERT_TRUE(call.line.wait_for(white + "h" + white + "i" + white + white + "!"));
  ASSERT_TRUE(call.door.wait_for(white + "h" + white + "i" + white + white + "!"));
  // The sysop answers; both sides see it, in green.
  call.door.type(" yo");
  ASSERT_TRUE(call.line.wait_for(green + " " + green + "y" + green + "o"));
  ASSERT_TRUE(call.door.wait_for(green + " " + green + "y" + green + "o"));
  // Enter starts a new line; a backspace takes a character back.
  call.door.type("\rab\b");
  ASSERT_TRUE(call.line.wait_for(green + "\r\n" + green + "a" + green + "b" + green + "\b \b"));

  // Word wrap: at column 69 and beyond a word begun after a blank starts
  // the next line; typing runs on to column 79 without a blank.
  call.line.received().skip_to_end();
  call.door.type("\r" + std::string(70, 'x') + " y");
  std::string wrapped = green + "\r\n";
  for (int i = 0; i < 70; ++i) wrapped += green + "x";
  wrapped += green + " " + green + "\r\n" + "y";
  ASSERT_TRUE(call.line.wait_for(wrapped));
  call.line.type("\r" + std::string(79, 'z'));
  std::string run_on;
  for (int i = 0; i < 78; ++i) run_on += white + "z";
  run_on += white + "\r\nz";
  ASSERT_TRUE(call.line.wait_for(run_on));

  // Only the sysop's ESC ends it.
  call.door.type("\x1b");
  ASSERT_TRUE(call.line.wait_for("Sysop CHAT ended at 10:05"));
  ASSERT_TRUE(call.line.wait_for(menu_prompt(55)));
  ASSERT_TRUE(call.quit());

  const auto log = call.caller_log();
  EXPECT_TRUE(contains(log, log_line("      Sysop CHAT active at 10:05"))) << testing::PrintToString(log);
  EXPECT_TRUE(contains(log, log_line("      Sysop CHAT ended at 10:05"))) << testing::PrintToString(log);
  auto sys = call.pcboard_sys();
  ASSERT_TRUE(sys);
  EXPECT_TRUE(sys->display_flag.on());
  // The chat is on the sysop's screen as well.
  auto screen = call.screen();
  ASSERT_TRUE(screen);
  EXPECT_NE(screen->text.find(std::string(70, 'x') + "  "), std::string::npos);
  EXPECT_NE(screen->text.find("\ny "), std::string::npos);
  EXPECT_NE(screen->text.find(std::string(78, 'z') + "  \nz "), std::string::npos);
}

TEST(SysopChat, ACallerWhoHangsUpEndsTheChatAndTheCall) {
  sysop_call call;
  call.port_at_connect_speed();
  ASSERT_TRUE(call.start());
  ASSERT_TRUE(call.to_menu());
  ASSERT_TRUE(call.press(keys::f10, "Press (ESC) to exit chat mode.  "));
  ASSERT_TRUE(call.line.wait_for("Sysop CHAT active at 10:05"));
  call.line.type("bye");
  ASSERT_TRUE(call.door.wait_for(white + "e"));
  call.line.hang_up();
  ASSERT_TRUE(call.door.wait_for("Sysop CHAT ended at 10:05"));
  ASSERT_TRUE(call.ended_normally());
  const auto log = call.caller_log();
  EXPECT_TRUE(contains(log, log_line("      Sysop CHAT ended at 10:05"))) << testing::PrintToString(log);
  EXPECT_TRUE(contains(log, log_line("      Carrier Lost ..."))) << testing::PrintToString(log);
}

const std::string red = "\x1b[0;1;31m", cyan = "\x1b[0;1;36m";

// One line of the node list as the caller receives it.
std::string node_line(const std::string& number, const std::string& status, const std::string& name,
                      const std::string& city = "") {
  return red + " " + padded(number, 2) + "    " + green + padded(status, 21) + "   " + cyan + name +
         (city.empty() ? "" : " - " + city) + "\x1b[K\r\n";
}

TEST(SysopChat, AltMListsTheNodesOfTheNodeFile) {
  sysop_call call;
  call.files.dat.node_file_path("C:\\NODEDIR\\NODES.DAT");
  ASSERT_TRUE(call.b.write("NODEDIR/NODES.DAT",
                           testhost::node_file_bytes({
                               node_record::for_node(1, 'D', "SYSOP", "BOARD ROOM"),
                               node_record::unused_record(),
                               node_record::for_node(3, 'A', "JANE ROE", "SPRINGFIELD"),
                               node_record::for_node(4, 'Q', "JOE BLOW", ""),
                               node_record::for_node(5, ' ', "", ""),
                               node_record::for_node(6, '@', "", ""),
                               node_record::for_node(10, 'T', "MARY MAJOR", "SHELBYVILLE, USA"),
                           })));
  ASSERT_TRUE(call.start());
  ASSERT_TRUE(call.to_menu());
  call.door.press(keys::alt_m);
  const std::string list = "Node          Status                     Caller\r\n"
                           "----   ---------------------   -------------------------\r\n" +
                           node_line("1", "Running a DOOR", "SYSOP", "BOARD ROOM") +
                           node_line("3", "Available for Chat", "JANE ROE", "SPRINGFIELD") +
                           node_line("4", "Chatting with node", "JOE BLOW") +
                           node_line("5", "No caller online", "") +
                           node_line("6", "Node going down", "") +
                           node_line("10", "Transfering a File", "MARY MAJOR", "SHELBYVILLE, USA");
  ASSERT_TRUE(call.line.wait_for(list));
  // The menu comes again after it.
  ASSERT_TRUE(call.line.wait_for(menu_prompt(55)));
  ASSERT_TRUE(call.door.wait_for(list));
  ASSERT_TRUE(call.quit());
}

struct request_case {
  const char* name;
  int poll_seconds;
  int announced;  // times the request is announced
};
void PrintTo(const request_case& c, std::ostream* os) { *os << c.name; }

class SysopChatRequest : public testing::TestWithParam<request_case> {};

// Node 1's record names this node (2): node 1 asks for a chat. It appears
// after the first scan, and is announced at the first scan the polling
// interval allows, and never again.
TEST_P(SysopChatRequest, ARequestFromAnotherNodeIsAnnouncedOnceWhenTheIntervalAllows) {
  const request_case& c = GetParam();
  sysop_call call;
  call.files.dat.networked(true).node_text("2").node_poll_seconds(c.poll_seconds);
  const std::vector<node_record> no_request = {
      node_record::for_node(1, 'A', "JANE ROE", "SPRINGFIELD"),
      // This node's own record carries its own number: no request.
      node_record::for_node(2, 'D', "JOHN DOE", "ANYTOWN, USA"),
  };
  std::vector<node_record> request = no_request;
  request[0] = node_record::for_node(2, 'R', "JANE ROE", "SPRINGFIELD");
  ASSERT_TRUE(call.b.write("NODES", testhost::node_file_bytes(no_request)));
  ASSERT_TRUE(call.b.write("VEXREQ", "PAGE BACK WITH F10\r\n"));
  ASSERT_TRUE(call.start());

  // The first scan is made before the first key of the line is read: once
  // the door has taken a sysop key at this prompt, it has been made.
  ASSERT_TRUE(call.line.wait_for("Press (Enter) to continue"));
  ASSERT_TRUE(call.press(keys::home, "F10=Chat"));
  ASSERT_TRUE(call.b.write("NODES", testhost::node_file_bytes(request)));

  const std::string announced =
      red + "(JANE ROE) on node (1) wants to CHAT with you!\x07\r\n\x1b[0;37mPAGE BACK WITH F10\r\n";
  for (int menu = 0; menu < 2; ++menu) {
    std::this_thread::sleep_for(1100ms);
    call.line.type("\r");
    ASSERT_TRUE(call.line.wait_for("uit ? "));
  }
  ASSERT_TRUE(call.quit());
  EXPECT_EQ(count_of(call.line.text(), "wants to CHAT with you!"), static_cast<std::size_t>(c.announced))
      << call.line.text();
  EXPECT_EQ(count_of(call.line.text(), announced), static_cast<std::size_t>(c.announced)) << call.line.text();
  EXPECT_EQ(count_of(call.door.output(), "PAGE BACK WITH F10"), static_cast<std::size_t>(c.announced));
}

// Two nodes ask in the same scan: each request is announced with the
// board's screen after it.
TEST(SysopChatRequests, EachRequestOfAScanHasTheBoardsScreen) {
  sysop_call call;
  call.files.dat.networked(true).node_text("2").node_poll_seconds(1);
  ASSERT_TRUE(call.b.write("NODES", testhost::node_file_bytes({
                                        node_record::for_node(2, 'R', "JANE ROE", "SPRINGFIELD"),
                                        node_record::for_node(2, 'D', "JOHN DOE", "ANYTOWN, USA"),
                                        node_record::for_node(2, 'R', "JOE BLOW", ""),
                                    })));
  ASSERT_TRUE(call.b.write("VEXREQ", "PAGE BACK WITH F10\r\n"));
  ASSERT_TRUE(call.start());
  const std::string screen = "\x07\r\n\x1b[0;37mPAGE BACK WITH F10\r\n";
  ASSERT_TRUE(call.line.wait_for(red + "(JANE ROE) on node (1) wants to CHAT with you!" + screen));
  ASSERT_TRUE(call.line.wait_for("\r\x1b[K\x1b[0;37m" + red + "(JOE BLOW) on node (3) wants to CHAT with you!" + screen));
  // Then the welcome's pause, drawn again, and the call goes on.
  ASSERT_TRUE(call.to_menu());
  ASSERT_TRUE(call.quit());
  EXPECT_EQ(count_of(call.line.text(), "PAGE BACK WITH F10"), 2u) << call.line.text();
  EXPECT_EQ(count_of(call.door.output(), "PAGE BACK WITH F10"), 2u);
}

INSTANTIATE_TEST_SUITE_P(Intervals, SysopChatRequest,
                         testing::Values(request_case{"every_second", 1, 1},
                                         request_case{"every_hour", 3600, 0}),
                         [](const testing::TestParamInfo<request_case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace e2e_sysop
