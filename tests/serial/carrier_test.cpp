/*
 * Checks how a call ends: check_carrier noticing a loss, drop_carrier hanging up, and
 * modem_off_hook with read_modem_reply talking to the modem. Time is read from the fixture's fake
 * clock, so a test asserts how long a call waited as well as what it printed. Output reaches the
 * tests through the hooks that fill seen and through console.written. The slice hooks stay
 * registered once added, so they act only through the globals carrier_returns_on and pty, which
 * must be null again when a test ends. OffHook and PtyModem run the same modem exchange with both
 * drivers, first on a scripted line and then on a pseudo-terminal.
 */
#include "serial/carrier.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/posix_lines.h"
#include "platform/services.h"
#include "scripted_modem.h"
#include "serial_fixture.h"
#include "support/strings.h"

namespace {

using namespace serial;
using platform::fake_line;
using serial_test::modem_script;
using serial_test::scripted_modem_line;
using serial_test::serial_fixture;
using support::run;

// The hooks are free functions, so what they observe is kept here. Tests clear it after opening
// the port when only the output of the calls under test should count.
struct hook_record {
  std::vector<std::string> logged;
  int newlines = 0;
  bool nested_newline = false;  // out_newline runs check_carrier again
} seen;

// The shown flag becomes a suffix of the text, so comparing one string checks both: "Carrier Lost
// ..." with shown set is stored as "Carrier Lost ... (shown)".
void record_log(std::string_view text, bool shown) {
  seen.logged.push_back(std::string(text) + (shown ? " (shown)" : ""));
}
void record_newline() {
  // Counted before the nested call, so a newline printed by the inner check_carrier would raise
  // the count too.
  ++seen.newlines;
  if (seen.nested_newline) check_carrier();
}

// A carrier that comes back at the next slice, as after a short drop.
fake_line* carrier_returns_on = nullptr;
void bring_carrier_back() {
  if (carrier_returns_on) carrier_returns_on->set_carrier(true);
}

class Carrier : public serial_fixture {
 protected:
  void SetUp() override {
    serial_fixture::SetUp();
    // SetUp runs for each test but the hook outlives them. The static flag keeps it from being
    // added again, also for the fixtures derived from this one.
    static bool hook_added = false;
    if (!hook_added) {
      platform::add_slice_hook(bring_carrier_back, nullptr);
      hook_added = true;
    }
    seen = {};
    carrier_returns_on = nullptr;
    install_hooks({.out_newline = record_newline, .log_event = record_log});
  }
  // These settings are global. An ending request left standing would make com_carrier report a
  // loss in the next test from the start.
  void TearDown() override {
    carrier_returns_on = nullptr;
    platform::forget_ending_request();
    support::freestr(support::board.dat.off_hook_command);
    serial_fixture::TearDown();
  }
  // The driver is chosen in com_open, so the setting has to be stored first. The default argument
  // overwrites whatever run held, while the other fields of run are left alone for the test to
  // set.
  void open(bool bios = false) {
    // A new machine under the same port and run.
    platform::reset_pc_hardware();
    com_select_port(1);
    run.use_bios_driver = bios;
    com_open();
  }
};

TEST_F(Carrier, CheckCarrierReportsALossOnceAndEndsTheCall) {
  // The last three columns are the expected results. They are independent of each other: a carrier
  // that is back within the second is not logged, yet the second was waited and the call still
  // ends.
  struct carrier_case {
    const char* what;
    bool local, lost, already_logging_off;
    support::logoff_state logoff_state;
    char mode;
    bool comes_back;
    bool logged, logoff, waited;
  };
  constexpr auto before = support::logoff_state::not_logged_off;
  constexpr auto after = support::logoff_state::logged_off;
  const carrier_case cases[] = {
      {"local caller", true, true, false, before, '-', false, false, false, false},
      {"carrier present", false, false, false, before, '-', false, false, false, false},
      {"lost in mode -", false, true, false, before, '-', false, true, true, true},
      {"lost in mode N", false, true, false, before, 'N', false, true, true, true},
      {"lost in mode K", false, true, false, before, 'K', false, false, true, true},
      {"lost after the logoff question", false, true, false, before, 'G', false, false, true, true},
      {"lost while logging off", false, true, true, before, '-', false, false, true, false},
      {"lost after the caller was logged off", false, true, false, after, '-', false, false, true, false},
      {"back within the second", false, true, false, before, '-', true, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    run = support::run_state{};
    run.use_bios_driver = false;
    open();
    fake_line* line = attach();
    run.local_caller = c.local;
    run.logoff_requested = c.already_logging_off;
    run.logoff_state = c.logoff_state;
    run.run_mode = support::run_mode_of_letter(c.mode);
    // Cleared after the port is open, so that only what check_carrier prints is compared.
    seen = {};
    if (c.lost) line->set_carrier(false);
    if (c.comes_back) carrier_returns_on = line;
    // Hides the logoff state of the same name, which only the table above uses.
    int64_t before = clock.ms_of_day();
    check_carrier();
    // Disarmed right after the call, because the hook runs at later slices too and the next case
    // starts with a new line.
    carrier_returns_on = nullptr;
    int64_t took = clock.ms_of_day() - before;
    EXPECT_EQ(seen.logged, c.logged ? std::vector<std::string>{"Carrier Lost ... (shown)"}
                                    : std::vector<std::string>{});
    EXPECT_EQ(seen.newlines, c.logged ? 1 : 0);
    EXPECT_EQ(run.logoff_requested, c.logoff);
    // Comparing two bools tests both directions: a case that must not wait fails if it takes 1000
    // ms or more.
    EXPECT_EQ(took >= 1000, c.waited) << took;
    com_close();
  }
}

// SIGHUP or SIGTERM asked the door to end: the carrier reads as lost with
// either driver, for a caller at the console too, and nothing waits (not
// the second of a short drop, not the hang-up's wait for a locked port, not
// a talk with the modem).
TEST_F(Carrier, AnEndingAskedForFromOutsideIsALostCarrierAtOnce) {
  // The call must end in each case; logged says whether the loss is also reported. That happens
  // for the remote callers in modes - and N, not in mode R and not at the console.
  struct ending_case {
    const char* what;
    bool bios, local;
    char mode;
    bool logged;
  } cases[] = {
      {"interrupt driver", false, false, '-', true},
      {"BIOS driver", true, false, 'N', true},
      {"mode R", false, false, 'R', false},
      {"a caller at the console", false, true, '-', false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    run = support::run_state{};
    open(c.bios);
    fake_line* line = attach();
    run.local_caller = c.local;
    run.run_mode = support::run_mode_of_letter(c.mode);
    // Unequal speeds would normally cost drop_carrier five seconds, and the off-hook command gives
    // modem_off_hook something to send. Only with both set up do the time limit and the missing
    // ATH1 below prove that they were skipped.
    support::board.pcb.set_text(support::sys::baud_text, "38400");
    support::board.pcb.set_text(support::sys::connect_text, "2400");
    support::savestr(support::board.dat.off_hook_command, "ATH1");
    seen = {};
    EXPECT_TRUE(com_carrier());
    // The line keeps its carrier, so the change in com_carrier comes from the request alone.
    platform::request_ending();
    EXPECT_FALSE(com_carrier());
    int64_t before = clock.ms_of_day();
    check_carrier();
    drop_carrier();
    modem_off_hook();
    EXPECT_LT(clock.ms_of_day() - before, 100);
    EXPECT_EQ(seen.logged, c.logged ? std::vector<std::string>{"Carrier Lost ... (shown)"}
                                    : std::vector<std::string>{});
    EXPECT_TRUE(run.logoff_requested);
    EXPECT_FALSE(line->dtr) << "the hang-up still drops DTR";
    EXPECT_EQ(line->received().find("ATH1"), std::string::npos) << "no off-hook command";
    platform::forget_ending_request();
    com_close();
  }
}

// The newline hook calls check_carrier while the outer call is still reporting. If the inner call
// reported too, it would print a newline and enter itself again.
TEST_F(Carrier, CheckCarrierCalledFromItsOwnNewlineReturnsAtOnce) {
  open();
  fake_line* line = attach();
  line->set_carrier(false);
  seen.nested_newline = true;
  int64_t before = clock.ms_of_day();
  check_carrier();
  EXPECT_EQ(seen.newlines, 1);
  EXPECT_EQ(seen.logged.size(), 1u);
  EXPECT_LT(clock.ms_of_day() - before, 1200);  // one wait of a second, not two
}

TEST_F(Carrier, ACarrierLossIsFinal) {
  open();
  fake_line* line = attach();
  line->set_carrier(false);
  check_carrier();
  // The line really has a carrier again at the second check, but the logoff already requested is
  // not withdrawn.
  line->set_carrier(true);
  check_carrier();
  EXPECT_TRUE(run.logoff_requested);
}

TEST_F(Carrier, DropCarrierWaitsLongerWhenThePortIsLockedAboveTheConnectSpeed) {
  struct {
    const char* what;
    bool local;
    const char* baud;
    const char* connect;
    // Only the part of the wait that depends on the speeds; a further 500 ms is expected in each
    // case. With 5000 here, the call must take from 5500 to 5599 ms.
    int64_t wait_ms;
  } cases[] = {
      {"local caller", true, "38400", "2400", 100},
      {"speeds differ", false, "38400", "2400", 5000},
      {"speeds equal", false, "2400", "2400", 100},
      {"all five characters count", false, "9600", "9600E", 5000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    open();
    fake_line* line = attach();
    run.local_caller = c.local;
    support::board.pcb.set_text(support::sys::baud_text, c.baud);
    support::board.pcb.set_text(support::sys::connect_text, c.connect);
    console.written.clear();
    // A stalled line takes nothing, so the text is still queued when the pause arrives. Without
    // this it could be gone before drop_carrier has anything to resume.
    line->stalled = true;
    com_send(std::string(200, 'q'));
    type(line, "\x13");  // paused: drop_carrier resumes it so the queue can go
    line->stalled = false;
    int64_t before = clock.ms_of_day();
    drop_carrier();
    int64_t took = clock.ms_of_day() - before;
    EXPECT_EQ(console.written, "Drop Carrier ....  ");
    EXPECT_GE(took, c.wait_ms + 500);
    EXPECT_LT(took, c.wait_ms + 500 + 100);
    EXPECT_FALSE(line->dtr);
    EXPECT_EQ(line->received(), std::string(200, 'q'));  // all of it went before DTR dropped
    com_close();
  }
}

// A line end completes the reply only when at least two characters are held, and a single one is
// kept: "0\nOK\r\n" gives "0OK". Silence gives "?" after about five seconds, but a wait that runs
// into midnight ends early, hence 2000 ms from 23:59:58.
TEST_F(Carrier, ReadModemReplyCollectsOneLine) {
  struct {
    const char* what;
    std::string typed;
    uint8_t start_hour, start_minute, start_second;
    const char* reply;
    int64_t min_ms, max_ms;
  } cases[] = {
      {"a reply", "\r\nOK\r\n", 12, 0, 0, "OK", 0, 100},
      {"a one-character line is not a reply", "0\nOK\r\n", 12, 0, 0, "0OK", 0, 100},
      {"control bytes are ignored", "\x07R\x1bING\n", 12, 0, 0, "RING", 0, 100},
      {"silence", "\r\n", 12, 0, 0, "?", 5000, 6100},
      {"midnight passes", "", 23, 59, 58, "?", 2000, 3100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clock.set(1992, 5, 26, c.start_hour, c.start_minute, c.start_second);
    open();
    fake_line* line = attach();
    console.written.clear();
    type(line, c.typed);
    int64_t before = clock.ms_of_day();
    support::counted_str<255> reply = read_modem_reply();
    // The clock restarts at midnight. From 86'398'000 to 0 the difference is -86'398'000, and
    // adding a day gives the 2000 ms that really passed.
    int64_t took = (clock.ms_of_day() - before + 86'400'000) % 86'400'000;
    EXPECT_EQ(reply.view(), c.reply);
    // The reply is also shown, followed by one blank, and a time-out is shown as "?". The console
    // texts in the off-hook tests are built from these pieces.
    EXPECT_EQ(console.written, std::string(c.reply) + " ");
    EXPECT_GE(took, c.min_ms);
    EXPECT_LE(took, c.max_ms);
    com_close();
  }
}

class OffHook : public Carrier, public ::testing::WithParamInterface<bool> {
 protected:
  // The command is stored before the port opens and the console is cleared last, so neither
  // opening nor attaching shows up in the expected text. The carrier is lowered because
  // modem_off_hook first drops DTR on a connected line.
  scripted_modem_line* modem_on_line(modem_script script) {
    support::savestr(support::board.dat.off_hook_command, "ATH1");
    open(GetParam());
    scripted_modem_line* line = attach<scripted_modem_line>(1, std::move(script));
    line->set_carrier(false);  // drop_carrier has run
    console.written.clear();
    return line;
  }
};

TEST_P(OffHook, AnEchoingModemIsDoneAfterOneAttempt) {
  modem_script script;
  script.replies["ATH1"] = "OK";
  scripted_modem_line* line = modem_on_line(script);
  modem_off_hook();
  EXPECT_EQ(line->the_modem.commands, (std::vector<std::string>{"", "ATH1"}));
  // The empty command brings no reply and times out as "?". ATH1 then comes back twice, first as
  // the modem's echo and then as its answer OK.
  EXPECT_EQ(console.written, "Going Off-Hook ... ? ATH1 OK \r\n");
  EXPECT_TRUE(line->dtr);
  EXPECT_EQ(line->dtr_drops, 0);
}

TEST_P(OffHook, ASilentModemIsGivenUpAfterTheFirstTimeOut) {
  modem_script script;
  script.echo = false;
  scripted_modem_line* line = modem_on_line(script);
  int64_t before = clock.ms_of_day();
  modem_off_hook();
  EXPECT_EQ(line->the_modem.commands, (std::vector<std::string>{"", "ATH1"}));
  EXPECT_EQ(console.written, "Going Off-Hook ... ? ? \r\n");
  // The silence case above allows 6100 ms for one time-out, so two fit in 12'200. A third would
  // take at least 5000 more and exceed the limit.
  EXPECT_LT(clock.ms_of_day() - before, 13'000);  // two reply time-outs
}

TEST_P(OffHook, AnErrorIsTriedSixTimes) {
  modem_script script;
  script.replies["ATH1"] = "ERROR";
  scripted_modem_line* line = modem_on_line(script);
  modem_off_hook();
  // Each attempt sends an empty command and then ATH1, so six attempts make twelve commands.
  // Unlike silence, an ERROR is worth another try.
  EXPECT_EQ(line->the_modem.commands.size(), 12u);
}

TEST_P(OffHook, AConnectedLineIsDroppedFirstAndAWaitingLineIsReadOnce) {
  modem_script script;
  script.replies["ATH1"] = "OK";
  scripted_modem_line* line = modem_on_line(script);
  // Undoes the lowering in modem_on_line, so that there is a connection to drop.
  line->set_carrier(true);
  type(line, "NO CARRIER\r\n");
  modem_off_hook();
  EXPECT_EQ(line->dtr_drops, 1);
  EXPECT_TRUE(line->dtr);
  EXPECT_EQ(console.written, "Going Off-Hook ... NO CARRIER ? ATH1 OK \r\n");
}

TEST_P(OffHook, NothingForALocalCallerOrWithoutAPort) {
  scripted_modem_line* line = modem_on_line(modem_script{});
  run.local_caller = true;
  modem_off_hook();
  // Put back so that the second call is stopped by the missing port and not by the local caller.
  run.local_caller = false;
  com_select_port(0);
  modem_off_hook();
  EXPECT_TRUE(line->the_modem.commands.empty());
  EXPECT_EQ(console.written, "");
}

INSTANTIATE_TEST_SUITE_P(Drivers, OffHook, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Bios" : "Interrupt"; });

// The same exchange with the modem on the master side of a pseudo-terminal
// and the door on its slave (TARVIK_COM1=fd:N). The modem answers at each
// slice; it waits (in real time, bounded) for what the door wrote to come
// through, and for its answer to reach the door's side, so the door's fake
// clock cannot run past a reply still in the kernel.
struct pty_modem {
  // Points to an object on the test's stack. While it is null the pump does nothing, so nothing is
  // answered during SetUp.
  serial_test::modem* the_modem = nullptr;
  int master = -1;
  int slave = -1;
  platform::fd_line* line = nullptr;
  uint64_t writes_seen = 0;
} pty;

void pump_pty_modem() {
  // Without a new write there is nothing to answer. Returning here keeps idle slices from spending
  // up to a second of real time in poll.
  if (!pty.the_modem || !pty.line || pty.line->write_calls == pty.writes_seen) return;
  pty.writes_seen = pty.line->write_calls;
  pollfd from_door{pty.master, POLLIN, 0};
  while (poll(&from_door, 1, 1000) > 0) {
    // poll only looks at the slave and takes nothing from it, so the answer is still there for the
    // door to read.
    pollfd to_door{pty.slave, POLLIN, 0};
    if (serial_test::pump_modem(*pty.the_modem, pty.master) > 0) poll(&to_door, 1, 1000);
    from_door.revents = 0;
    // The first wait may last a second, but further bytes are looked for without waiting, so the
    // loop ends once the master has been emptied.
    if (poll(&from_door, 1, 0) <= 0) break;
  }
}

class PtyModem : public Carrier, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    Carrier::SetUp();
    static bool hook_added = false;
    if (!hook_added) {
      platform::add_slice_hook(nullptr, pump_pty_modem);
      hook_added = true;
    }
    pty.master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(pty.master, 0);
    ASSERT_EQ(grantpt(pty.master), 0);
    ASSERT_EQ(unlockpt(pty.master), 0);
    // The :: is needed because the fixture's own open hides the system call. The slave can be
    // opened only after grantpt and unlockpt.
    pty.slave = ::open(ptsname(pty.master), O_RDWR | O_NOCTTY);
    ASSERT_GE(pty.slave, 0);
    // Non-blocking, so that reading past the last byte returns instead of hanging the test.
    fcntl(pty.master, F_SETFL, fcntl(pty.master, F_GETFL) | O_NONBLOCK);
    env.variables["TARVIK_COM1"] = "fd:" + std::to_string(pty.slave);
    support::savestr(support::board.dat.off_hook_command, "ATH1");
    open(GetParam());
    // The cast gives null if the port did not get a descriptor line, and the assertion then stops
    // the test before the pump is relied on.
    pty.line = dynamic_cast<platform::fd_line*>(platform::com_uart(1)->line());
    ASSERT_NE(pty.line, nullptr);
    // Writes made while opening count as seen, so the pump does not wait for them.
    pty.writes_seen = pty.line->write_calls;
    console.written.clear();
  }
  void TearDown() override {
    // The hardware lets go of the line before its descriptor is closed. TearDown also runs when an
    // assertion stopped SetUp, hence the checks for -1. Clearing pty idles the hook for later
    // tests.
    platform::reset_pc_hardware();
    if (pty.master >= 0) close(pty.master);
    if (pty.slave >= 0) close(pty.slave);
    pty = {};
    Carrier::TearDown();
  }
};

TEST_P(PtyModem, AnEchoingModemIsDoneAfterOneAttempt) {
  modem_script script;
  script.replies["ATH1"] = "OK";
  serial_test::modem m(script);
  pty.the_modem = &m;
  modem_off_hook();
  EXPECT_EQ(m.commands, (std::vector<std::string>{"", "ATH1"}));
  EXPECT_EQ(console.written, "Going Off-Hook ... ? ATH1 OK \r\n");
}

TEST_P(PtyModem, ASilentModemIsGivenUpAfterTheFirstTimeOut) {
  modem_script script;
  script.echo = false;
  serial_test::modem m(script);
  pty.the_modem = &m;
  modem_off_hook();
  EXPECT_EQ(m.commands, (std::vector<std::string>{"", "ATH1"}));
  EXPECT_EQ(console.written, "Going Off-Hook ... ? ? \r\n");
}

INSTANTIATE_TEST_SUITE_P(Drivers, PtyModem, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Bios" : "Interrupt"; });

}  // namespace
