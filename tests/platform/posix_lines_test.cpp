#include "platform/posix_lines.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "platform/doubles/test_machine.h"
#include "platform/pc_hardware.h"

namespace {

using namespace platform;
namespace reg = uart_reg;

// Reads until `want` bytes have come or the other end has stopped sending
// for a while (five seconds by default: a generous bound, not a measurement).
std::string read_some(int fd, std::size_t want, int idle_ms = 5000) {
  std::string got;
  while (got.size() < want) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, idle_ms) <= 0) break;
    char buf[65536];
    ssize_t n = read(fd, buf, std::min(sizeof buf, want - got.size()));
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

bool at_end_of_file(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 5000) <= 0) return false;
  char c;
  return read(fd, &c, 1) == 0;
}

void write_all(int fd, std::string_view bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// Steps the lines until the UART holds a received byte (bytes written by
// the test take a moment to cross a pseudo-terminal); the LSR that showed
// it, or 0.
uint8_t wait_for_input(uart16550* u) {
  for (int i = 0; i < 500; ++i) {
    step_lines();
    uint8_t lsr = u->read(reg::lsr);
    if (lsr & 0x01) return lsr;
    usleep(2000);
  }
  return 0;
}

std::string received(uart16550* u, std::size_t want) {
  std::string got;
  while (got.size() < want && wait_for_input(u)) got.push_back(static_cast<char>(u->read(reg::data)));
  return got;
}

void send(uart16550* u, std::string_view bytes) {
  for (char c : bytes) u->write(reg::data, static_cast<uint8_t>(c));
}

class FdLines : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_pc_hardware();
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  }
  void TearDown() override {
    reset_pc_hardware();
    close(pair[0]);
    close(pair[1]);
  }
  // The door's end of the pair on COM1.
  fd_line* attach(fd_line::options opts = {}) {
    auto l = std::make_unique<fd_line>(pair[0], pair[0], opts);
    fd_line* raw = l.get();
    attach_line(1, std::move(l));
    return raw;
  }
  uart16550* uart() { return com_uart(1); }

  int pair[2] = {-1, -1};
  int& caller = pair[1];
  test_machine machine;
  fake_clock& clock = machine.clock;
  fake_environment& env = machine.env;
};

TEST(LineSettings, Forms) {
  struct {
    const char* text;
    bool ok;
    line_setting::kind form;
    const char* host_or_path;
    const char* port;
    bool telnet;
    uint32_t baud;
  } cases[] = {
      {"fd:3", true, line_setting::kind::fd, "", "", false, 0},
      {"stdio,baud=2400", true, line_setting::kind::stdio, "", "", false, 2400},
      {"/dev/ttyS0", true, line_setting::kind::device, "/dev/ttyS0", "", false, 0},
      {"tcp:bbs.example:23,telnet", true, line_setting::kind::tcp, "bbs.example", "23", true, 0},
      {"tcp:[::1]:2323", true, line_setting::kind::tcp, "::1", "2323", false, 0},
      {"listen:2323,telnet,baud=9600", true, line_setting::kind::listen, "", "2323", true, 9600},
      {"listen:127.0.0.1:0", true, line_setting::kind::listen, "127.0.0.1", "0", false, 0},
      {"fd:", false, {}, "", "", false, 0},
      {"fd:3x", false, {}, "", "", false, 0},
      {"tcp:23", false, {}, "", "", false, 0},
      {"tcp:host:telnet", false, {}, "", "", false, 0},
      {"listen:", false, {}, "", "", false, 0},
      {"COM1", false, {}, "", "", false, 0},
      {"fd:3,fast", false, {}, "", "", false, 0},
      {"fd:3,baud=0", false, {}, "", "", false, 0},
      // TCP ports beyond 16 bits, which the system would take modulo 65536.
      {"listen:65535", true, line_setting::kind::listen, "", "65535", false, 0},
      {"tcp:host:1", true, line_setting::kind::tcp, "host", "1", false, 0},
      {"listen:65536", false, {}, "", "", false, 0},
      {"listen:99999", false, {}, "", "", false, 0},
      {"tcp:host:0", false, {}, "", "", false, 0},
      {"tcp:host:123456789012", false, {}, "", "", false, 0},
  };
  for (const auto& c : cases) {
    line_setting s;
    std::string error;
    ASSERT_EQ(parse_line_setting(c.text, s, error), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_FALSE(error.empty()) << c.text;
      continue;
    }
    EXPECT_EQ(s.form, c.form) << c.text;
    EXPECT_EQ(s.form == line_setting::kind::device ? s.path : s.host, c.host_or_path) << c.text;
    EXPECT_EQ(s.port, c.port) << c.text;
    EXPECT_EQ(s.telnet, c.telnet) << c.text;
    EXPECT_EQ(s.baud, c.baud) << c.text;
  }
  line_setting s;
  std::string error;
  ASSERT_TRUE(parse_line_setting("fd:3,16450", s, error));
  EXPECT_EQ(s.chip, uart_chip::ns16450);
  ASSERT_TRUE(parse_line_setting("fd:3,telnet,utf8", s, error));
  EXPECT_TRUE(s.telnet && s.utf8);
  ASSERT_TRUE(parse_line_setting("listen:2323", s, error));
  EXPECT_FALSE(s.utf8);
  EXPECT_FALSE(parse_line_setting("fd:3,UTF-8", s, error));
  EXPECT_FALSE(parse_line_setting("listen:99999", s, error));
  EXPECT_EQ(error, "port 99999 is out of range (0 to 65535)");
  EXPECT_FALSE(parse_line_setting("tcp:host:0", s, error));
  EXPECT_EQ(error, "port 0 is out of range (1 to 65535)");

  fake_environment env;
  EXPECT_FALSE(serial_line_on_stdio(env));
  env.variables["TARVIK_COM2"] = "stdio,telnet";
  EXPECT_TRUE(serial_line_on_stdio(env));
}

