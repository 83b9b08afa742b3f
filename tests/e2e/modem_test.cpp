// The modem taken off hook after a door-initiated logoff (PCBOARD.DAT line
// 61, with the command of line 56): the caller makes the whole call on a
// pseudo-terminal, answers Y to the logoff question, and the test then
// plays the modem on the same line, scripted as tests/serial's modem.
#include <gtest/gtest.h>

#include "tests/e2e/serial_call.h"
#include "tests/serial/scripted_modem.h"

using namespace std::chrono_literals;
using namespace serial_e2e;

namespace {

enum class line_form {
  fd_with_modem_lines,  // fd:3, given DCD, DTR and RTS by the preloaded shim
  device_path,          // TARVIK_COM1=/dev/pts/N: a terminal without modem lines
};

struct off_hook_case {
  const char* name;
  const char* driver;
  line_form form;
  serial_test::modem_script modem;
  int attempts;           // how many times the door sent CR and the command
  std::string replies;    // what the local console shows after "Going Off-Hook ... "
  const char* dtr_changes;  // with the modem lines: what the door did to DTR
  int clock_speed;
};

class ModemOffHook : public ::testing::TestWithParam<off_hook_case> {};

TEST_P(ModemOffHook, AfterTheCallersLogoff) {
  const off_hook_case& c = GetParam();
  board b;
  board_files f = remote_board_files(c.driver, 'N');
  f.dat.off_hook_command("ATH1").off_hook_after_logoff(true);
  ASSERT_TRUE(f.write_to(b));
  ASSERT_TRUE(b.write("QWELCOME", "Hi\r\n"));

  caller_line line(caller_line::kind::pseudo_terminal);
  door_runner door(b);
  door.args(door_words()).clock(call_clock(c.clock_speed));
  if (c.form == line_form::fd_with_modem_lines) {
    door.line(line);
    ASSERT_TRUE(give_modem_lines(door, b));
  } else {
    door.env("TARVIK_COM1", line.terminal_path());
  }
  ASSERT_TRUE(door.start());
  const std::string message = "Off the hook after this one";
  type_whole_call(line, message);

  // Everything after the call is the door talking to the modem.
  const palette p{false};
  const std::string call = whole_call(p, shown_file(p, {"Hi"}), message);
  serial_test::modem modem(c.modem);
  std::size_t fed = call.size();
  while (door.running()) {
    const std::string text = line.text();
    if (text.size() > fed) {
      const std::string answer = modem.feed(std::string_view(text).substr(fed));
      fed = text.size();
      if (!answer.empty()) line.type(answer);
    }
    std::this_thread::sleep_for(2ms);
  }
  const exit_status s = door.wait_exit();
  EXPECT_TRUE(s.exited && s.code == 0) << s;

  const std::string text = line.text();
  EXPECT_EQ(printable(text.substr(0, call.size())), printable(call));
  std::vector<std::string> sent;
  for (int i = 0; i < c.attempts; ++i) {
    sent.push_back("");
    sent.push_back("ATH1");
  }
  EXPECT_EQ(modem.commands, sent);
  std::string modem_received;
  for (int i = 0; i < c.attempts; ++i) modem_received += "\rATH1\r";
  EXPECT_EQ(printable(text.substr(std::min(call.size(), text.size()))), printable(modem_received));
  EXPECT_NE(door.output().find("Drop Carrier ....  Going Off-Hook ... " + c.replies + "\r\n"), std::string::npos)
      << printable_tail(door.output(), 300);
  if (c.form == line_form::fd_with_modem_lines) {
    EXPECT_EQ(b.read("MODEM.LOG"), c.dtr_changes);
  }

  expect_reports(b, message);
  expect_caller_log(b, logoff_log({}, 6, true));
  expect_pcboard_sys_blanked(b, f.sys);
}

serial_test::modem_script answering(std::string reply) {
  serial_test::modem_script m;
  m.replies["ATH1"] = std::move(reply);
  return m;
}

serial_test::modem_script silent() {
  serial_test::modem_script m;
  m.echo = false;
  return m;
}

std::string times(int n, const std::string& text) {
  std::string s;
  for (int i = 0; i < n; ++i) s += text;
  return s;
}

// The bare CR is never answered, so each attempt waits out one reply
// time-out ("?") before it sends the command. DTR: lowered by the hang-up
// (the modem drops its carrier with it), raised by the off-hook sequence.
INSTANTIATE_TEST_SUITE_P(
    Modems, ModemOffHook,
    ::testing::Values(
        // The echo of the command is skipped; its OK ends the sequence.
        off_hook_case{"EchoesAndAnswersOk", interrupt_driver, line_form::fd_with_modem_lines, answering("OK"), 1,
                      "? ATH1 OK ", "-DTR\n+DTR\n", 10},
        off_hook_case{"EchoesAndAnswersOkBiosDriver", bios_driver, line_form::fd_with_modem_lines,
                      answering("OK"), 1, "? ATH1 OK ", "-DTR\n+DTR\n", 10},
        // Nothing comes back: the first time-out after the command ends it.
        off_hook_case{"SilentOnADevicePath", bios_driver, line_form::device_path, silent(), 1, "? ? ", "", 10},
        off_hook_case{"SilentInterruptDriver", interrupt_driver, line_form::fd_with_modem_lines, silent(), 1,
                      "? ? ", "-DTR\n+DTR\n", 10},
        // An error is tried again, six attempts in all.
        off_hook_case{"AnswersError", interrupt_driver, line_form::fd_with_modem_lines, answering("ERROR"), 6,
                      times(6, "? ATH1 ERROR "), "-DTR\n+DTR\n", 20}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
