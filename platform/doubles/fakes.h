// Test doubles of the platform services: each does what a test tells it and
// records what the code under test did.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/services.h"

namespace platform {

// A clock that stands still until a test moves it; every sleep moves it by
// the time slept, so code that waits finishes at once in real time.
class fake_clock : public clock {
 public:
  fake_clock();
  // Sets the moment; hundredths included.
  void set(uint16_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute,
           uint8_t second = 0, uint8_t hundredths = 0);
  void advance_ms(int64_t ms);
  // Milliseconds since midnight of the current day.
  int64_t ms_of_day() const { return ms_of_day_; }
  // Total milliseconds slept through sleep_ms (and, with auto_advance, by
  // the real_ms() calls of each give_up_slice).
  int64_t slept_ms() const { return slept_ms_; }
  // When set, each real_ms() query (made once per give_up_slice) moves the
  // clock by the asked time, so loops that wait on the clock end; by one
  // step of the clock (10 ms) at most, however long the wait asked for.
  // A test's keys and lines have no descriptor that could end a wait
  // early, so the clock moves as if one of them might at every step.
  bool auto_advance = true;
  static constexpr int64_t longest_step_ms = 10;

  date_time now() override;
  uint32_t tick_count() override;
  double speed() const override { return 1.0; }
  void sleep_ms(uint32_t clock_ms) override;
  double real_ms(double clock_ms) const override;

 private:
  // Mutable because real_ms(), a const query, moves an auto-advancing clock.
  mutable int64_t days_ = 0;  // days since 1980-01-01
  mutable int64_t ms_of_day_ = 0;
  mutable int64_t slept_ms_ = 0;
  mutable int64_t pending_ms_ = 0;
  void normalise() const;
};

class fake_environment : public environment {
 public:
  std::map<std::string, std::string> variables;
  std::vector<std::string> command_words;
  std::string program = "QUILLET";

  std::string get(std::string_view name) override;
  bool is_set(std::string_view name) override;
  const std::vector<std::string>& words() override { return command_words; }
  std::string program_path() override { return program; }
};

// Collects everything written to the local console.
class fake_console : public console {
 public:
  std::string written;
  bool fail_writes = false;
  bool write(std::string_view bytes) override;
  void flush() override {}
};

// Keys a test has typed, delivered one byte per read_key().
class fake_keyboard : public keyboard {
 public:
  std::deque<uint8_t> pending;
  void type(std::string_view keys);
  // An extended key: 0 followed by its scan code.
  void type_extended(uint8_t scan_code);
  bool key_pressed() override { return !pending.empty(); }
  uint8_t read_key() override;
  int wait_fd() override { return -1; }
  // False stands for a keyboard whose input has ended, or none.
  bool present = true;
  bool attached() override { return present || !pending.empty(); }
};

// Installs a set of doubles as the active services for the life of the
// object and puts back what was there before.
class scoped_services {
 public:
  explicit scoped_services(services replacement);
  ~scoped_services();
  scoped_services(const scoped_services&) = delete;
  scoped_services& operator=(const scoped_services&) = delete;

 private:
  services saved_;
};

}  // namespace platform