TEST_F(FdLines, BytesCrossASocketAndOutputGoesInBlocks) {
  fd_line* line = attach();
  std::string text;
  for (int i = 0; i < 40000; ++i) text.push_back(static_cast<char>('a' + i % 26));
  std::thread reader([&] { EXPECT_EQ(read_some(caller, text.size()), text); });
  for (char c : text) {
    while (uart()->tx_held()) {
      step_lines();
      usleep(100);
    }
    uart()->write(reg::data, static_cast<uint8_t>(c));
  }
  while (uart()->tx_held() || line->out_len) step_lines();
  reader.join();
  EXPECT_LE(line->write_calls, 12u);  // 40000 bytes in blocks, not a call per byte

  write_all(caller, "hi\x93");
  EXPECT_EQ(received(uart(), 3), "hi\x93");
  // Shared with the host and with programs the door runs: still blocking.
  EXPECT_EQ(fcntl(pair[0], F_GETFL) & O_NONBLOCK, 0);
}

TEST_F(FdLines, TheCallerHangingUpIsALostCarrier) {
  fd_line* line = attach();
  EXPECT_EQ(uart()->read(reg::msr) & 0xB0, 0xB0);
  close(caller);
  caller = -1;
  for (int i = 0; i < 100 && !line->hung_up(); ++i) step_lines();
  EXPECT_TRUE(line->hung_up());
  EXPECT_EQ(uart()->read(reg::msr), 0x1A);  // CTS stays; DSR and DCD dropped
  send(uart(), "into the void");           // goes nowhere, and never blocks
  step_lines();
  EXPECT_EQ(uart()->tx_held(), 0);
}

TEST_F(FdLines, ACallerGoneBeforeTheLineOpensHasNoCarrierFromTheStart) {
  write_all(caller, "typed, then gone");
  close(caller);
  caller = -1;
  fd_line* line = attach();
  EXPECT_TRUE(line->hung_up());
  EXPECT_EQ(uart()->read(reg::msr) & 0x80, 0);  // before the line has ever been stepped
}

TEST_F(FdLines, LoweringDtrHangsUpASocketAfterWhatWasSent) {
  fd_line* line = attach();
  send(uart(), "bye");
  uart()->write(reg::mcr, 0x00);
  EXPECT_TRUE(line->hung_up());
  EXPECT_EQ(read_some(caller, 3), "bye");
  EXPECT_TRUE(at_end_of_file(caller));
  EXPECT_EQ(uart()->read(reg::msr) & 0x80, 0);
  uart()->write(reg::mcr, 0x03);  // raising it again does not call back
  EXPECT_EQ(uart()->read(reg::msr) & 0x80, 0);
}

