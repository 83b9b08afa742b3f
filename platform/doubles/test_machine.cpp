/*
 * Assembles the doubles, a POSIX file system and a memory arena into one set of services and makes
 * it active. The active set holds plain pointers into this object, so a part that is rebuilt is
 * first uninstalled, then replaced, then installed again through install(). Console, keyboard and
 * clock are reached through pointers that a test can redirect.
 */
#include "platform/doubles/test_machine.h"

namespace platform {

test_machine::test_machine(machine_settings settings) : settings_(std::move(settings)) {
  // Must be set before the file system is made, which reads its drives from the environment.
  env.variables["TARVIK_DRIVE_C"] = drive.path();
  cwd_ = std::make_unique<scoped_cwd>(drive.path());
  posix_ = make_posix_file_system(env, settings_.lock_wait);
  if (settings_.fault_double) faults_ = std::make_unique<fault_injecting_files>(*posix_);
  memory_ = make_dos_memory(settings_.memory);
  install();
}

// The services are put back before the file system goes, and the current
// directory before the drive is removed.
test_machine::~test_machine() {
  installed_.reset();
  faults_.reset();
  posix_.reset();
  cwd_.reset();
}

void test_machine::install() {
  // The old guard must go first: otherwise the new one would save the machine's own services as
  // the earlier set, and the old one's destructor would then undo the new installation.
  installed_.reset();
  services s;
  s.files = faults_ ? static_cast<file_system*>(faults_.get()) : posix_.get();
  s.time = clock_;
  s.env = &env;
  s.keys = keys_;
  s.screen_out = console_;
  s.memory = memory_.get();
  installed_ = std::make_unique<scoped_services>(s);
}

void test_machine::use_lock_wait(uint32_t ms) {
  installed_.reset();
  settings_.lock_wait.lock_wait_ms = ms;
  std::unique_ptr<file_system> fresh = make_posix_file_system(env, settings_.lock_wait);
  // Redirected while the old file system still exists, so the double never points to a destroyed
  // one.
  if (faults_) faults_->start_over(*fresh);
  posix_ = std::move(fresh);
  install();
}

void test_machine::use_memory(std::string_view setting) {
  installed_.reset();
  settings_.memory = std::string(setting);
  memory_ = make_dos_memory(setting);
  install();
}

void test_machine::use_console(platform::console& c) {
  console_ = &c;
  install();
}

void test_machine::use_keyboard(keyboard& k) {
  keys_ = &k;
  install();
}

void test_machine::use_clock(platform::clock& c) {
  clock_ = &c;
  install();
}

void test_machine::at(int hour, int minute, int second, int hundredths) {
  // Sets the machine's own clock, even when use_clock() has put another in its place.
  clock.set(1992, 5, 26, static_cast<uint8_t>(hour), static_cast<uint8_t>(minute), static_cast<uint8_t>(second),
            static_cast<uint8_t>(hundredths));
}

std::vector<std::string> test_machine::console_lines() const {
  std::vector<std::string> lines;
  std::string_view rest = console.written;
  while (!rest.empty()) {
    auto end = rest.find("\r\n");
    // Without a CR LF, end is npos and the whole rest is taken. "a\r\n\r\nb" gives "a", "" and
    // "b"; "a\r\n" gives only "a".
    lines.emplace_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 2);
  }
  return lines;
}

}  // namespace platform
