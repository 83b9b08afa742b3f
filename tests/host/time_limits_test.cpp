// Minutes used and left across midnight, the host's event with its one-time
// warning, the time-limit check by run mode, credits and time classes.
#include "host/time_limits.h"

#include "call_fixture.h"
#include "tests/host/time_state_access.h"

namespace {

using namespace support;

// How many times the event warning has gone out.
int event_warnings() {
  int n = 0;
  for (const auto& text : call_test::macros.expanded)
    if (text.find("Time limit reduced") != std::string::npos) ++n;
  return n;
}

class time_limits_test : public call_test::call_fixture {
 protected:
  void event_at(std::string_view hhmm, int minutes_before) {
    board.dat.event_active = true;
    board.dat.event_time = hhmm;
    board.dat.minutes_before_event = static_cast<int16_t>(minutes_before);
  }
  int16_t field(support::field f) const { return board.pcb.signed_word(f); }
};

TEST_F(time_limits_test, minutes_used_counts_across_midnight) {
  struct { int logon, hour, minute, used; } cases[] = {
      {1430, 0, 10, 20},    // 23:50 to 00:10
      {600, 10, 45, 45},    // the same day
      {1439, 23, 59, 0},    // the logon minute itself
      {1439, 0, 0, 1},      // one minute past midnight
      {0, 23, 59, 1439},    // a whole day less a minute
  };
  for (auto c : cases) {
    logged_on(c.logon, 60);
    at(c.hour, c.minute);
    EXPECT_EQ(host::minutes_used(), c.used) << c.logon << " to " << c.hour << ":" << c.minute;
  }
}

TEST_F(time_limits_test, minutes_left_adds_every_adjustment_and_stores_it) {
  logged_on(600, 60);
  at(10, 20);
  board.pcb.set_word(sys::event_adjust, static_cast<uint16_t>(-3));
  board.pcb.set_word(sys::credit_minutes, 5);
  board.pcb.set_word(sys::added_minutes, 2);
  EXPECT_EQ(host::minutes_left(), 60 - 20 - 3 + 5 + 2);
  EXPECT_EQ(field(sys::minutes_left_field), 44);

  at(11, 30);  // 90 minutes used: the field holds the negative count
  EXPECT_EQ(host::minutes_left(), -26);
  EXPECT_EQ(field(sys::minutes_left_field), -26);
}

TEST_F(time_limits_test, minutes_left_settles_only_after_a_minute_and_not_across_midnight) {
  logged_on(600, 60);
  struct { int32_t reference; int hour, minute, second; int32_t after; } cases[] = {
      {36000, 10, 1, 0, 36000},    // 60 seconds: not yet
      {36000, 10, 1, 1, 36061},    // 61 seconds: settled to now
      {86390, 0, 0, 30, 86390},    // the clock passed midnight: the difference is negative
  };
  for (auto c : cases) {
    time_state_for_test().reference_seconds = c.reference;
    at(c.hour, c.minute, c.second);
    host::minutes_left();
    EXPECT_EQ(host::times().reference_seconds, c.after) << c.hour << ":" << c.minute << ":" << c.second;
  }
}

TEST_F(time_limits_test, minutes_to_event) {
  struct { bool active; const char* time; int before, logon, hour, minute, expected; } cases[] = {
      {false, "10:30", 5, 600, 10, 0, 9999},
      {true, "10:30", 5, 600, 10, 0, 25},
      {true, "10:30", 0, 600, 10, 40, -10},     // the event has begun
      {true, "02:00", 0, 1380, 23, 30, 150},    // earlier than the logon: the next day's
      {true, "02:00", 10, 1380, 0, 30, 80},     // and the clock past midnight too
      {true, "xx:30", 0, 0, 0, 10, 20},         // hours that are no number count as 0
      {true, "01:3y", 0, 0, 0, 10, 50},         // so do minutes
      {true, "", 0, 0, 0, 0, 0},
  };
  for (auto c : cases) {
    board.dat.event_active = c.active;
    board.dat.event_time = c.time;
    board.dat.minutes_before_event = static_cast<int16_t>(c.before);
    logged_on(c.logon, 60);
    at(c.hour, c.minute);
    EXPECT_EQ(host::minutes_to_event(), c.expected) << c.time << " logon " << c.logon;
  }
}

TEST_F(time_limits_test, event_within_the_time_warns_once_and_cuts_the_time) {
  logged_on(600, 60);
  at(10, 20);            // 40 minutes left
  event_at("10:40", 5);  // 15 minutes to the event's margin
  EXPECT_TRUE(host::check_event(1));
  EXPECT_FALSE(host::times().event_warning_pending);
  EXPECT_EQ(support::params.p5w, 15);
  EXPECT_EQ(host::minutes_left(), 15);
  EXPECT_EQ(field(sys::event_adjust), -25);

  // Minutes given later are taken back to the event, silently.
  at(10, 21);
  host::credit_time(600);
  EXPECT_EQ(field(sys::credit_minutes), 10);
  EXPECT_EQ(host::minutes_left(), host::minutes_to_event());
  EXPECT_EQ(host::minutes_left(), 14);
  EXPECT_EQ(event_warnings(), 1);

  // Nothing left to cut: check_event changes nothing.
  EXPECT_TRUE(host::check_event(1));
  EXPECT_EQ(host::minutes_left(), 14);
}

TEST_F(time_limits_test, event_warning_text_shows_the_time_before_the_cut) {
  if (!output_is_real()) GTEST_SKIP() << "needs the output channel";
  logged_on(600, 60);
  at(10, 20);
  event_at("10:40", 5);
  host::check_event(1);
  host::check_event(1);
  std::string shown = console.written;
  auto first = shown.find("Time limit reduced from (");
  ASSERT_NE(first, std::string::npos) << shown;
  EXPECT_NE(shown.find("because an event is scheduled in 15 minutes."), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Time limit reduced", first + 1), std::string::npos) << "shown twice";
}

TEST_F(time_limits_test, event_that_leaves_the_time_alone) {
  struct { bool active, no_shorten; const char* time; bool result; } cases[] = {
      {false, false, "10:40", false},  // no event
      {true, true, "10:40", true},     // shortening off: 40 left reach past the event
      {true, false, "11:30", false},   // the event lies beyond the time left
  };
  for (auto c : cases) {
    fresh_call();
    logged_on(600, 60);
    at(10, 20);
    event_at(c.time, 5);
    board.dat.event_active = c.active;
    board.dat.no_event_shorten = c.no_shorten;
    EXPECT_EQ(host::check_event(1), c.result) << c.time;
    EXPECT_EQ(host::minutes_left(), 40) << c.time;
    EXPECT_TRUE(host::times().event_warning_pending) << c.time;
    EXPECT_EQ(event_warnings(), 0) << c.time;
  }
}

TEST_F(time_limits_test, event_due_at_logoff) {
  logged_on(600, 120);
  event_at("10:40", 5);
  board.dat.no_event_shorten = true;
  struct { int hour, minute; bool due; } cases[] = {{10, 35, false}, {10, 39, false}, {10, 40, true}, {11, 0, true}};
  for (auto c : cases) {
    at(c.hour, c.minute);
    EXPECT_EQ(host::check_event(0), c.due) << c.hour << ":" << c.minute;
  }
}

TEST_F(time_limits_test, warning_for_an_event_already_in_its_margin_says_zero) {
  logged_on(628, 60);    // 10:28, the margin began at 10:25
  at(10, 28);
  event_at("10:30", 5);
  host::check_event(1);
  EXPECT_EQ(support::params.p5w, 0);
  EXPECT_EQ(host::minutes_left(), -3);
}

TEST_F(time_limits_test, time_limit_exceeded_only_where_enforced) {
  struct { char mode; bool chat; int allowed; bool ends; } cases[] = {
      {'-', false, 30, true}, {'N', false, 30, true},
      {'R', false, 30, false}, {'G', false, 30, false}, {'K', false, 30, false}, {'X', false, 30, false},
      {'-', true, 30, false},   // never during a chat
      {'-', false, 31, false},  // one minute left
  };
  for (auto c : cases) {
    fresh_call();
    std::remove((board_dir / "CALLERS").c_str());
    logged_on(600, c.allowed);
    at(10, 30);
    run.run_mode = support::run_mode_of_letter(c.mode);
    run.chat_active = c.chat;
    host::check_time_limit();
    EXPECT_EQ(run.logoff_requested, c.ends) << c.mode << " chat " << c.chat << " allowed " << c.allowed;
    std::vector<std::string> expected;
    if (c.ends) expected.push_back(padded("      Time Limit Exceeded!"));
    EXPECT_EQ(caller_log(), expected) << c.mode;
  }
}

TEST_F(time_limits_test, time_limit_is_logged_once) {
  logged_on(600, 30);
  at(10, 45);
  host::check_time_limit();
  host::check_time_limit();
  EXPECT_EQ(caller_log().size(), 1u);
}

TEST_F(time_limits_test, credit_counts_whole_minutes_towards_zero) {
  logged_on(600, 60);
  at(10, 56);  // 4 minutes left
  struct { int32_t seconds; int minutes_left; } cases[] = {
      {-60, 3},    // the down key with fewer than 5 minutes left
      {-59, 3},    // less than a minute changes nothing
      {-119, 2},
      {-300, -3},  // the down key otherwise
      {300, 2},
      {59, 2},
  };
  for (auto c : cases) {
    host::credit_time(c.seconds);
    EXPECT_EQ(host::minutes_left(), c.minutes_left) << c.seconds;
  }
}

TEST_F(time_limits_test, only_a_positive_credit_looks_at_the_event) {
  logged_on(600, 60);
  at(10, 20);
  event_at("10:40", 5);
  host::credit_time(-300);
  EXPECT_TRUE(host::times().event_warning_pending);
  EXPECT_EQ(host::minutes_left(), 35);
  host::credit_time(300);
  EXPECT_FALSE(host::times().event_warning_pending);
  EXPECT_EQ(host::minutes_left(), 15);
}

TEST_F(time_limits_test, selecting_a_time_class) {
  time_state_for_test().classes['7' - '0'].count = 12;
  at(10, 0, 5);
  host::select_time_class('0');  // already current
  EXPECT_TRUE(call_test::macros.events.empty());

  host::select_time_class('7');
  EXPECT_EQ(host::times().current_class, '7');
  EXPECT_EQ(host::times().current.count, 12);
  EXPECT_EQ(host::times().reference_seconds, 36005);  // settled
  EXPECT_EQ(call_test::macros.events, std::vector<std::string>{"status 0"});

  host::select_time_class('\\');  // beyond '[': not a class
  host::select_time_class('/');
  EXPECT_EQ(host::times().current_class, '7');
  EXPECT_EQ(call_test::macros.events.size(), 1u);
}

}  // namespace
