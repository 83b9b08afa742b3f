#include "platform/com_layout.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/doubles/test_machine.h"
#include "platform/pc_hardware.h"

namespace {

using namespace platform;
using kind = com_line_error::kind;

class ComLayout : public ::testing::Test {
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
  std::string good_line() const { return "fd:" + std::to_string(pair[0]); }

  int pair[2] = {-1, -1};
  test_machine machine;
  fake_clock& clock = machine.clock;
  fake_environment& env = machine.env;
};

TEST_F(ComLayout, UartsSitWhereTheDriverLooksForThem) {
  struct {
    const char* combase;
    const char* comirq;
    bool in_use;  // TARVIK_COM<n> gives the port a line
    int com;
    uint16_t base;  // 0: no UART
    uint8_t irq;
  } cases[] = {
      {"", "", false, 1, 0x3F8, 4}, {"", "", false, 2, 0x2F8, 3}, {"", "", false, 3, 0x3E8, 4},
      {"", "", false, 4, 0x2E8, 3}, {"", "", false, 5, 0, 0},     {"", "", false, 7, 0x2E8, 3},
      {"", "", true, 7, 0x2E8, 5},        // the port in use decides the shared UART's IRQ
      {"1016", "", true, 2, 0x3F8, 3},    // decimal 1016 is 3F8h
      {"3F8", "IRQ5", false, 1, 38, 5},   // only the digits count
      {"", "", false, 9, 0, 0},
  };
  for (const auto& c : cases) {
    env.variables.clear();
    env.variables["COMBASE"] = c.combase;
    env.variables["COMIRQ"] = c.comirq;
    if (c.in_use) env.variables["TARVIK_COM" + std::to_string(c.com)] = good_line();
    reset_pc_hardware();
    uart16550* u = com_uart(c.com);
    if (c.base == 0) {
      EXPECT_EQ(u, nullptr) << "COM" << c.com;
      continue;
    }
    ASSERT_NE(u, nullptr) << "COM" << c.com;
    EXPECT_EQ(u->base(), c.base) << "COM" << c.com;
    EXPECT_EQ(u->irq(), c.irq) << "COM" << c.com;
    EXPECT_EQ(u->line() != nullptr, c.in_use) << "COM" << c.com;
  }
  EXPECT_EQ(serial_bios_status(4).line_status, 0x80);  // COM5 has no port: time-out
  EXPECT_EQ(port_in(0x1234), 0xFF);                    // nothing on the bus
}

TEST_F(ComLayout, ALineThatCannotBeOpenedIsReported) {
  env.variables["TARVIK_COM2"] = "fd:999";
  env.variables["TARVIK_COM3"] = "telephone";
  testing::internal::CaptureStderr();
  uart16550* u = com_uart(2);
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->line(), nullptr);
  EXPECT_EQ(serial_bios_status(1).modem_status & 0x80, 0);  // no line, no carrier
  EXPECT_NE(err.find("TARVIK_COM2: descriptor 999 is not open"), std::string::npos) << err;
  EXPECT_NE(err.find("TARVIK_COM3: not a line"), std::string::npos) << err;
}