TEST_F(FdLines, TelnetNegotiatesAndKeepsItsCommandsOffTheData) {
  fd_line::options opts;
  opts.telnet = true;
  attach(opts);
  step_lines();
  EXPECT_EQ(read_some(caller, 15),
            std::string("\xFF\xFB\x01\xFF\xFB\x03\xFF\xFD\x03\xFF\xFB\x00\xFF\xFD\x00", 15));

  // Before binary is agreed a bare CR goes out as CR NUL; 0FFh is doubled.
  send(uart(), "\r\xFF" "A\r\n");
  step_lines();
  EXPECT_EQ(read_some(caller, 7), std::string("\r\0\xFF\xFF" "A\r\n", 7));

  write_all(caller, std::string("\xFF\xFD\x01"           // DO ECHO: what we offered
                                "\xFF\xFD\x18"           // DO TERMINAL-TYPE: refused
                                "\xFF\xFA\x18\x01\xFF\xF0"  // a subnegotiation
                                "a\xFF\xFF"              // 0FFh as data
                                "\r\0b\r\nc"             // CR NUL and CR LF are CR
                                "\xFF\xF1"               // NOP
                                "\xFF\xFD\x00\xFF\xFB\x00",  // binary both ways
                                29));
  EXPECT_EQ(received(uart(), 6), "a\xFF\rb\rc");
  EXPECT_EQ(read_some(caller, 3), "\xFF\xFC\x18");  // only the refusal is answered

  send(uart(), "\rB");
  step_lines();
  EXPECT_EQ(read_some(caller, 2), "\rB");  // binary now: no NUL

  write_all(caller, "\xFF\xF3");  // BREAK: a break condition, not a key
  EXPECT_EQ(wait_for_input(uart()) & 0x10, 0x10);
}

// Nothing is waiting to be read on the door's end of the pair.
bool door_end_drained(int fd) {
  char c;
  return recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) < 0 && errno == EAGAIN;
}

