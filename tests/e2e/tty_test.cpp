// The door on a real terminal: a tmux pane runs an interactive shell, the
// door is started from it as a BBS would start it (TARVIK_CONSOLE unset, so
// the local screen is drawn full-screen on the terminal), the caller comes
// in over TCP, and the pane is read back with capture-pane while the door
// draws and after it ended, normally and fatally.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/shell_session.h"
#include "tests/e2e/sysop_call.h"

namespace e2e_sysop {
namespace {

using e2e_shell::have;
using e2e_shell::lines_of;
using e2e_shell::shell_quoted;
using e2e_shell::tmux_pane;
using testhost::unique_fd;

// The caller's end of a TCP connection the door makes (TARVIK_COM1=tcp:).
class tcp_caller {
 public:
  tcp_caller() {
    listener_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (!listener_ || ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_.get(), 1) != 0 ||
        ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "no listening socket for the caller";
      return;
    }
    port_ = ntohs(address.sin_port);
  }
  ~tcp_caller() { received.stop(); }

  int port() const { return port_; }
  bool accept(std::chrono::milliseconds timeout = 10s) {
    pollfd p{listener_.get(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) != 1) {
      ADD_FAILURE() << "the door did not call";
      return false;
    }
    line_.reset(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!line_) return false;
    received.start(line_.get());
    return true;
  }
  bool type(std::string_view bytes) { return testhost::write_all(line_.get(), bytes, 5s); }

  testhost::stream_collector received{"the caller's end of the line (TCP)"};

 private:
  unique_fd listener_;
  unique_fd line_;
  int port_ = 0;
};

class SysopTty : public testing::Test {
 protected:
  void SetUp() override {
    if (!have("tmux")) GTEST_SKIP() << "tmux is not installed";
    testhost::ignore_broken_pipes();
    // A welcome screen framed in the PC's box-drawing characters.
    call.welcome = "\xDA" + std::string(12, '\xC4') + "\xBF\r\n"
                   "\xB3 WELCOME!   \xB3\r\n"
                   "\xC3" + std::string(12, '\xC4') + "\xB4\r\n"
                   "\xB3 \xB0\xB1\xB2\xDB caf\x82  \xB3\r\n"
                   "\xC0" + std::string(12, '\xC4') + "\xD9\r\n";
    call.port_at_connect_speed();
  }

  // Writes the board and the script the pane runs: the door started as a
  // BBS starts it, the terminal's modes noted before and after.
  void lay_out(const std::string& clock, std::string line = "") {
    if (line.empty()) line = "tcp:127.0.0.1:" + std::to_string(caller.port());
    ASSERT_TRUE(call.files.write_to(call.b));
    ASSERT_TRUE(call.b.write("QWELCOME", call.welcome));
    std::string script =
        "PS1='DOORSHELL> '; export PS1\n"
        "unset TARVIK_CONSOLE COMSPEC\n"
        "stty -g > modes.before\n"
        "TARVIK_COM1=" + line + " TARVIK_CLOCK=" + clock + " TARVIK_SCREEN_DUMP=SCREEN.DMP sh -c 'echo $$ > door.pid; exec \"$0\" \"$@\"' " +
        shell_quoted(QUILLET_BINARY) + " QUILLET.CFG 'C:\\'\n"
        "echo \"EXIT=$?\"\n"
        "stty -g > modes.after\n";
    ASSERT_TRUE(call.b.write("run.sh", script));
    // An interactive shell in the board's directory, its prompt "PANE> ".
    pane.start("env PS1='PANE> ' ENV= sh -i", call.b.dir());
    // capture-pane leaves out the blanks at the end of a row.
    ASSERT_TRUE(pane.wait_for("PANE>"));
  }

  void start_door() { pane.type_line("sh run.sh"); }

  pid_t door_pid() {
    for (int i = 0; i < 200; ++i) {
      auto text = call.b.read("door.pid");
      if (text && !text->empty() && text->back() == '\n') return static_cast<pid_t>(std::stol(*text));
      std::this_thread::sleep_for(25ms);
    }
    ADD_FAILURE() << "the door's process id was never written";
    return -1;
  }

