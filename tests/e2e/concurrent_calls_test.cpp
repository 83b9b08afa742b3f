// Twenty doors at the same moment in one board directory, as twenty nodes
// sharing one set of report files: every message reaches the sysop report
// whole, and the two rewritten reports each hold exactly one whole message.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tests/e2e/local_call.h"

using namespace e2e_local;

TEST(ConcurrentCalls, TwentyDoorsLeaveTwentyWholeEntriesAndOneWholeReport) {
  constexpr int doors = 20;
  board b;
  board_files files;
  ASSERT_TRUE(files.write_to(b));
  ASSERT_TRUE(b.write("QWELCOME", "Hello @FIRST@\r\n"));

  std::vector<std::string> messages;
  for (int i = 0; i < doors; ++i)
    messages.push_back("Node " + std::to_string(i + 1) + " was here, and left a line long enough to matter");
  std::vector<std::unique_ptr<door_runner>> runs;
  for (int i = 0; i < doors; ++i) {
    runs.push_back(std::make_unique<door_runner>(b));
    runs.back()->args(door_words(true)).clock(call_clock());
    ASSERT_TRUE(runs.back()->start());
  }
  // Every door up to its confirmation, then all of them confirm at once.
  for (int i = 0; i < doors; ++i) {
    auto& d = *runs[i];
    ASSERT_TRUE(d.wait_for(press_enter));
    d.enter();
    ASSERT_TRUE(d.wait_for(menu_line));
    d.type_line("E");
    ASSERT_TRUE(d.wait_for(entry_heading));
    d.type_line(messages[i]);
    ASSERT_TRUE(d.wait_for(confirmation(messages[i])));
  }
  for (auto& d : runs) d->enter();
  for (int i = 0; i < doors; ++i) {
    auto& d = *runs[i];
    ASSERT_TRUE(d.wait_for(reports_written));
    d.enter();
    ASSERT_TRUE(d.wait_for(menu_line));
    d.type_line("Q");
  }
  for (auto& d : runs) {
    const exit_status s = d->wait_exit();
    EXPECT_EQ(s.code, 0) << s;
  }

  // The sysop report: twenty entries of four lines, each message once.
  const auto sysop = b.read_lines("LASTSYS.TXT");
  ASSERT_TRUE(sysop);
  EXPECT_TRUE(sysop->well_formed);
  ASSERT_EQ(sysop->lines.size(), 4u * doors);
  std::set<std::string> seen;
  for (int entry = 0; entry < doors; ++entry) {
    const auto* line = &sysop->lines[4 * entry];
    EXPECT_EQ(line[0], std::string(61, '*'));
    EXPECT_EQ(line[1], banner);
    EXPECT_EQ(line[2], "SYSOP Wrote:");
    EXPECT_NE(std::find(messages.begin(), messages.end(), line[3]), messages.end()) << line[3];
    seen.insert(line[3]);
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(doors));

  auto holds_one_message = [&](const std::string& name, auto report) {
    const std::string bytes = b.read(name).value_or("<missing>");
    const bool whole = std::any_of(messages.begin(), messages.end(), [&](const std::string& m) {
      return bytes == report(style::pcboard, "SYSOP", m);
    });
    EXPECT_TRUE(whole) << name << ": " << printable(bytes);
  };
  holds_one_message("LASTCALL.ANS", ansi_report);
  holds_one_message("LASTCALL.TXT", text_report);

  // The caller log the twenty logons went to: twenty whole lines.
  const auto log = b.read_lines("CALLER");
  ASSERT_TRUE(log);
  EXPECT_TRUE(log->well_formed);
  EXPECT_EQ(log->lines.size(), static_cast<std::size_t>(doors));
  for (const auto& line : log->lines) EXPECT_EQ(line.size(), 62u) << line;
}
