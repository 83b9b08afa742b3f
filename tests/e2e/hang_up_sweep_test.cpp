// The caller hanging up at every moment of a call: the whole remote call
// with its message and confirmation, made again and again with each driver
// on a line as fast as the socket and on a paced one, the caller closing
// the line after each of its first bytes and at seeded random points up to
// the call's end. Wherever the line drops, the door ends within seconds as
// after any lost carrier, PCBOARD.SYS and the USERS file keep their lengths
// and agree with the caller log, and every report is either as the earlier
// call left it or wholly the new one.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

#include "tests/e2e/local_call.h"
#include "tests/e2e/real_call.h"
#include "tests/e2e/serial_call.h"

using namespace std::chrono_literals;
using namespace serial_e2e;

namespace {

// Twenty times faster: the carrier check's second, the five seconds a port
// locked above the connect speed waits at the hang-up and the closing dots
// take under half a second of real time, so thousands of calls fit; the
// calls still go through every one of those waits.
constexpr int clock_speed = 20;
constexpr auto ends_within = 10s;
// Nothing new on the line for this long, with every prompt so far
// answered, is a door that stalled.
constexpr auto stall_limit = 10s;
// Every point from the first byte up to here, then this many more drawn
// at random from the rest of the call, its last byte always among them.
constexpr std::size_t every_byte_up_to = 360;
constexpr std::size_t later_points = 150;

const std::string welcome_file = "@X0EA remote caller's welcome, $FIRST$.\r\nSecond line\r\n";
const std::string message = "Left just before the line dropped, or just after it";
const std::string earlier_message = "The message the earlier caller left";

std::string welcome_shown(const palette& p) {
  return shown_file(p, {p.esc("0;1;33") + "A remote caller's welcome, JOHN.", "Second line"});
}

// On the unpaced line the door is at its next prompt long before the
// caller has read up to the point. On the paced one the line drops while
// the bytes are still going out: with the BIOS driver the door is held in
// its sending, a few dozen milliseconds ahead of the caller; with the
// interrupt driver it has gone on (to the reports, to its next prompt)
// while what it queued drains.
struct line_case {
  const char* driver;  // the configuration's first line
  const char* line;    // TARVIK_COM1
  const char* name;    // for messages
};
const line_case lines[] = {
    {interrupt_driver, "fd:3", "interrupt driver, unpaced line"},
    {interrupt_driver, "fd:3,baud=38400", "interrupt driver, 38400-baud line"},
    {bios_driver, "fd:3", "BIOS driver, unpaced line"},
    {bios_driver, "fd:3,baud=38400", "BIOS driver, 38400-baud line"},
};
constexpr std::size_t line_count = sizeof lines / sizeof lines[0];

// The earlier call's reports, and the ones this call writes.
struct reports {
  std::string ansi, text, sysop;
};
reports reports_of(const std::string& name, const std::string& text, const std::string& sysop_before = "") {
  using e2e_local::style;
  return {e2e_local::ansi_report(style::pcboard, name, text), e2e_local::text_report(style::pcboard, name, text),
          sysop_before + e2e_local::sysop_entry(name, text)};
}
const reports before = reports_of("JANE ROE", earlier_message);
const reports after = reports_of("JOHN DOE", message, before.sysop);

// The caller's record as a logoff leaves it (last on an earlier day):
// today's date, the logon time, the minutes of this call; every other byte
// as it was.
testhost::user_record after_logoff(testhost::user_record user, uint16_t minutes) {
  user.last_date_on = "920526";
  user.last_time_on = "10:00";
  user.minutes_today = minutes;
  return user;
}

struct point {
  const line_case* on;
  std::size_t bytes;  // the caller hangs up once this many have arrived
};

struct outcome {
  std::string fault;  // empty when every property held
  bool confirmed = false;  // the caller typed the confirmation's Enter
  int new_reports = 0;     // of the three, how many hold this call's message
};

std::string shown_byte(const std::string& bytes, std::size_t at) {
  return at < bytes.size() ? "\"" + printable(bytes.substr(at, 1)) + "\"" : "nothing";
}

// What the caller receives of the whole call: logged off at 10:05, six
// minutes used; or seven, on a machine slow enough to carry the call into
// the next minute.
struct whole_calls {
  std::string six, seven;
};

class sweep_call {
 public:
  sweep_call(const point& at, const whole_calls& whole) : at_(at), whole_(whole) {}

