// The caller's line is part of the set-up: a TARVIK_COMn that is no line
// setting, a TCP port out of range, or a line that cannot be opened or
// connected ends the door before the host's files are touched, through the
// fatal path, with a message naming the setting and the system's reason,
// and exit 99. (A line that opened and then went away is a lost carrier:
// tests/e2e/hang_up_test.cpp.)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/real_call.h"
#include "tests/e2e/serial_call.h"

namespace {

using namespace testhost;

// A TCP socket on 127.0.0.1 at a port the system picked; listening or
// just bound (a port nothing listens on, once closed).
struct local_port {
  unique_fd socket;
  int number = 0;
  explicit local_port(bool listening) : socket(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        (listening && ::listen(socket.get(), 1) != 0) ||
        ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    number = ntohs(address.sin_port);
  }
};

struct bad_line {
  const char* name;
  const char* variable;
  std::string setting;
  std::string message;  // how the error log's message begins
};

class BadLineSetting : public ::testing::TestWithParam<bad_line> {};

// The error log's message, and that nothing else of the fatal path is
// missing: exit 99, not a signal, within the time.
void expect_fatal_line(const board& b, const door_runner& door, const exit_status& s, const std::string& message) {
  EXPECT_TRUE(s.exited && s.code == 99) << s << "\n" << printable(door.output());
  const auto log = b.read_lines("$door.err");
  ASSERT_TRUE(log.has_value()) << printable(door.output());
  ASSERT_EQ(log->lines.size(), 2u);
  EXPECT_EQ(log->lines[1].substr(0, message.size() + 1), " " + message) << log->lines[1];
  EXPECT_NE(door.output().find(message), std::string::npos) << printable(door.output());
}

TEST_P(BadLineSetting, EndsTheDoorBeforeTheCallersFilesAreTouched) {
  const bad_line& c = GetParam();
  board b;
  board_files f = serial_e2e::remote_board_files(serial_e2e::interrupt_driver, 'Y');
  ASSERT_TRUE(f.write_to(b));
  ASSERT_TRUE(b.write("QWELCOME", "Hi\r\n"));
  const real_call::host_snapshot before = real_call::snapshot(b);
  caller_line line;
  door_runner door(b);
  door.args(door_words()).clock(clock_at(1992, 5, 26, 10, 5, 0, 100)).line(line).env(c.variable, c.setting);
  ASSERT_TRUE(door.start());
  const exit_status s = door.wait_exit(std::chrono::seconds(20));
  expect_fatal_line(b, door, s, c.message);
  real_call::expect_untouched(b, before);
  // Nor is the caller log, whose name PCBOARD.DAT holds: the host's files
  // were not read yet.
  EXPECT_FALSE(b.exists("CALLER"));
}

const local_port in_use(true);
const int refused_port = [] {
  const local_port bound(false);
  return bound.number;
}();

INSTANTIATE_TEST_SUITE_P(
    Settings, BadLineSetting,
    ::testing::Values(
        bad_line{"NotALine", "TARVIK_COM1", "bogus",
                 "Error: TARVIK_COM1: not a line: \"bogus\" (fd:N, stdio, /device, tcp:HOST:PORT, "
                 "listen:[HOST:]PORT)"},
        bad_line{"NoDescriptorNumber", "TARVIK_COM1", "fd:", "Error: TARVIK_COM1: fd: needs a descriptor number"},
        bad_line{"AnUnknownOption", "TARVIK_COM1", "fd:3,colour",
                 "Error: TARVIK_COM1: unknown option \"colour\" (telnet, utf8, baud=N, 16450)"},
        bad_line{"ListenPortOutOfRange", "TARVIK_COM1", "listen:99999",
                 "Error: TARVIK_COM1: port 99999 is out of range (0 to 65535)"},
        bad_line{"TcpPortZero", "TARVIK_COM1", "tcp:127.0.0.1:0",
                 "Error: TARVIK_COM1: port 0 is out of range (1 to 65535)"},
        bad_line{"DescriptorNotOpen", "TARVIK_COM1", "fd:250", "Error: TARVIK_COM1: descriptor 250 is not open"},
        bad_line{"NoSuchDevice", "TARVIK_COM1", "/nonexistent/ttyS0",
                 "Error: TARVIK_COM1: cannot open /nonexistent/ttyS0: No such file or directory"},
        bad_line{"NoSuchHost", "TARVIK_COM1", "tcp:nohost.invalid:1", "Error: TARVIK_COM1: cannot find nohost.invalid: "},
        bad_line{"ConnectionRefused", "TARVIK_COM1", "tcp:127.0.0.1:" + std::to_string(refused_port),
                 "Error: TARVIK_COM1: cannot connect to 127.0.0.1:" + std::to_string(refused_port) +
                     ": Connection refused"},
        bad_line{"PortInUse", "TARVIK_COM1", "listen:127.0.0.1:" + std::to_string(in_use.number),
                 "Error: TARVIK_COM1: cannot listen on port " + std::to_string(in_use.number) +
                     ": Address already in use"},
        // Every port's line is part of the set-up, not only the caller's.
        bad_line{"AnotherPort", "TARVIK_COM2", "telephone", "Error: TARVIK_COM2: not a line: \"telephone\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DropFileLine, ABadSettingEndsACallFromADropFileToo) {
  // DOOR.SYS's caller on COM1, whose setting is no line: nothing in the
  // drop file's directory changes but the error log.
  board b;
  ASSERT_TRUE(b.write("QUILLET.CFG", door_config().bytes()));
  ASSERT_TRUE(b.write("DOOR.SYS", door_sys().bytes()));
  door_runner door(b);
  door.args(door_words()).clock(clock_at(1992, 5, 26, 10, 5, 0, 100)).env("TARVIK_COM1", "fd:3,bogus");
  ASSERT_TRUE(door.start());
  const exit_status s = door.wait_exit(std::chrono::seconds(20));
  expect_fatal_line(b, door, s, "Error: TARVIK_COM1: unknown option \"bogus\"");
  EXPECT_EQ(b.list(), (std::vector<std::string>{"$door.err", "DOOR.SYS", "QUILLET.CFG"}));
  EXPECT_EQ(b.read("DOOR.SYS"), door_sys().bytes());
}

}  // namespace