  // What the door drew while the caller sits at the welcome prompt.
  void expect_welcome_drawn() {
    ASSERT_TRUE(pane.wait_for("(Home)=Help"));
    const auto rows = pane.rows();
    ASSERT_EQ(rows.size(), 25u) << pane.text();
    const std::string shown = pane.text();
    // The caller's window, the box drawn in box drawing.
    EXPECT_NE(shown.find("┌────────────┐\n"
                         "│ WELCOME!   │\n"
                         "├────────────┤\n"
                         "│ ░▒▓█ café  │\n"
                         "└────────────┘\n"),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find("Press (Enter) to continue:"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("PANE>"), std::string::npos) << "drawn on a screen of its own";
    // The two status rows at the bottom, black on light gray.
    EXPECT_EQ(rows[23], " (9600) JOHN DOE - ANYTOWN, USA                      Quillet v1.20 10:00 10:05");
    EXPECT_EQ(rows[24], " (05-20-92)  #On=5  Sec0=10  Up=0/0k  Dn=0/0k  (A)               0 (Home)=Help");
    const auto coloured = lines_of(pane.text(true));
    ASSERT_EQ(coloured.size(), 25u);
    // tmux writes a colour where it changes: the rows begin in black on
    // gray, and the background stays gray to the end of the second.
    const std::string status_rows = coloured[23] + "\n" + coloured[24];
    EXPECT_EQ(status_rows.rfind("\x1b[30m\x1b[47m (9600)", 0), 0u) << testhost::printable(status_rows);
    EXPECT_EQ(count_of(status_rows, "\x1b[4"), count_of(status_rows, "\x1b[47m")) << testhost::printable(status_rows);
    EXPECT_NE(status_rows.find("\n (05-20-92)"), std::string::npos) << testhost::printable(status_rows);
    EXPECT_EQ(pane.flags(), "1 1\n") << "the alternate screen, the cursor shown";
  }

  // The pane after the door ended with `code`: the shell's prompt back in a
  // terminal as it was, echoing what is typed.
  void expect_terminal_given_back(int code, const std::string& last_screen_text) {
    const std::string exit_line = "EXIT=" + std::to_string(code);
    ASSERT_TRUE(pane.wait_for(exit_line));
    ASSERT_TRUE(pane.wait_for("PANE>", exit_line));
    const std::string shown = pane.text();
    // The door's last screen stays standing as text above the prompt.
    const std::size_t last = shown.find(last_screen_text);
    EXPECT_NE(last, std::string::npos) << shown;
    EXPECT_LT(last, shown.find(exit_line)) << shown;
    EXPECT_EQ(shown.find("\x1b"), std::string::npos);
    EXPECT_EQ(pane.flags(), "0 1\n") << "the main screen, the cursor shown";
    for (int i = 0; i < 100 && !call.b.read("modes.after").value_or("").size(); ++i)
      std::this_thread::sleep_for(25ms);
    EXPECT_EQ(call.b.read("modes.after"), call.b.read("modes.before")) << "stty modes put back";
    EXPECT_FALSE(call.b.read("modes.before").value_or("").empty());
    // Echo and line editing are on: what is typed shows, and the shell
    // takes the line (the arithmetic is the shell's answer, not the echo).
    pane.type_line("echo TYPED-$((6*7))");
    ASSERT_TRUE(pane.wait_for("echo TYPED-$((6*7))", exit_line));
    ASSERT_TRUE(pane.wait_for("\nTYPED-42\nPANE>", exit_line));
  }

  sysop_call call;
  tmux_pane pane{"tty"};
  tcp_caller caller;
};

TEST_F(SysopTty, TheDoorDrawsTheCallAndTheStatusRowsAndGivesTheTerminalBack) {
  ASSERT_NO_FATAL_FAILURE(lay_out(testhost::clock_at(1992, 5, 26, 10, 5, 10)));
  start_door();
  ASSERT_TRUE(caller.accept());
  ASSERT_TRUE(caller.received.wait_for("Press (Enter) to continue"));
  ASSERT_NO_FATAL_FAILURE(expect_welcome_drawn());

  // F5 lends the terminal to a shell, as it is, and takes it back.
  caller.type("\r");
  ASSERT_TRUE(caller.received.wait_for("uit ? "));
  pane.key("F5");
  ASSERT_TRUE(pane.wait_for("DOORSHELL>", "Type EXIT to return to Quillet v1.20"));
  ASSERT_TRUE(caller.received.wait_for("Sysop exited to DOS at 10:05"));
  pane.type_line("echo IN-THE-SHELL-$((6*7))");
  ASSERT_TRUE(pane.wait_for("echo IN-THE-SHELL-$((6*7))", "Type EXIT"));
  ASSERT_TRUE(pane.wait_for("\nIN-THE-SHELL-42\n", "Type EXIT"));
  pane.type_line("exit");
  ASSERT_TRUE(caller.received.wait_for("Sysop back from DOS at 10:05"));
  ASSERT_TRUE(caller.received.wait_for("uit ? "));
  ASSERT_TRUE(pane.wait_for("(Home)=Help"));
  EXPECT_EQ(pane.text().find("IN-THE-SHELL"), std::string::npos) << "the door's screen again:\n" << pane.text();
  EXPECT_EQ(pane.flags(), "1 1\n");

  caller.type("Q\r");
  ASSERT_TRUE(caller.received.wait_for("and returning you to"));
  expect_terminal_given_back(0, "Closing Quillet and returning you to QUILLET TEST BOARD...");
}

TEST_F(SysopTty, AFatalErrorGivesTheTerminalBackToo) {
  // A real call on a board whose PCBOARD.DAT is missing.
  ASSERT_NO_FATAL_FAILURE(lay_out(testhost::clock_at(1992, 5, 26, 10, 5, 10)));
  ASSERT_TRUE(call.b.remove("PCBOARD.DAT"));
  start_door();
  // Enter cuts the fatal error's wait short.
  ASSERT_TRUE(pane.wait_for("(15 second delay) Press (Enter):"));
  EXPECT_EQ(pane.flags(), "1 1\n");
  pane.key("Enter");
  expect_terminal_given_back(99, "(15 second delay) Press (Enter):");
  EXPECT_NE(pane.text().find("Can't open"), std::string::npos) << pane.text();
}

TEST_F(SysopTty, ASegmentationFaultGivesTheTerminalBackToo) {
  // The clock runs fast, so the fatal error's wait is short.
  ASSERT_NO_FATAL_FAILURE(lay_out(testhost::clock_at(1992, 5, 26, 10, 5, 10, 50)));
  start_door();
  ASSERT_TRUE(caller.accept());
  ASSERT_TRUE(caller.received.wait_for("Press (Enter) to continue"));
  ASSERT_TRUE(pane.wait_for("(Home)=Help"));
  const pid_t pid = door_pid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, SIGSEGV), 0);
  expect_terminal_given_back(99, "(15 second delay) Press (Enter):");
}