  outcome run() {
    f_ = remote_board_files(at_.on->driver, 'Y');
    caller_ = &f_.users.record(2);
    caller_->other = real_call::host_pattern(testhost::user_record::record_size);
    int ends[2];
    if (!f_.write_to(b_) || !b_.write("QWELCOME", welcome_file) || !b_.write("LASTCALL.ANS", before.ansi) ||
        !b_.write("LASTCALL.TXT", before.text) || !b_.write("LASTSYS.TXT", before.sysop)) {
      fail("the board could not be laid out");
    } else if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
      fail("no socket pair");
    } else {
      line_.reset(ends[0]);
      door_.args(door_words()).clock(call_clock(clock_speed)).pass_fd(3, unique_fd(ends[1]));
      door_.env("TARVIK_COM1", at_.on->line);
      if (!door_.start()) fail("the door did not start");
    }
    if (out_.fault.empty() && call_until_hang_up()) {
      line_.reset();
      if (door_ends() && check_host_files()) check_reports();
    }
    return out_;
  }

  // Keeps the board of a failing run for a look at what the door left.
  void keep_board() { b_.keep(); }

 private:
  // The first fault found is the run's; false, for the caller to stop.
  bool fail(std::string what) {
    if (out_.fault.empty()) out_.fault = std::move(what);
    return false;
  }

  // The caller reads no byte past the point, answering each prompt as it
  // arrives; one that completes the point is left unanswered.
  bool call_until_hang_up() {
    const std::vector<step> steps = whole_call_typed(message);
    std::size_t next_step = 0, match = 0;
    auto last_byte = std::chrono::steady_clock::now();
    char buffer[512];
    while (got_.size() < at_.bytes) {
      pollfd p{line_.get(), POLLIN, 0};
      const int ready = ::poll(&p, 1, 100);
      if (ready == 0) {
        if (std::chrono::steady_clock::now() - last_byte < stall_limit) continue;
        return fail("nothing more arrived after byte " + std::to_string(got_.size()));
      }
      if (ready < 0 && errno == EINTR) continue;
      const ssize_t n = ::read(line_.get(), buffer, std::min(sizeof buffer, at_.bytes - got_.size()));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return fail("the door closed the line after byte " + std::to_string(got_.size()));
      last_byte = std::chrono::steady_clock::now();
      const std::size_t from = got_.size();
      got_.append(buffer, static_cast<std::size_t>(n));
      // Everything up to the point is the call's stream as far as it goes.
      for (std::size_t i = from; i < got_.size(); ++i) {
        if (i < whole_.six.size() && got_[i] == whole_.six[i] && (!seven_ || got_[i] == whole_.seven[i])) continue;
        if (i < whole_.seven.size() && got_[i] == whole_.seven[i]) {
          seven_ = true;
          continue;
        }
        return fail("byte " + std::to_string(i + 1) + " was " + shown_byte(got_, i) + ", the call's is " +
                    shown_byte(whole_.six, i));
      }
      if (got_.size() == at_.bytes) break;
      while (next_step < steps.size()) {
        const std::size_t found = got_.find(steps[next_step].sees, match);
        if (found == std::string::npos) break;
        match = found + steps[next_step].sees.size();
        if (!write_all(line_.get(), steps[next_step].then.bytes, 5000ms))
          return fail("the door did not take the caller's keys after byte " + std::to_string(got_.size()));
        if (steps[next_step].sees == "(Enter=yes)? ") out_.confirmed = true;
        ++next_step;
      }
    }
    return true;
  }

  bool door_ends() {
    const auto deadline = std::chrono::steady_clock::now() + ends_within;
    while (door_.running()) {
      if (std::chrono::steady_clock::now() >= deadline) {
        door_.send_signal(SIGKILL);
        door_.wait_exit();
        return fail("the door did not end within 10 s of the hang-up");
      }
      std::this_thread::sleep_for(5ms);
    }
    const exit_status s = door_.wait_exit();
    return (s.exited && s.code == 0) || fail("the door " + s.describe());
  }

