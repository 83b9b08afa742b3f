// The three reports a confirmed message goes into, and the logoff question.
//
// Each report is opened, written completely and closed before its "OK" is
// shown; a report that cannot be written ends the run through the run-time
// failure path, leaving the reports already written as they are. The two
// rewritten reports are replaced whole and the sysop report's entry is
// appended whole, so a failure leaves each of them as it was, and a reader
// of a report never holds up its writer.
#include "door/door.h"

#include "host/exit_log.h"
#include "support/dos_file.h"
#include "support/hooks.h"
#include "support/run_state.h"
#include "support/strings.h"
#include "term/input.h"
#include "term/output.h"

namespace door {

namespace {

using support::counted_str;

// Run-time failure number of a failed write, as DOS programs number it.
constexpr uint16_t write_failure = 101;

const std::string banner = "Quillet " + std::string(version_text) + " " + std::string(notice);

std::string rule_line(int width) { return std::string(width, '\xC4') + " "; }

std::string caller_name() { return std::string(support::run.caller_full_name.view()); }

bool pcb_style() { return settings().report_style == "PCB"; }

class report_writer {
 public:
  // append: add to the end (the sysop report); else create or truncate.
  report_writer(std::string_view path, bool append) {
    support::text_assign(file_, path);
    uint16_t result = append ? support::text_append(file_) : support::text_rewrite(file_);
    if (result != 0) support::runtime_failure(open_failure(result));
  }
  // An end-of-file mark in a name or a message would end the report there
  // for every reader, and in the sysop report it is where the next entry
  // would begin, over this one: it is written as a blank.
  void line(std::string_view text) {
    std::string bytes(text);
    for (char& c : bytes)
      if (c == '\x1a') c = ' ';
    support::text_write_line(file_, bytes);
  }
  void finish() {
    support::text_close(file_);
    if (file_.write_failed) support::runtime_failure(write_failure);
  }

 private:
  static uint16_t open_failure(uint16_t io_result) {
    uint16_t code = support::file_layer().last_dos_error;
    return code != 0 ? code : io_result;
  }
  support::text_file file_;
};

void write_ansi_report() {
  const std::string name = caller_name();
  report_writer r(settings().ansi_report_path, false);
  const std::string message(settings().new_message.view());
  if (pcb_style()) {
    r.line("");
    r.line("@X0A" + rule_line(75));
    r.line("@X0F" + banner);
    r.line("@X0FMessage From The Last Caller Door For PCBoard Systems ");
    r.line("");
    r.line("@X0D$FIRST$,@X0B " + name + " @X0DLeft This Message To You:");
    r.line("@X0E" + message);
    r.line("");
    r.line("@X0FYou May Leave A Message To The Next Caller By Opening The Quillet Door.");
    r.line("@X0A" + rule_line(75));
    r.line("");
  } else {
    const std::string esc = "\x1b";
    r.line("");
    r.line(esc + "[1;32m" + rule_line(74));
    r.line(esc + "[1;37m" + banner);
    r.line(esc + "[1;37mMessage From The Last Caller Door For SpitFire Systems ");
    r.line("");
    r.line(esc + "[1;35m\x04," + esc + "[1;36m " + name + " " + esc + "[1;35mLeft This Message To You:");
    r.line(esc + "[1;33m" + message);
    r.line("");
    r.line(esc + "[1;37mYou May Leave A Message To The Next Caller By Opening The Quillet Door.");
    r.line(esc + "[1;32m" + rule_line(75));
    r.line("");
  }
  r.finish();
}

void write_text_report() {
  const std::string name = caller_name();
  report_writer r(settings().text_report_path, false);
  r.line("");
  r.line(rule_line(75));
  r.line(banner);
  r.line(pcb_style() ? "Message From The Last Caller Door For PCBoard Systems "
                     : "Message From The Last Caller Door For SpitFire Systems ");
  r.line(" ");
  r.line(pcb_style() ? "$FIRST$, " + name + " Left This Message To You:"
                     : "\x04, " + name + " Left This Message To You:");
  r.line(settings().new_message);
  r.line("");
  r.line("You May Leave A Message To The Next Caller By Opening The Quillet Door.");
  r.line(rule_line(75));
  r.line(" ");
  r.finish();
}

void write_sysop_report() {
  report_writer r(settings().sysop_report_path, true);
  r.line(std::string(61, '*'));
  r.line(banner);
  r.line(caller_name() + " Wrote:");
  r.line(settings().new_message);
  r.finish();
}

void report_step(std::string_view what, void (*write)()) {
  term::out_text(colored({{term::yellow, what}}));
  write();
  term::out_line(colored({{term::white, "OK"}}));
}

}  // namespace

void write_reports() {
  term::out_newline();
  report_step("Writing ANSI report......", write_ansi_report);
  report_step("Writing ASCII report.....", write_text_report);
  report_step("Writing SysOp's report...", write_sysop_report);
  term::out_newline();

  term::out_text_mac(colored({{term::yellow, "Do you wish to logoff now? "}, {term::green, "(Enter=no)? "}}));
  counted_str<1> answer;
  term::get_line(answer, 1);
  support::to_upper(answer);
  term::out_newline();

  if (answer.empty()) return;
  if (answer == "N") {
    show_closing();
    term::out_newline();
    host::close_door();
  }
  if (answer == "Y") support::request_logoff();
  support::run.run_mode = support::run_mode::goodbye;
}

}  // namespace door
