// The door's every write failing in turn, as a full disk or a file-size
// limit fails it: a real call (the caller at the console) leaves a message
// and is logged off by the door, with the file layer behind the fault
// double. Whichever write comes up short, no file is left torn (each is as
// it was or wholly new, the caller log whole lines), and nothing that was
// not written is reported as done: the door ends through the fatal path.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "door/door.h"
#include "host/exit_log.h"
#include "door/wiring.h"
#include "host/startup.h"
#include "platform/doubles/test_machine.h"
#include "platform/services.h"
#include "tests/testhost/testhost.h"

namespace {

using platform::file_call;
using platform::file_fault;

const std::string message = "Left while the disk filled up";
const std::string banner = "Quillet 1.20, 05-26-92 (Freeware)";

std::string dos_text(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\r\n";
  return out;
}
std::string rule() { return std::string(75, '\xC4') + " "; }
std::string ansi_report(const std::string& name, const std::string& text) {
  return dos_text({"", "@X0A" + rule(), "@X0F" + banner, "@X0FMessage From The Last Caller Door For PCBoard Systems ",
                   "", "@X0D$FIRST$,@X0B " + name + " @X0DLeft This Message To You:", "@X0E" + text, "",
                   "@X0FYou May Leave A Message To The Next Caller By Opening The Quillet Door.", "@X0A" + rule(), ""});
}
std::string text_report(const std::string& name, const std::string& text) {
  return dos_text({"", rule(), banner, "Message From The Last Caller Door For PCBoard Systems ", " ",
                   "$FIRST$, " + name + " Left This Message To You:", text, "",
                   "You May Leave A Message To The Next Caller By Opening The Quillet Door.", rule(), " "});
}
std::string sysop_entry(const std::string& name, const std::string& text) {
  return dos_text({std::string(61, '*'), banner, name + " Wrote:", text});
}

// Write calls of one run, by file, as the fault double counted them; sent
// to the parent by an exit hook, the last thing the door does.
struct write_count {
  int fd = -1;
  platform::fault_injecting_files* faults = nullptr;
};
write_count counting;

void send_write_counts() {
  if (!counting.faults || counting.fd < 0) return;
  std::string line;
  for (const char* name : {"LASTCALL.ANS", "LASTCALL.TXT", "LASTSYS.TXT", "CALLER", "USERS", "PCBOARD.SYS",
                           "$door.err"})
    line += std::string(name) + " " + std::to_string(counting.faults->calls(file_call::write, name)) + "\n";
  line += "all " + std::to_string(counting.faults->calls(file_call::write)) + "\n";
  (void)!::write(counting.fd, line.data(), line.size());
}

struct outcome {
  int exit_code = -1;
  std::map<std::string, int> writes;  // by file, and "all"
};

class disk_full : public ::testing::Test {
 protected:
  // Locks waited for as the door waits for them.
  platform::test_machine machine{{.lock_wait = {1000, 2}}};
  platform::temp_dir& dir = machine.drive;
  testhost::board b = testhost::board::at(dir.path());
  testhost::board_files files;
  std::string old_sys, old_users, old_log;

  void SetUp() override {
    files.sys.local_caller();
    files.sys.length = 144;
    files.sys.tail = std::string(300, '\x9e');
    ASSERT_TRUE(files.write_to(b));
    ASSERT_TRUE(b.write("LASTCALL.ANS", ansi_report("JANE ROE", "The old message")));
    ASSERT_TRUE(b.write("LASTCALL.TXT", text_report("JANE ROE", "The old message")));
    ASSERT_TRUE(b.write("LASTSYS.TXT", sysop_entry("JANE ROE", "The old message")));
    old_log = std::string(62, 'o') + "\r\n";
    ASSERT_TRUE(b.write("CALLER", old_log));
    old_sys = *b.read("PCBOARD.SYS");
    old_users = *b.read("USERS");
  }

  // The call in a child of its own: the door ends the process.
  outcome run_call(const std::vector<file_fault>& faults) {
    int report[2];
    EXPECT_EQ(::pipe(report), 0);
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(report[0]);
      ::alarm(60);  // a door that waits for ever is a failure too
      call_in_this_process(faults, report[1]);
    }
    ::close(report[1]);
    outcome o;
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    ::close(report[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    o.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t end = text.find('\n', at);
      std::string line = text.substr(at, end - at);
      std::size_t blank = line.rfind(' ');
      o.writes[line.substr(0, blank)] = std::stoi(line.substr(blank + 1));
      at = end + 1;
    }
    return o;
  }