// listen: the pane shows where the door waits while it waits (the
// console is drawn full-screen, so standard error would only show after
// the end); SIGTERM in the call then ends it as a lost carrier, and the
// terminal comes back.
TEST_F(SysopTty, WhileListenWaitsTheConsoleSaysWhereAndSigtermEndsTheCall) {
  ASSERT_NO_FATAL_FAILURE(lay_out(testhost::clock_at(1992, 5, 26, 10, 5, 10), "listen:127.0.0.1:0"));
  start_door();
  const std::string waiting = "TARVIK_COM1: waiting for a caller on 127.0.0.1:";
  ASSERT_TRUE(pane.wait_for(waiting));
  EXPECT_EQ(pane.flags(), "1 1\n") << "on the door's own screen";
  const std::string shown = pane.text();
  const std::size_t at = shown.find(waiting) + waiting.size();
  const int port = std::atoi(shown.c_str() + at);
  ASSERT_GT(port, 0) << shown;

  unique_fd line(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  ASSERT_EQ(::connect(line.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  testhost::stream_collector received{"the caller's end of the line (listen)"};
  received.start(line.get());
  ASSERT_TRUE(received.wait_for("Press (Enter) to continue"));
  ASSERT_TRUE(pane.wait_for("(Home)=Help"));
  const pid_t pid = door_pid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  expect_terminal_given_back(0, "Carrier Lost ...");
  received.stop();
  const std::vector<std::string> log = call.caller_log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), log_line("      Carrier Lost ..."));
}

}  // namespace
}  // namespace e2e_sysop
