// The door on TARVIK_COM1=listen:127.0.0.1:0,telnet, with a real caller:
// Debian's telnet client makes the whole call, and a client written here
// looks at the wire itself. Telnet commands never reach the door as keys
// (every byte would, as PCBOARD.DAT's all-characters option is on), and a
// 0FFh in a display file arrives whole: doubled on the wire, single after
// the client.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/e2e/serial_call.h"

using namespace std::chrono_literals;
using namespace serial_e2e;

namespace {

constexpr char iac = '\xFF', will = '\xFB', wont = '\xFC', do_ = '\xFD', dont = '\xFE', sb = '\xFA',
               se = '\xF0', nop = '\xF1', ayt = '\xF6';

std::string command(char verb, char option) { return {iac, verb, option}; }

const std::string welcome_file = "0FFh: [\xFF]\r\n";

std::string welcome_shown(const palette& p) { return shown_file(p, {"0FFh: [\xFF]"}); }

struct telnet_board {
  board b;
  board_files f = remote_board_files(interrupt_driver, 'Y');
  door_runner door{b};

  // Starts the door listening on a free port; the port, or "" on failure.
  std::string start() {
    f.dat.all_characters_input(true);
    if (!f.write_to(b) || !b.write("QWELCOME", welcome_file)) return "";
    door.args(door_words()).clock(call_clock()).env("TARVIK_COM1", "listen:127.0.0.1:0,telnet");
    if (!door.start()) return "";
    const std::string waiting = "waiting for a caller on 127.0.0.1:";
    if (!door.err().wait_for(waiting) || !door.err().wait_for("\n")) return "";
    const std::string err = door.err().text();
    const std::size_t at = err.find(waiting) + waiting.size();
    return err.substr(at, err.find('\n', at) - at);
  }

  void expect_call_done(std::string_view message) {
    const exit_status s = door.wait_exit();
    EXPECT_TRUE(s.exited && s.code == 0) << s;
    expect_reports(b, message);
    expect_caller_log(b, logoff_log({}, 6, true));
  }
};

TEST(TelnetCaller, DebiansTelnetClientMakesTheWholeCall) {
  ASSERT_EQ(::access("/usr/bin/telnet", X_OK), 0) << "no telnet client (scripts/setup.sh installs it)";
  telnet_board t;
  const std::string port = t.start();
  ASSERT_FALSE(port.empty());

  door_runner client;
  client.program("/usr/bin/telnet").args({"127.0.0.1", port});
  ASSERT_TRUE(client.start());
  const std::string message = "Left through a telnet client, 0FFh and all";
  ASSERT_TRUE(dialogue(program_as_caller(client, "the telnet client")).run(whole_call_typed(message)));
  t.expect_call_done(message);
  client.wait_exit();

  // What the client shows after its own greeting is what the door sent,
  // byte for byte: the client's answers to the door's options and its
  // line ends never turned into keys, and the 0FFh came through single.
  const std::string out = client.output();
  const std::string greeting = "Escape character is '^]'.\n";
  const std::size_t at = out.find(greeting);
  ASSERT_NE(at, std::string::npos) << printable(out);
  const palette p{true};
  EXPECT_EQ(printable(out.substr(at + greeting.size())), printable(whole_call(p, welcome_shown(p), message)));
}

// What the door sent, the telnet commands taken out (0FFh 0FFh is one data
// byte); the commands themselves are appended to `commands`.
std::string telnet_data(std::string_view wire, std::string& commands) {
  std::string data;
  for (std::size_t i = 0; i < wire.size(); ++i) {
    if (wire[i] != iac || i + 1 >= wire.size()) {
      data.push_back(wire[i]);
      continue;
    }
    const char c = wire[i + 1];
    if (c == iac) {
      data.push_back(iac);
      i += 1;
    } else if ((c == will || c == wont || c == do_ || c == dont) && i + 2 < wire.size()) {
      commands += wire.substr(i, 3);
      i += 2;
    } else if (c == sb) {
      const std::size_t end = wire.find(std::string{iac, se}, i);
      commands += wire.substr(i, end == std::string_view::npos ? end : end + 2 - i);
      i = end == std::string_view::npos ? wire.size() : end + 1;
    } else {
      commands += wire.substr(i, 2);
      i += 1;
    }
  }
  return data;
}

// A client that speaks the protocol by hand, with commands of every kind in
// the middle of its keys.
TEST(TelnetCaller, CommandsAreNeverKeysAndFFIsDoubledOnTheWire) {
  telnet_board t;
  const std::string port = t.start();
  ASSERT_FALSE(port.empty());

  unique_fd sock(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  ASSERT_TRUE(sock);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(std::stoi(port)));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(sock.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  stream_collector wire("the telnet client's socket");
  wire.start(sock.get());
  const party client{"the telnet client", &wire, [&](std::string_view bytes, call_site where) {
                       if (write_all(sock.get(), bytes, 5000ms)) return true;
                       ADD_FAILURE_AT(where.file, where.line) << "the door did not take \"" << printable(bytes) << "\"";
                       return false;
                     }};

  // The door offers to echo and to go without go-ahead, and binary both
  // ways; the client agrees to all of it.
  const std::string offer = command(will, '\x01') + command(will, '\x03') + command(do_, '\x03') +
                            command(will, '\x00') + command(do_, '\x00');
  const std::string message = "Wire message";
  ASSERT_TRUE(dialogue(client).run({
      {offer, types(command(do_, '\x01') + command(do_, '\x03') + command(will, '\x03') + command(do_, '\x00') +
                    command(will, '\x00'))},
      // CR LF is one Enter.
      {"continue: ", types(std::string{iac, nop} + std::string{iac, ayt} + "\r\n")},
      // The window size, a terminal type the door refuses, and CR NUL.
      {"uit ? ", types(std::string{iac, sb, '\x1F', '\0', 'P', '\0', '\x18', iac, se} + "E" + command(will, '\x18') +
                       std::string("\r\0", 2))},
      {")\r\n ", types("Wire" + command(do_, 'c') + " message\r")},
      {"(Enter=yes)? ", enter},
      {"(Enter=no)? ", answer("Y")},
  }));
  t.expect_call_done(message);
  ASSERT_TRUE(wire.wait_end(2000ms));

  const std::string raw = wire.text();
  EXPECT_NE(raw.find("[\xFF\xFF]"), std::string::npos) << "0FFh not doubled on the wire";
  std::string commands;
  const std::string data = telnet_data(raw, commands);
  // The door refused what it does not do, and answered nothing else.
  EXPECT_EQ(printable(commands), printable(offer + command(dont, '\x18') + command(wont, 'c')));
  const palette p{true};
  EXPECT_EQ(printable(data), printable(whole_call(p, welcome_shown(p), message)));
}

}  // namespace