  [[noreturn]] void call_in_this_process(const std::vector<file_fault>& faults, int report_fd) {
    machine.env.command_words = testhost::door_words();
    machine.at(10, 5);
    machine.renew_files();  // nothing counted, nothing armed yet
    for (const auto& f : faults) machine.faults()->inject(f);
    counting = {report_fd, machine.faults()};
    platform::add_exit_hook(send_write_counts);

    door::wire_layers();
    host::initialise_modules();
    host::open_door();
    door::read_door_config();
    // The message as the entry left it: the door's settings are its own,
    // and this test stands in for the entry.
    const_cast<door::door_settings&>(door::settings()).new_message = message;
    machine.keys.type("Y\r");  // log off at the question after the reports
    door::write_reports();
    host::close_door();
  }
};

TEST_F(disk_full, EveryWriteOfACallFailingInTurnTearsNothingAndPassesForNothing) {
  const outcome clean = run_call({});
  ASSERT_EQ(clean.exit_code, 0);
  const int points = clean.writes.at("all");
  ASSERT_GT(points, 10);
  for (const char* name : {"LASTCALL.ANS", "LASTCALL.TXT", "LASTSYS.TXT", "CALLER", "USERS", "PCBOARD.SYS"})
    EXPECT_GT(clean.writes.at(name), 0) << name;
  const std::string new_ansi = *b.read("LASTCALL.ANS");
  const std::string new_text = *b.read("LASTCALL.TXT");
  const std::string new_sysop = *b.read("LASTSYS.TXT");
  const std::string new_sys = *b.read("PCBOARD.SYS");
  const std::string new_users = *b.read("USERS");
  EXPECT_EQ(new_ansi, ansi_report("JOHN DOE", message));
  EXPECT_EQ(new_sysop, sysop_entry("JANE ROE", "The old message") + sysop_entry("JOHN DOE", message));
  const std::vector<std::string> new_log_lines = testhost::split_dos_lines(*b.read("CALLER")).lines;
  ASSERT_EQ(new_log_lines.size(), 4u);

  int swept = 0;
  for (int nth = 1; nth <= points; ++nth) {
    // This write finds no room, or room for one byte; or the disk stays
    // full from this write on, so the fatal path's own writes (the error
    // log, its caller-log line) find none either.
    struct full_disk {
      const char* what;
      int32_t fits;
      int times;
    };
    for (const full_disk k : {full_disk{"no room", 0, 1}, full_disk{"room for one byte", 1, 1},
                              full_disk{"full from here on", 0, 0}}) {
      SCOPED_TRACE("write " + std::to_string(nth) + " of " + std::to_string(points) + ": " + k.what);
      SetUp();
      ::unlink((dir / "$door.err").c_str());
      const outcome o = run_call({file_fault{file_call::write, "", nth, k.times, platform::dos_ok, k.fits}});
      ++swept;
      ASSERT_TRUE(o.exit_code == 0 || o.exit_code == 99) << o.exit_code;
      const std::string ansi = *b.read("LASTCALL.ANS");
      const std::string text = *b.read("LASTCALL.TXT");
      const std::string sysop = *b.read("LASTSYS.TXT");
      const std::string sys = *b.read("PCBOARD.SYS");
      const std::string users = *b.read("USERS");
      EXPECT_TRUE(ansi == new_ansi || ansi == ansi_report("JANE ROE", "The old message"));
      EXPECT_TRUE(text == new_text || text == text_report("JANE ROE", "The old message"));
      EXPECT_TRUE(sysop == new_sysop || sysop == sysop_entry("JANE ROE", "The old message"));
      EXPECT_TRUE(sys == new_sys || sys == old_sys);
      EXPECT_EQ(users.size(), old_users.size());
      // The caller log: whole lines only, the old one first, each new one
      // there or not.
      const testhost::text_lines log = testhost::split_dos_lines(*b.read("CALLER"));
      EXPECT_TRUE(log.well_formed);
      std::size_t next = 0;
      for (const auto& line : log.lines) {
        EXPECT_EQ(line.size(), 62u);
        // The fatal path logs what ended the door.
        if (line.rfind("      Runtime error: ", 0) == 0 || line.rfind("      Error: ", 0) == 0) continue;
        while (next < new_log_lines.size() && new_log_lines[next] != line) ++next;
        EXPECT_LT(next, new_log_lines.size()) << "a line the call never wrote: " << line;
      }
      for (const auto& name : b.list()) EXPECT_NE(name[0], '.') << "left behind: " << name;

      // Nothing is reported done that was not: a door that ended well
      // wrote everything; a report, the user record or PCBOARD.SYS left
      // unwritten ended it through the fatal path.
      const bool all_new = ansi == new_ansi && text == new_text && sysop == new_sysop && sys == new_sys &&
                           users == new_users;
      EXPECT_TRUE(o.exit_code != 0 || all_new) << "a call that ended well wrote everything";
      EXPECT_TRUE(all_new || o.exit_code == 99) << "a file left unwritten ends the door through the fatal path";
      // The error log's two lines are there, or (on a disk that stayed
      // full) nothing of them.
      const auto error_log = b.read("$door.err");
      if (o.exit_code == 99 && k.times == 1) {
        ASSERT_TRUE(error_log);
        EXPECT_EQ(testhost::split_dos_lines(*error_log).lines.size(), 2u);
      } else if (error_log && !error_log->empty()) {
        const testhost::text_lines lines = testhost::split_dos_lines(*error_log);
        EXPECT_TRUE(lines.well_formed && lines.lines.size() == 2) << *error_log;
      }
    }
  }
  std::string by_file;
  for (const auto& [name, n] : clean.writes)
    if (name != "all") by_file += " " + name + " " + std::to_string(n);
  std::printf("[ sweep    ] %d write points (%s ), %d runs\n", points, by_file.c_str(), swept);
}

}  // namespace
