// The files nodes share, through the built door: a reader of a report never
// costs a writer its message, the host's PCBOARD.SYS comes back with every
// byte, a caller's name cannot tear the caller log or the sysop report, a
// caller's message cannot show the next caller the board's paths or act on
// the screen, and a door stopped while it writes leaves no torn file.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/e2e/shared_board.h"

using namespace e2e_shared;

namespace {

template <class Condition>
bool eventually(Condition done, std::chrono::milliseconds limit = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

}  // namespace

namespace {

// The writer's call from the menu to its end: the message confirmed, the
// three reports written, logged off by the door.
void write_and_log_off(node& w, const std::string& message) {
  ASSERT_TRUE(w.to_menu());
  ASSERT_TRUE(w.type_message(message));
  w.line.type("\r");
  ASSERT_TRUE(w.wait(logoff_question, 30s));
  w.line.type("Y\r");
}

}  // namespace

// A reader keeps the report it is showing open while its caller sits at
// "More:", or while the report crawls down a slow line. A writer on another
// node must get its message in all the same, at once, and the reader goes on
// to see the whole report it began with.
TEST(SharedFiles, AReaderAtMoreOrOnASlowLineCostsNoWriterItsMessage) {
  struct reader_case {
    const char* what;
    const char* line_options;
    bool paused;
  } cases[] = {{"paused at More", "", true}, {"on a 1200-baud line", ",baud=1200", false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    shared_board s;
    if (!k.paused) s.files.users.record(3).page_length = 60;
    ASSERT_TRUE(s.lay_out());
    ASSERT_TRUE(s.lay_out_reader_node(1));
    node reader(s.b);
    ASSERT_TRUE(reader.start_reader(1, k.line_options));
    ASSERT_TRUE(reader.to_menu());
    const std::size_t mark = reader.line.text().size();
    if (k.paused) {
      ASSERT_TRUE(reader.display_to_more());
    } else {
      reader.line.type("D\r");
      ASSERT_TRUE(reader.wait("Message From The Last Caller"));
    }

    // One attempt only: a writer that has to wait for the reader fails at
    // once instead of after the usual retries.
    node writer(s.b);
    ASSERT_TRUE(writer.start_writer({{"RETRY_COUNT", "1"}}));
    const std::string message = "Written while another node was reading";
    write_and_log_off(writer, message);
    const exit_status w = writer.door.wait_exit(30s);
    EXPECT_TRUE(w.exited && w.code == 0) << w << "\n" << printable(writer.line.text());
    EXPECT_EQ(s.b.read("LASTCALL.ANS"), ansi_report("JOHN DOE", message));
    EXPECT_EQ(s.b.read("LASTCALL.TXT"), text_report("JOHN DOE", message));
    EXPECT_EQ(s.b.read("LASTSYS.TXT"), sysop_entry("JANE ROE", s.earlier_message) + sysop_entry("JOHN DOE", message));

    if (k.paused) reader.line.type("\r");
    ASSERT_TRUE(reader.wait(press_enter, 60s));
    const std::string shown = reader.line.text().substr(mark);
    EXPECT_NE(shown.find(shown_message_line(s.earlier_message)), std::string::npos) << printable(shown);
    EXPECT_NE(shown.find(shown_last_line), std::string::npos) << printable(shown);
    EXPECT_EQ(shown.find(message), std::string::npos) << printable(shown);
    reader.line.type("\r");
    ASSERT_TRUE(reader.wait(menu));
    reader.line.type("Q\r");
    EXPECT_EQ(reader.door.wait_exit(30s).code, 0);
  }
}

// The host's PCBOARD.SYS is the host's, however long: every byte comes back
// after the call. One too long to carry whole ends the door at once, before
// anything is written.
TEST(SharedFiles, PcboardSysComesBackWithEveryByteAtAnyLength) {
  for (std::size_t tail : {std::size_t{1001}, std::size_t{20000}}) {
    SCOPED_TRACE(tail);
    shared_board s;
    s.files.sys.length = 144;
    for (std::size_t i = 0; i < tail; ++i) s.files.sys.tail += static_cast<char>(0x80 + (i * 7 + i / 127) % 0x7F);
    ASSERT_TRUE(s.lay_out());
    const std::string before = *s.b.read("PCBOARD.SYS");
    node n(s.b);
    ASSERT_TRUE(n.start_writer());
    ASSERT_TRUE(n.to_menu());
    n.line.type("Q\r");
    const exit_status st = n.door.wait_exit(30s);
    EXPECT_TRUE(st.exited && st.code == 0) << st;
    const auto after = s.b.read("PCBOARD.SYS");
    ASSERT_TRUE(after);
    ASSERT_EQ(after->size(), 144 + tail);
    EXPECT_EQ(after->substr(144), before.substr(144));
  }
  shared_board s;
  s.files.sys.length = 144;
  s.files.sys.tail = std::string(65536 - 144, 'T');
  ASSERT_TRUE(s.lay_out());
  const std::string before = *s.b.read("PCBOARD.SYS");
  node n(s.b);
  ASSERT_TRUE(n.start_writer());
  const exit_status st = n.door.wait_exit(30s);
  EXPECT_TRUE(st.exited && st.code == 99) << st;
  const auto log = s.b.read_lines("$door.err");
  ASSERT_TRUE(log && log->lines.size() == 2);
  EXPECT_EQ(log->lines[1], " Error: FILE TOO LONG, FN=C:\\PCBOARD.SYS MAX=65,535");
  EXPECT_EQ(s.b.read("PCBOARD.SYS"), before);
}

// A Ctrl-Z in a caller's name is where the next node's append would begin:
// it would write over the rest of the line, and every later line would be
// out of step. It reaches neither the caller log nor the sysop report.
TEST(SharedFiles, ACtrlZInACallersNameTearsNeitherTheCallerLogNorTheSysopReport) {
  shared_board s;
  s.files.sys.full_name_field = std::string("JOHN\x1a") + "DOE";
  ASSERT_TRUE(s.lay_out());
  {
    node n(s.b);
    ASSERT_TRUE(n.start_writer());
    write_and_log_off(n, "The first node's message");
    EXPECT_EQ(n.door.wait_exit(30s).code, 0);
  }
  s.files.sys.full_name_field = "MARK POE";
  ASSERT_TRUE(s.b.write("PCBOARD.SYS", s.files.sys.bytes()));
  {
    node n(s.b);
    ASSERT_TRUE(n.start_writer());
    write_and_log_off(n, "The next node's message");
    EXPECT_EQ(n.door.wait_exit(30s).code, 0);
  }
  const auto log = s.b.read_lines("CALLER");
  ASSERT_TRUE(log);
  EXPECT_TRUE(log->well_formed);
  ASSERT_EQ(log->lines.size(), 6u);
  for (const auto& line : log->lines) EXPECT_EQ(line.size(), 62u) << printable(line);
  EXPECT_EQ(log->lines[1].substr(0, 44), "05-26-92 (10:05)  JOHN DOE Off Automatically");
  EXPECT_EQ(log->lines[4].substr(0, 44), "05-26-92 (10:05)  MARK POE Off Automatically");
  EXPECT_EQ(s.b.read("LASTSYS.TXT"), sysop_entry("JANE ROE", s.earlier_message) +
                                         sysop_entry("JOHN DOE", "The first node's message") +
                                         sysop_entry("MARK POE", "The next node's message"));
}

// A message may colour itself, as callers expect; it cannot show the next
// caller the board's paths and files or clear, pause or hold the screen.
// The report keeps the message's bytes as typed: the host shows it too.
TEST(SharedFiles, AMessageShowsTheNextCallerItsColoursAndNotTheBoardsPaths) {
  shared_board s;
  ASSERT_TRUE(s.lay_out());
  const std::string message = "$RED$Hi$DEFAULT$ $R$ $@$ $PLAY$ @CLS@@WAIT@@MORE@ $NAME$ @CITY@ @X0CX";
  {
    node n(s.b);
    ASSERT_TRUE(n.start_writer());
    write_and_log_off(n, message);
    EXPECT_EQ(n.door.wait_exit(30s).code, 0);
  }
  EXPECT_EQ(s.b.read("LASTCALL.ANS"), ansi_report("JOHN DOE", message));

  s.files.users.record(3).page_length = 60;
  ASSERT_TRUE(s.b.write("USERS", s.files.users.bytes()));
  ASSERT_TRUE(s.lay_out_reader_node(1));
  node reader(s.b);
  ASSERT_TRUE(reader.start_reader(1));
  ASSERT_TRUE(reader.to_menu());
  const std::size_t mark = reader.line.text().size();
  reader.line.type("D\r");
  ASSERT_TRUE(reader.wait(press_enter));
  const std::string shown = reader.line.text().substr(mark);
  EXPECT_NE(shown.find("\x1b[0;1;35mMARY,\x1b[0;1;36m JOHN DOE "), std::string::npos) << printable(shown);
  EXPECT_NE(shown.find("\x1b[0;1;33m\x1b[0;1;31mHi\x1b[0;37m $R$ $@$ $PLAY$ @CLS@@WAIT@@MORE@ $NAME$ @CITY@ "
                       "\x1b[0;1;31mX\r\n"),
            std::string::npos)
      << printable(shown);
  EXPECT_EQ(shown.find("\x1b[2J"), std::string::npos) << printable(shown);
  reader.line.type("\r");
  ASSERT_TRUE(reader.wait(menu));
  reader.line.type("Q\r");
  EXPECT_EQ(reader.door.wait_exit(30s).code, 0);
}

// A door stopped while a report is being written (each write to a file
// slowed, so the stop lands in the middle). A failure (a fatal signal, as a
// fault inside the door would raise) ends it at once: the report being
// rewritten stands as it was, its new text gone with no trace, and the
// sysop report's new entry is all there or not there. SIGTERM ends the call
// as a lost carrier does, and the reports being written are finished first.
TEST(SharedFiles, ADoorStoppedWhileItWritesTheReportsLeavesNoTornFile) {
  // The caller's line shows what the door is at only when it next waits;
  // the files show it at once.
  struct stop_case {
    const char* what;
    const char* slowed;  // the file whose writes take two seconds each
    bool rewritten;      // whether the two rewritten reports were done
    int signal_number;
  } cases[] = {{"failing in the ANSI report", "LASTCALL.ANS", false, SIGSEGV},
               {"failing in the sysop report", "LASTSYS.TXT", true, SIGSEGV},
               {"stopped in the ANSI report", "LASTCALL.ANS", false, SIGTERM}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    shared_board s;
    ASSERT_TRUE(s.lay_out());
    node n(s.b);
    ASSERT_TRUE(n.start_writer({{"LD_PRELOAD", E2E_SLOW_WRITES},
                                {"E2E_SLOW_WRITE_MS", "2000"},
                                {"E2E_SLOW_WRITE_FILE", k.slowed},
                                {"ASAN_OPTIONS", "verify_asan_link_order=0"}}));
    const std::string message = "Stopped while the reports were written";
    ASSERT_TRUE(n.to_menu());
    ASSERT_TRUE(n.type_message(message));
    n.line.type("\r");
    const std::string old_ansi_report = ansi_report("JANE ROE", s.earlier_message);
    const std::string new_text_report = text_report("JOHN DOE", message);
    const bool writing = eventually([&] {
      if (k.rewritten) return s.b.read("LASTCALL.TXT") == new_text_report;
      return !hidden_names(s.b).empty() || s.b.read("LASTCALL.ANS") != old_ansi_report;
    });
    ASSERT_TRUE(writing);
    // Past the first block of the file (one slow write), before the last.
    std::this_thread::sleep_for(2500ms);
    ASSERT_TRUE(n.door.send_signal(k.signal_number));
    const exit_status st = n.door.wait_exit(60s);
    if (k.signal_number == SIGTERM) {
      EXPECT_TRUE(st.exited && st.code == 0) << st;
      EXPECT_EQ(s.b.read("LASTCALL.ANS"), ansi_report("JOHN DOE", message));
      EXPECT_EQ(s.b.read("LASTCALL.TXT"), text_report("JOHN DOE", message));
      EXPECT_EQ(s.b.read("LASTSYS.TXT"),
                sysop_entry("JANE ROE", s.earlier_message) + sysop_entry("JOHN DOE", message));
    } else {
      EXPECT_TRUE(st.exited && st.code == 99) << st;
      EXPECT_EQ(s.b.read("LASTCALL.ANS"), k.rewritten ? ansi_report("JOHN DOE", message)
                                                      : ansi_report("JANE ROE", s.earlier_message));
      EXPECT_EQ(s.b.read("LASTCALL.TXT"), k.rewritten ? text_report("JOHN DOE", message)
                                                      : text_report("JANE ROE", s.earlier_message));
      EXPECT_EQ(s.b.read("LASTSYS.TXT"), sysop_entry("JANE ROE", s.earlier_message));
    }
    EXPECT_TRUE(hidden_names(s.b).empty()) << hidden_names(s.b)[0];
  }
}
