// The sysop chat with both people typing, the node status list and the
// chat requests of other nodes, against node files in the board directory.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sysop_fixture.h"
#include "tests/term/term_state_access.h"

namespace sysop_test {
namespace {

using support::board;
using support::run;
namespace sys = support::sys;

class chat_test : public sysop_fixture {
 protected:
  void SetUp() override {
    sysop_fixture::SetUp();
    support::savestr(board.dat.node_file, "C:\\USERNET.DAT");
    // What was sent to the caller: the capture file gets every byte of it.
    env.variables["CAPFILE"] = "C:\\CAPTURE";
    host::load_door_names();
  }

  std::string captured() {
    host::close_capture();
    return board_dir.exists("CAPTURE") ? rendered(board_dir.read("CAPTURE")) : std::string();
  }

  // The chat's own part of the console: from the line that starts it to
  // the line that ends it, colour marks removed.
  std::string chatted_plain() {
    std::string s = shown();
    std::string start = "Sysop CHAT active at 12:34\r\n";
    std::size_t from = s.find(start);
    std::size_t to = s.find("\r\n<W>Sysop CHAT ended");
    EXPECT_NE(from, std::string::npos);
    EXPECT_NE(to, std::string::npos);
    if (from == std::string::npos || to == std::string::npos) return s;
    s = s.substr(from + start.size(), to - from - start.size());
    replace_every(s, "<W>", "");
    replace_every(s, "<G>", "");
    return s;
  }