  // PCBOARD.SYS as a logoff leaves it; the caller's record whole with the
  // logoff's date and the minutes the caller log gives; the sysop's as it
  // was; no replacement left behind.
  bool check_host_files() {
    const auto sys = read_pcboard_sys(b_);
    std::string blanked = f_.sys.bytes().substr(0, 9) + std::string(119, ' ');
    blanked[65] = '\0';
    if (!sys) return fail("PCBOARD.SYS is gone");
    if (sys->bytes().size() != 128 || !sys->tail.empty())
      return fail("PCBOARD.SYS is " + std::to_string(sys->bytes().size()) + " bytes long");
    if (sys->bytes() != blanked)
      return fail("PCBOARD.SYS: " + real_call::sys_differences(blanked, sys->bytes()));

    const auto log = b_.read_lines("CALLER");
    if (!log || !log->well_formed) return fail("the caller log is missing or torn");
    int minutes = -1;
    for (const auto& l : log->lines) {
      if (l.size() != 62) return fail("a caller-log line of " + std::to_string(l.size()) + " characters");
      if (l.rfind("      Minutes Used: ", 0) == 0) minutes = std::atoi(l.c_str() + 20);
    }
    if (minutes != 6 && minutes != 7) return fail("the caller log gives " + std::to_string(minutes) + " minutes");
    const bool minutes_shown = got_.find("Minutes Used: ") != std::string::npos;
    if (minutes_shown && minutes != (seven_ ? 7 : 6))
      return fail("the caller log gives " + std::to_string(minutes) + " minutes, the caller saw " +
                  (seven_ ? "7" : "6"));

    const auto users = read_users_file(b_);
    if (!users || users->records.size() != 2 || !users->partial.empty())
      return fail("USERS is not two whole records");
    const std::string want = after_logoff(*caller_, static_cast<uint16_t>(minutes)).bytes();
    if (users->record(2).bytes() != want)
      return fail("the caller's record: " + real_call::user_differences(want, users->record(2).bytes()));
    if (users->record(1).bytes() != f_.users.record(1).bytes()) return fail("the sysop's record changed");
    for (const auto& name : b_.list())
      if (!name.empty() && name[0] == '.') return fail("left behind: " + name);
    return true;
  }

  // Each report is the earlier call's or wholly this one's; none before
  // the caller confirmed; written in their order; each whose "OK" the
  // caller saw is there.
  bool check_reports() {
    const palette p{true};
    const char* const names[] = {"LASTCALL.ANS", "LASTCALL.TXT", "LASTSYS.TXT"};
    const std::string* const old[] = {&before.ansi, &before.text, &before.sysop};
    const std::string* const fresh[] = {&after.ansi, &after.text, &after.sysop};
    const char* const steps[] = {"Writing ANSI report......", "Writing ASCII report.....", "Writing SysOp's report..."};
    bool earlier_new = true;
    for (int i = 0; i < 3; ++i) {
      const std::string bytes = b_.read(names[i]).value_or("<missing>");
      const bool is_new = bytes == *fresh[i];
      if (!is_new && bytes != *old[i])
        return fail(std::string(names[i]) + " is torn (" + std::to_string(bytes.size()) + " bytes)");
      if (is_new && !out_.confirmed) return fail(std::string(names[i]) + " written before the confirmation");
      if (is_new && !earlier_new) return fail(std::string(names[i]) + " written without the one before it");
      const bool ok_seen = got_.find(steps[i] + p.white() + "OK") != std::string::npos;
      if (ok_seen && !is_new) return fail(std::string(names[i]) + " reported OK but not written");
      earlier_new = is_new;
      out_.new_reports += is_new;
    }
    return true;
  }

  const point at_;
  const whole_calls& whole_;
  bool seven_ = false;  // the bytes so far are those of the seven minutes' call
  board b_;
  board_files f_;
  user_record* caller_ = nullptr;
  unique_fd line_;
  door_runner door_{b_};
  std::string got_;
  outcome out_;
};

