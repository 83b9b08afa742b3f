// A busy board through the built door: 250 callers on lines of their own
// confirm their messages at the same moment while callers on other nodes
// sit at "More:" in the middle of the report over slow lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tests/e2e/shared_board.h"

using namespace e2e_shared;

// Two hundred and fifty callers on one board, each on a line of its own,
// confirming their messages at the same moment, while callers on other
// nodes sit at "More:" in the middle of the report over slow lines. Every
// message reaches the sysop report whole, the caller log stays lines of 62
// characters, each rewritten report is one whole message, and the readers
// see the report they began with, whole.
TEST(BusyBoard, TwoHundredFiftyCallersAndReadersAtMoreLoseNothing) {
  constexpr int writers = 250, readers = 10;
  shared_board s;
  ASSERT_TRUE(s.lay_out());
  std::vector<std::unique_ptr<node>> reading, writing;
  for (int r = 1; r <= readers; ++r) {
    ASSERT_TRUE(s.lay_out_reader_node(r));
    reading.push_back(std::make_unique<node>(s.b));
    ASSERT_TRUE(reading.back()->start_reader(r, ",baud=9600"));
  }
  for (auto& r : reading) ASSERT_TRUE(r->to_menu());
  std::vector<std::size_t> marks;
  for (auto& r : reading) {
    marks.push_back(r->line.text().size());
    ASSERT_TRUE(r->display_to_more());
  }

  std::vector<std::string> messages;
  for (int i = 0; i < writers; ++i)
    messages.push_back("Caller " + std::to_string(i + 1) + " of " + std::to_string(writers) +
                       " was here, and said so at some length");
  for (int i = 0; i < writers; ++i) {
    writing.push_back(std::make_unique<node>(s.b));
    ASSERT_TRUE(writing.back()->start_writer());
  }
  for (int i = 0; i < writers; ++i) {
    ASSERT_TRUE(writing[i]->to_menu());
    ASSERT_TRUE(writing[i]->type_message(messages[i]));
  }
  // All of them confirm at once.
  for (auto& w : writing) w->line.type("\r");
  for (auto& w : writing) {
    ASSERT_TRUE(w->wait(logoff_question, 60s));
    w->line.type("Y\r");
  }
  int ended_well = 0;
  for (auto& w : writing) {
    const exit_status st = w->door.wait_exit(60s);
    ended_well += st.exited && st.code == 0;
  }
  EXPECT_EQ(ended_well, writers);

  // The readers go on past "More:" and see the report they began with.
  for (std::size_t r = 0; r < reading.size(); ++r) {
    auto& reader = *reading[r];
    reader.line.type("\r");
    ASSERT_TRUE(reader.wait(press_enter, 60s));
    const std::string shown = reader.line.text().substr(marks[r]);
    EXPECT_NE(shown.find(shown_message_line(s.earlier_message)), std::string::npos) << printable(shown);
    EXPECT_NE(shown.find(shown_last_line), std::string::npos) << printable(shown);
    reader.line.type("\r");
    ASSERT_TRUE(reader.wait(menu));
    reader.line.type("Q\r");
    EXPECT_EQ(reader.door.wait_exit(30s).code, 0);
  }

  // The sysop report: the earlier entry, then every message once, whole.
  const auto sysop = s.b.read_lines("LASTSYS.TXT");
  ASSERT_TRUE(sysop);
  EXPECT_TRUE(sysop->well_formed);
  ASSERT_EQ(sysop->lines.size(), 4u * (writers + 1));
  std::set<std::string> seen;
  for (int entry = 1; entry <= writers; ++entry) {
    const auto* line = &sysop->lines[4 * entry];
    EXPECT_EQ(line[0], std::string(61, '*'));
    EXPECT_EQ(line[1], banner);
    EXPECT_EQ(line[2], "JOHN DOE Wrote:");
    seen.insert(line[3]);
  }
  EXPECT_EQ(seen, std::set<std::string>(messages.begin(), messages.end()));

  // Each rewritten report: one whole message of them.
  auto one_of = [&](const std::string& name, auto report) {
    const std::string bytes = s.b.read(name).value_or("<missing>");
    const bool whole = std::any_of(messages.begin(), messages.end(),
                                   [&](const std::string& m) { return bytes == report("JOHN DOE", m); });
    EXPECT_TRUE(whole) << name << ": " << printable(bytes);
  };
  one_of("LASTCALL.ANS", ansi_report);
  one_of("LASTCALL.TXT", text_report);
  EXPECT_TRUE(hidden_names(s.b).empty());

  // The caller log: every writer's three logoff lines, each 62 characters.
  const auto log = s.b.read_lines("CALLER");
  ASSERT_TRUE(log);
  EXPECT_TRUE(log->well_formed);
  std::size_t offs = 0;
  for (const auto& line : log->lines) {
    EXPECT_EQ(line.size(), 62u) << printable(line);
    offs += line.find(" JOHN DOE Off Automatically") != std::string::npos;
  }
  EXPECT_EQ(offs, static_cast<std::size_t>(writers));
  EXPECT_EQ(log->lines.size(), 3u * writers);
}