  void write_nodes(const std::vector<std::string>& records) {
    std::string bytes;
    for (const auto& r : records) bytes += r;
    board_dir.write("USERNET.DAT", bytes);
  }
  int node_file_opens() const { return files->calls(platform::file_call::open, "USERNET.DAT"); }
};

// ---- the chat ----

TEST_F(chat_test, each_side_types_in_its_colour_and_only_the_sysops_escape_ends_it) {
  board.pcb.set_flag(sys::display_flag, false);  // the chat shows itself
  host::open_capture();
  keys.caller_types("Hi");
  keys.sysop_types("Yo");
  keys.caller_types("\x1b!");
  keys.sysop_types("\x1b");
  sysop::sysop_chat();

  EXPECT_EQ(shown(),
            "\r\n\r\nPress (ESC) to exit chat mode.  <W>Sysop CHAT active at 12:34\r\n"
            "<W>H<W>i<G>Y<G>o<W><W>!<G>"
            "\r\n<W>Sysop CHAT ended at 12:34\r\n\r\n");
  // The caller sees it all but the sysop's own reminder.
  EXPECT_EQ(captured(),
            "\r\n\r\n<W>Sysop CHAT active at 12:34\r\n"
            "<W>H<W>i<G>Y<G>o<W><W>!<G>"
            "\r\n<W>Sysop CHAT ended at 12:34\r\n\r\n");
  EXPECT_EQ(keys.left(), 0u);
  EXPECT_FALSE(run.chat_active);
  EXPECT_TRUE(board.pcb.flag(sys::display_flag));
  EXPECT_EQ(host::times().current_class, '7') << "the chat leaves its class selected";
  EXPECT_EQ(caller_log(), (std::vector<std::string>{log_line("      Sysop CHAT active at 12:34"),
                                                    log_line("      Sysop CHAT ended at 12:34")}));
}

TEST_F(chat_test, keys_taken_from_typeahead_are_the_sysops) {
  // The last key came over the line; an ESC the sysop typed during output
  // waits in typeahead and still ends the chat at once.
  set_waiting_remote(true);
  term::type_ahead("\x1b");
  keys.sysop_types("\x1b");  // only a second ESC would end a chat that got it wrong
  sysop::sysop_chat();
  EXPECT_EQ(keys.left(), 1u);
  EXPECT_NE(shown().find("12:34\r\n<G>\r\n<W>Sysop CHAT ended"), std::string::npos);
}

TEST_F(chat_test, word_wrap_and_the_editing_keys) {
  struct wrap_case {
    std::string typed;
    std::string shown;
  } cases[] = {
      // A word begun after a blank beyond column 68 starts a new line.
      {std::string(67, 'a') + " b", std::string(67, 'a') + " \r\nb"},
      // Up to column 68 it stays on the line.
      {std::string(66, 'a') + " b", std::string(66, 'a') + " b"},
      // Any character at column 79 starts a new line first.
      {std::string(78, 'a') + "c", std::string(78, 'a') + "\r\nc"},
      // A blank there is a line end instead.
      {std::string(78, 'a') + " d", std::string(78, 'a') + "\r\nd"},
      // Enter ends the line; line feed, Ctrl-Z and the caller's ESC show nothing.
      {"a\rb\n\x1a", "a\r\nb"},
      // Backspace and DEL rub out, but never past the start of the line.
      {"\bab\b\x7f" "c", "ab\b \b\b \bc"},
  };
  for (const auto& c : cases) {
    keys.sysop_types(c.typed);
    keys.sysop_types("\x1b");
    sysop::sysop_chat();
    EXPECT_EQ(chatted_plain(), c.shown) << c.typed;
  }
}

TEST_F(chat_test, a_call_that_ends_ends_the_chat_without_showing_the_code) {
  keys.sysop_types("x");
  keys.sysop_presses(sysop::scan::f8);  // disconnect: the wait then answers 227
  keys.sysop_types("never read");
  sysop::sysop_chat();
  EXPECT_TRUE(run.logoff_requested);
  EXPECT_FALSE(run.chat_active);
  EXPECT_EQ(keys.left(), 10u);
  EXPECT_EQ(shown().find('\xE3'), std::string::npos);
}

TEST_F(chat_test, f10_during_a_chat_does_nothing) {
  run.chat_active = true;
  sysop::sysop_chat();
  EXPECT_TRUE(run.chat_active);
  EXPECT_EQ(console.written, "");
  EXPECT_TRUE(caller_log().empty());
}

// ---- the node list ----

TEST_F(chat_test, the_node_list_shows_every_node_in_use) {
  write_nodes({node_record('A', "1 ", "ALICE SMITH", "BOSTON, MA"), node_record(' ', "  ", "GONE", "NOWHERE"),
               node_record('Q', "3 ", "CAROL", ""), node_record(' ', "4 ", "", ""),
               node_record('@', "12", "SYSOP", "HERE")});
  sysop::node_status_list();
  EXPECT_EQ(shown(),
            "\r\nNode          Status                     Caller\r\n"
            "----   ---------------------   -------------------------\r\n"
            "<R> 1     <G>Available for Chat      <C>ALICE SMITH - BOSTON, MA\x1b[K\r\n"
            "<R> 3     <G>Chatting with node      <C>CAROL\x1b[K\r\n"
            "<R> 4     <G>No caller online        <C>\x1b[K\r\n"
            "<R> 12    <G>Node going down         <C>SYSOP - HERE\x1b[K\r\n");
}

TEST_F(chat_test, every_status_letter_has_its_text) {
  const char* texts[] = {"Available for Chat", "Running a DOOR",      "Entering a Message",
                         "Group Chat",         "Logoff Pending",      "Logging Into System",
                         "Paging the Sysop",   "Chat Request Sent",   "Transfering a File",
                         "Unavailable for Chat", "Drop to DOS Pending"};
  std::string letters = "ADEGLOPRTUX";
  std::vector<std::string> records;
  for (char l : letters) records.push_back(node_record(l, "1 ", "X", ""));
  write_nodes(records);
  sysop::node_status_list();
  std::string s = shown();
  std::size_t at = 0;
  for (const char* t : texts) {
    std::string expected = "<G>" + support::pad_to(t, 21).str() + "   <C>X";
    at = s.find(expected, at);
    EXPECT_NE(at, std::string::npos) << t;
  }
}

TEST_F(chat_test, the_list_stops_where_the_sysop_answers_no_at_more) {
  board.user.set_byte(support::usr::page_length, 6);
  std::vector<std::string> records;
  for (int n = 1; n <= 8; ++n) records.push_back(node_record('A', std::to_string(n) + " ", "NODE" + std::to_string(n), ""));
  write_nodes(records);
  keys.sysop_types("N\r");
  sysop::node_status_list();
  std::string s = shown();
  EXPECT_NE(s.find("NODE4"), std::string::npos);
  EXPECT_NE(s.find("More:"), std::string::npos);
  for (int n = 5; n <= 8; ++n) EXPECT_EQ(s.find("NODE" + std::to_string(n)), std::string::npos) << n;
  EXPECT_EQ(keys.left(), 0u);
}

TEST_F(chat_test, without_a_node_file_the_list_shows_nothing) {
  sysop::node_status_list();
  EXPECT_EQ(console.written, "");
  support::freestr(board.dat.node_file);
  sysop::node_status_list();
  EXPECT_EQ(console.written, "");
}

// ---- chat requests ----

class chat_request_test : public chat_test {
 protected:
  void SetUp() override {
    chat_test::SetUp();
    board.dat.networked = true;
    support::savestr(board.dat.node_text, "2");
    board.dat.node_poll_interval = 60;
    write_nodes({node_record('R', "2 ", "ALICE SMITH", "BOSTON"),
                 node_record('D', "2 ", "JOHN Q. PUBLIC", ""),  // this node's own record
                 node_record('A', "3 ", "CAROL", ""), node_record(' ', "  ", "", ""),
                 node_record('R', "2 ", "EVE", "")});
  }
  static int count(const std::string& s, std::string_view what) {
    int n = 0;
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
  }
};

TEST_F(chat_request_test, every_request_of_the_first_scan_is_announced_and_none_later) {
  board_dir.write("VEXREQ", "PAGE BACK WITH F10\r\n");
  sysop::check_chat_request();
  std::string s = shown();
  // Each announcement with the board's screen after it.
  EXPECT_NE(s.find("<R>(ALICE SMITH) on node (1) wants to CHAT with you!\a\r\nPAGE BACK WITH F10\r\n"),
            std::string::npos)
      << s;
  EXPECT_NE(s.find("<R>(EVE) on node (5) wants to CHAT with you!\a\r\nPAGE BACK WITH F10\r\n"),
            std::string::npos)
      << s;
  EXPECT_EQ(count(s, "wants to CHAT"), 2) << "not from this node itself";
  EXPECT_EQ(count(s, "PAGE BACK WITH F10"), 2) << s;
  EXPECT_FALSE(sysop::chat_requests_on());
  EXPECT_EQ(term::line_count(), term::output_aborted);

  at(12, 40, 0);
  sysop::check_chat_request();
  EXPECT_EQ(console.written, "");
  EXPECT_EQ(node_file_opens(), 1);
}

TEST_F(chat_request_test, the_node_file_is_read_once_per_polling_interval) {
  write_nodes({node_record('A', "1 ", "ALICE", ""), node_record('D', "2 ", "JOHN Q. PUBLIC", "")});
  struct poll_case {
    int day, hour, minute, second;
    int opens;
  } cases[] = {
      {26, 12, 0, 0, 1},   {26, 12, 0, 10, 1},  // 10 s later: too soon
      {26, 12, 0, 59, 1},  {26, 12, 1, 0, 2},
      {26, 23, 59, 30, 3}, {27, 0, 0, 10, 3},   // across midnight: 40 s
      {27, 0, 0, 30, 4},   {27, 23, 59, 50, 5},
      {28, 0, 0, 20, 5},   {28, 0, 0, 50, 6},   // and across the next one
  };
  for (const auto& c : cases) {
    clock.set(1992, 5, static_cast<uint8_t>(c.day), static_cast<uint8_t>(c.hour), static_cast<uint8_t>(c.minute),
              static_cast<uint8_t>(c.second));
    sysop::check_chat_request();
    EXPECT_EQ(node_file_opens(), c.opens) << c.day << " " << c.hour << ":" << c.minute << ":" << c.second;
  }
  EXPECT_TRUE(sysop::chat_requests_on());
  EXPECT_EQ(console.written, "");

  // A request written meanwhile is found by the next scan that is due.
  write_nodes({node_record('R', "2 ", "ALICE", "")});
  clock.set(1992, 5, 28, 0, 2, 0);
  sysop::check_chat_request();
  EXPECT_NE(shown().find("(ALICE) on node (1)"), std::string::npos);
}

TEST_F(chat_request_test, a_board_without_a_network_never_reads_the_file_for_requests) {
  board.dat.networked = false;
  for (int minute : {0, 5, 10}) {
    at(13, minute, 0);
    sysop::check_chat_request();
  }
  EXPECT_EQ(node_file_opens(), 0);
  EXPECT_EQ(console.written, "");
  // The sysop's list still works there.
  sysop::node_status_list();
  EXPECT_NE(shown().find("ALICE SMITH"), std::string::npos);
}

TEST_F(chat_request_test, a_missing_node_file_is_no_request) {
  std::remove((board_dir / "USERNET.DAT").c_str());
  sysop::check_chat_request();
  EXPECT_EQ(console.written, "");
  EXPECT_TRUE(sysop::chat_requests_on());
}

}  // namespace
}  // namespace sysop_test