// The seed of the later points: HANG_UP_SWEEP_SEED to repeat a run's,
// else a new one each time.
unsigned sweep_seed() {
  if (const char* given = std::getenv("HANG_UP_SWEEP_SEED"); given && *given)
    return static_cast<unsigned>(std::strtoul(given, nullptr, 10));
  return std::random_device{}();
}

std::vector<std::size_t> hang_up_points(std::size_t call_length, unsigned seed) {
  std::vector<std::size_t> points;
  const std::size_t every = std::min(every_byte_up_to, call_length);
  for (std::size_t n = 1; n <= every; ++n) points.push_back(n);
  std::vector<std::size_t> rest;
  for (std::size_t n = every + 1; n < call_length; ++n) rest.push_back(n);
  std::mt19937 random(seed);
  std::shuffle(rest.begin(), rest.end(), random);
  if (rest.size() > later_points - 1) rest.resize(later_points - 1);
  std::sort(rest.begin(), rest.end());
  points.insert(points.end(), rest.begin(), rest.end());
  if (call_length > every) points.push_back(call_length);
  return points;
}

TEST(HangUpSweep, EveryMomentOfTheCallEndsCleanlyWithWholeFiles) {
  const palette p{true};
  const whole_calls whole{whole_call(p, welcome_shown(p), message),
                          whole_call(p, welcome_shown(p), message, "QUILLET TEST BOARD", 55, 7)};
  const unsigned seed = sweep_seed();
  const std::vector<std::size_t> at = hang_up_points(whole.six.size(), seed);
  ASSERT_GT(at.size(), every_byte_up_to);

  std::vector<point> points;
  for (const std::size_t bytes : at)
    for (const auto& l : lines) points.push_back({&l, bytes});
  std::vector<outcome> outcomes(points.size());
  std::atomic<std::size_t> next{0};
  std::atomic<int> boards_kept{0};
  // The doors spend their calls waiting, so more of them than processors
  // run at once.
  const unsigned workers = std::clamp(3 * std::thread::hardware_concurrency(), 4u, 40u);
  std::vector<std::thread> pool;
  for (unsigned w = 0; w < workers; ++w)
    pool.emplace_back([&] {
      for (std::size_t i; (i = next++) < points.size();) {
        sweep_call call(points[i], whole);
        outcomes[i] = call.run();
        if (!outcomes[i].fault.empty() && boards_kept++ < 3) call.keep_board();
      }
    });
  for (auto& t : pool) t.join();

  struct tally {
    int runs = 0, confirmed = 0, wrote = 0, some = 0;
  } tallies[line_count];
  int failed = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const outcome& o = outcomes[i];
    tally& t = tallies[points[i].on - lines];
    ++t.runs;
    t.confirmed += o.confirmed;
    t.wrote += o.new_reports == 3;
    t.some += o.new_reports > 0 && o.new_reports < 3;
    if (!o.fault.empty() && ++failed <= 20)
      ADD_FAILURE() << points[i].on->name << ", hang-up after byte " << points[i].bytes << " of "
                    << whole.six.size() << " (seed " << seed << "): " << o.fault;
  }
  EXPECT_EQ(failed, 0) << "runs that failed (seed " << seed << ")";
  const std::size_t every = std::min(every_byte_up_to, whole.six.size());
  std::printf("[ sweep    ] seed %u: %zu points (bytes 1-%zu, %zu later up to %zu) on each line\n", seed, at.size(),
              every, at.size() - every, whole.six.size());
  for (std::size_t l = 0; l < line_count; ++l) {
    const tally& t = tallies[l];
    std::printf("[ sweep    ] %s: %d runs, %d confirmed, %d wrote the reports, %d some of them\n", lines[l].name,
                t.runs, t.confirmed, t.wrote, t.some);
    // A sweep whose calls never got as far as the reports would prove
    // nothing about them.
    EXPECT_GT(t.wrote, 0) << lines[l].name;
  }
}

}  // namespace