// A caller who asks the same thing again and again, and never reads what
// he is told: an option once refused is not answered again, and what the
// line keeps of its replies for him has a cap.
TEST_F(FdLines, TelnetRepliesToACallerWhoKeepsAskingAreBounded) {
  fd_line::options opts;
  opts.telnet = true;
  fd_line* line = attach(opts);
  int small = 4096;
  ASSERT_EQ(setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
  step_lines();
  ASSERT_EQ(read_some(caller, 15).size(), 15u);  // the offer

  auto flood = [&](const std::string& command, int times) {
    std::string bytes;
    for (int i = 0; i < times; ++i) bytes += command;
    std::size_t sent = 0;
    for (int round = 0; sent < bytes.size() && round < 100000; ++round) {
      ssize_t n = send(caller, bytes.data() + sent, bytes.size() - sent, MSG_DONTWAIT);
      if (n > 0) sent += static_cast<std::size_t>(n);
      step_lines();
    }
    while (!door_end_drained(pair[0])) step_lines();
    ASSERT_EQ(sent, bytes.size());
  };
  // WILL TERMINAL-TYPE, a thousand times: one refusal.
  flood("\xFF\xFB\x18", 1000);
  std::string refused = read_some(caller, 1 << 20, 200);
  EXPECT_EQ(refused.size(), 3u);
  EXPECT_EQ(refused.substr(0, 3), "\xFF\xFE\x18");

  // Binary turned off and on again and again, each answered while the
  // caller does not read: no more than a socket's and the cap's worth.
  flood(std::string("\xFF\xFC\x00\xFF\xFB\x00", 6), 50000);
  std::string answered = read_some(caller, 1 << 20, 200);
  EXPECT_LT(answered.size(), 64u * 1024);
  EXPECT_EQ(answered.size() % 3, 0u);
  EXPECT_FALSE(line->hung_up());
}

TEST_F(FdLines, Utf8SendsThePcSetAsUtf8AndFoldsWhatTheCallerTypes) {
  fd_line::options opts;
  opts.utf8 = true;
  attach(opts);
  send(uart(), "\xC4\x1b[1m\xC9\r\n\x82\xFF\a");
  step_lines();
  const std::string sent = "─\x1b[1m╔\r\né\u00a0\a";
  EXPECT_EQ(read_some(caller, sent.size()), sent);

  // é split between two reads of the line.
  write_all(caller, "\xC3");
  for (int i = 0; i < 100 && !door_end_drained(pair[0]); ++i) {
    step_lines();
    usleep(1000);
  }
  ASSERT_TRUE(door_end_drained(pair[0]));
  EXPECT_EQ(uart()->read(reg::lsr) & 0x01, 0);  // half a character is no character
  write_all(caller, "\xA9€\xE2\x94" "A\r");
  EXPECT_EQ(received(uart(), 4), "\x82?A\r");
}

TEST_F(FdLines, Utf8OutputGoesInBlocksAndNoCharacterIsCutByAFullLine) {
  fd_line::options opts;
  opts.utf8 = true;
  fd_line* line = attach(opts);
  // More than the socket holds, so the line fills and writes are cut short.
  std::string text;
  for (int i = 0; i < 150000; ++i) text.push_back("\xC4\xDB" "a\xE3\r"[i % 5]);
  std::string expected;
  for (int i = 0; i < 30000; ++i) expected += "─█aπ\r";
  std::thread reader([&] {
    usleep(200000);  // the caller is slow to start reading
    EXPECT_TRUE(read_some(caller, expected.size()) == expected) << "the caller got something else";
  });
  for (char c : text) {
    while (uart()->tx_held()) {
      step_lines();
      usleep(100);
    }
    uart()->write(reg::data, static_cast<uint8_t>(c));
  }
  while (uart()->tx_held() || line->out_len) step_lines();
  line->finish(5000);  // what the line still holds goes out
  reader.join();
  EXPECT_LE(line->write_calls, 200u);  // 390 KB in blocks, not a call per character
}

TEST_F(FdLines, Utf8InsideTelnetEncodedBeforeFFIsDoubledDecodedAfterCommands) {
  fd_line::options opts;
  opts.telnet = true;
  opts.utf8 = true;
  attach(opts);
  step_lines();
  EXPECT_EQ(read_some(caller, 15).size(), 15u);  // the offer
  // 0FFh is the no-break space: never an IAC. A bare CR still gets its NUL.
  send(uart(), "\xFF\r\xC4");
  step_lines();
  EXPECT_EQ(read_some(caller, 7), std::string("\xC2\xA0\r\0\xE2\x94\x80", 7));

  // A command in the middle of é; a doubled 0FFh is data, and no UTF-8.
  write_all(caller, "\xC3\xFF\xF1\xA9\xFF\xFFx\r\n");
  EXPECT_EQ(received(uart(), 3), "\x82x\r");
}

uint64_t manual_us = 0;
uint64_t manual_clock() { return manual_us; }

TEST_F(FdLines, BaudPacingReleasesBytesAtTheLineSpeed) {
  fd_line::options opts;
  opts.baud = 2400;
  fd_line* line = attach(opts);
  line->clock_us = manual_clock;
  manual_us = 1'000'000;
  std::size_t queued = 0;
  auto top_up = [&] {
    while (uart()->tx_held() == 0) {
      uart()->write(reg::data, 'x');
      ++queued;
    }
  };
  std::string got;
  top_up();
  for (int step = 0; step < 1000; ++step) {  // ten seconds of the line, a slice at a time
    manual_us += 10'000;
    step_lines();
    top_up();
    char buf[256];
    ssize_t n = recv(caller, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) got.append(buf, static_cast<std::size_t>(n));
  }
  got += read_some(caller, 2400 - got.size(), 200);
  // 240 bytes a second (ten bits each); the last granule may still be held.
  EXPECT_GE(got.size(), 2380u);
  EXPECT_LE(got.size(), 2400u);
  EXPECT_LE(queued - got.size(), 40u);  // what the line holds is only about 50 ms worth
}

TEST(PtyLine, ADeviceOpenedRawThenPutBackAndTheMasterClosingIsALostCarrier) {
  reset_pc_hardware();
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::string device = ptsname(master);
  int watcher = open(device.c_str(), O_RDWR | O_NOCTTY);  // to look at the modes
  ASSERT_GE(watcher, 0);
  termios before{};
  tcgetattr(watcher, &before);

  line_setting s;
  std::string error;
  ASSERT_TRUE(parse_line_setting(device, s, error));
  std::unique_ptr<line_backend> opened = open_line(s, 1, error);
  ASSERT_NE(opened, nullptr) << error;
  auto* line = static_cast<fd_line*>(opened.get());
  attach_line(1, std::move(opened));
  uart16550* u = com_uart(1);

  write_all(master, "a\r\x13\x03");  // CR, Ctrl-S and Ctrl-C arrive as they are
  EXPECT_EQ(received(u, 4), "a\r\x13\x03");
  send(u, "ok\n");
  step_lines();
  EXPECT_EQ(read_some(master, 3, 500), "ok\n");  // no echo of the typing, no CR added

  reset_pc_hardware();  // the door ends: the terminal goes back as it was
  termios after{};
  tcgetattr(watcher, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);

  ASSERT_TRUE(parse_line_setting(device, s, error));
  opened = open_line(s, 1, error);
  line = static_cast<fd_line*>(opened.get());
  attach_line(1, std::move(opened));
  close(master);
  for (int i = 0; i < 500 && !line->hung_up(); ++i) {
    step_lines();
    usleep(1000);
  }
  EXPECT_TRUE(line->hung_up());
  EXPECT_EQ(com_uart(1)->read(reg::msr) & 0x80, 0);
  reset_pc_hardware();
  close(watcher);
}

TEST(PipeLine, InputAndOutputOnTwoDescriptorsAsOnStdio) {
  reset_pc_hardware();
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  auto l = std::make_unique<fd_line>(in[0], out[1], fd_line::options{});
  fd_line* line = l.get();
  attach_line(1, std::move(l));
  uart16550* u = com_uart(1);
  write_all(in[1], "k");
  EXPECT_EQ(received(u, 1), "k");
  send(u, "out");
  step_lines();
  EXPECT_EQ(read_some(out[0], 3, 500), "out");
  EXPECT_EQ(fcntl(in[0], F_GETFL) & O_NONBLOCK, 0);  // non-blocking only during each call
  EXPECT_EQ(fcntl(out[1], F_GETFL) & O_NONBLOCK, 0);

  close(out[0]);  // nobody reads the output any more: a lost carrier, not a signal
  send(u, "lost");
  step_lines();
  EXPECT_TRUE(line->hung_up());
  reset_pc_hardware();

  l = std::make_unique<fd_line>(in[0], out[1], fd_line::options{});
  line = l.get();
  attach_line(1, std::move(l));
  close(in[1]);  // end of input
  step_lines();
  EXPECT_TRUE(line->hung_up());
  reset_pc_hardware();
  close(in[0]);
  close(out[1]);
}

int listening_socket(uint16_t& port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(fd, 1);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return fd;
}

TEST(NetworkLine, TcpConnectsToTheCaller) {
  uint16_t port = 0;
  int listener = listening_socket(port);
  line_setting s;
  std::string error;
  ASSERT_TRUE(parse_line_setting("tcp:127.0.0.1:" + std::to_string(port), s, error));
  std::unique_ptr<line_backend> line = open_line(s, 1, error);
  ASSERT_NE(line, nullptr) << error;
  int peer = accept(listener, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  line->out()[0] = 'T';
  line->out_len = 1;
  line->flush();
  EXPECT_EQ(read_some(peer, 1), "T");
  EXPECT_EQ(line->modem_inputs & modem_dcd, modem_dcd);
  close(peer);
  close(listener);

  ASSERT_TRUE(parse_line_setting("tcp:127.0.0.1:" + std::to_string(port), s, error));
  EXPECT_EQ(open_line(s, 1, error), nullptr);  // nobody listens now
  EXPECT_NE(error.find("cannot connect"), std::string::npos) << error;
}

TEST(NetworkLine, ListenAcceptsOneCaller) {
  uint16_t port = 0;
  close(listening_socket(port));  // a port that was free a moment ago
  line_setting s;
  std::string error;
  ASSERT_TRUE(parse_line_setting("listen:127.0.0.1:" + std::to_string(port), s, error));
  std::unique_ptr<line_backend> line;
  testing::internal::CaptureStderr();
  std::thread door([&] { line = open_line(s, 3, error); });
  int caller = -1;
  for (int i = 0; i < 500 && caller < 0; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      caller = fd;
    } else {
      close(fd);
      usleep(10000);
    }
  }
  door.join();
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_GE(caller, 0);
  ASSERT_NE(line, nullptr) << error;
  EXPECT_NE(err.find("TARVIK_COM3: waiting for a caller on 127.0.0.1:" + std::to_string(port)),
            std::string::npos)
      << err;
  write_all(caller, "L");
  for (int i = 0; i < 500 && !line->input_waiting(); ++i) {
    line->take_in();
    usleep(1000);
  }
  EXPECT_EQ(line->pop_input(), 'L');
  close(caller);
}

}  // namespace