// Every TARVIK_COM<n> that gives its port no line comes back from the
// lay-out, with the text standard error showed, in the order found.
TEST_F(ComLayout, TheLayOutReturnsEachLineItCouldNotParseOrOpen) {
  struct {
    const char* what;
    std::vector<std::pair<int, std::string>> lines;  // COM n, TARVIK_COM<n>; "good" for a socket
    std::vector<std::pair<kind, int>> expected;
    std::vector<std::string> texts;  // the start of each error's text
  } cases[] = {
      {"a good line", {{1, "good"}}, {}, {}},
      {"not a line", {{1, "telephone"}}, {{kind::bad_setting, 1}}, {"TARVIK_COM1: not a line: \"telephone\""}},
      {"fd: without a number", {{2, "fd:x"}}, {{kind::bad_setting, 2}}, {"TARVIK_COM2: fd: needs a descriptor number"}},
      {"tcp: without a port", {{1, "tcp:host"}}, {{kind::bad_setting, 1}}, {"TARVIK_COM1: tcp: needs HOST:PORT"}},
      {"listen: without a port", {{1, "listen:"}}, {{kind::bad_setting, 1}}, {"TARVIK_COM1: listen: needs [HOST:]PORT"}},
      {"an unknown option", {{1, "stdio,colour"}}, {{kind::bad_setting, 1}}, {"TARVIK_COM1: unknown option \"colour\""}},
      {"baud=0", {{1, "stdio,baud=0"}}, {{kind::bad_setting, 1}}, {"TARVIK_COM1: unknown option \"baud=0\""}},
      {"a descriptor not open", {{1, "fd:999"}}, {{kind::cannot_open, 1}}, {"TARVIK_COM1: descriptor 999 is not open"}},
      {"a device that is not there", {{1, "/nonexistent/ttyS0"}}, {{kind::cannot_open, 1}},
       {"TARVIK_COM1: cannot open /nonexistent/ttyS0: "}},
      {"COM5 without COMBASE", {{5, "good"}}, {{kind::no_address, 5}},
       {"TARVIK_COM5: COM5 has no base address (set COMBASE)"}},
      {"COM7 on the UART COM4 holds", {{4, "good"}, {7, "good"}}, {{kind::uart_has_line, 7}},
       {"TARVIK_COM7: the UART at 2E8h already has a line"}},
      {"parse errors first, then the rest by port",
       {{1, "fd:999"}, {2, "good"}, {3, "bogus"}, {6, "good"}},
       {{kind::bad_setting, 3}, {kind::cannot_open, 1}, {kind::no_address, 6}},
       {"TARVIK_COM3: not a line", "TARVIK_COM1: descriptor 999", "TARVIK_COM6: COM6 has no base"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    env.variables.clear();
    for (const auto& [n, text] : c.lines)
      env.variables["TARVIK_COM" + std::to_string(n)] = text == "good" ? good_line() : text;
    reset_pc_hardware();
    testing::internal::CaptureStderr();
    const std::vector<com_line_error>& errors = prepare_pc_hardware();
    std::string err = testing::internal::GetCapturedStderr();

    ASSERT_EQ(errors.size(), c.expected.size());
    std::string shown;
    for (std::size_t i = 0; i < errors.size(); ++i) {
      EXPECT_EQ(errors[i].what, c.expected[i].first) << i;
      EXPECT_EQ(errors[i].com_number, c.expected[i].second) << i;
      EXPECT_EQ(errors[i].text().rfind(c.texts[i], 0), 0u) << errors[i].text();
      shown += errors[i].text() + "\n";
    }
    EXPECT_EQ(err, shown);  // what start-up gets is what standard error showed
    // Asking again lays nothing out again.
    testing::internal::CaptureStderr();
    EXPECT_EQ(prepare_pc_hardware().size(), c.expected.size());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
}

// A line the host's files imply (a drop file's descriptor) carries its port
// where TARVIK_COM<n> names none; a setting always stands instead, and a
// fault of the implied line names its source.
TEST_F(ComLayout, AnImpliedLineServesWhereNoSettingIsGiven) {
  struct {
    const char* what;
    const char* setting;  // TARVIK_COM1; "good" for the socket, "" for none
    std::string implied;  // COM1's implied line
    bool line_on_com1;
    std::vector<std::string> texts;  // the errors' texts, whole
  } cases[] = {
      {"implied, no setting", "", good_line() + ",telnet", true, {}},
      {"the setting stands instead", "fd:999", good_line(), false, {"TARVIK_COM1: descriptor 999 is not open"}},
      {"a good setting over a bad implied line", "good", "fd:999", true, {}},
      {"an implied line that cannot be opened", "", "fd:999", false, {"DOOR32.SYS: descriptor 999 is not open"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    env.variables.clear();
    if (*c.setting) env.variables["TARVIK_COM1"] = std::string(c.setting) == "good" ? good_line() : c.setting;
    reset_pc_hardware();
    std::vector<std::string> found;
    static std::vector<std::string>* reported;
    reported = &found;
    testing::internal::CaptureStderr();
    const std::vector<com_line_error>& errors = prepare_pc_hardware(
        {{1, c.implied, "DOOR32.SYS"}}, [](const com_line_error& e) { reported->push_back(e.text()); });
    // Reported to start-up, not to standard error.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    std::vector<std::string> texts;
    for (const com_line_error& e : errors) texts.push_back(e.text());
    EXPECT_EQ(texts, c.texts);
    EXPECT_EQ(found, c.texts);
    ASSERT_NE(com_uart(1), nullptr);
    EXPECT_EQ(com_uart(1)->line() != nullptr, c.line_on_com1);
    // Once laid out, the machine stays as it is.
    EXPECT_EQ(prepare_pc_hardware({{2, good_line(), "x"}}, nullptr).size(), c.texts.size());
    EXPECT_EQ(com_uart(2)->line(), nullptr);
  }
}

}  // namespace
