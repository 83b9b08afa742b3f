// The output channel. Every sink is fed from out_raw in one fixed order, so
// the caller, the capture file, the printer and the sysop's screen always
// see the same text; only the local bell is held back when the sysop has
// silenced the caller alarm.
#include "term/output.h"

#include <cstring>

#include "platform/interrupts.h"
#include "platform/printer.h"
#include "platform/services.h"
#include "platform/state_reset.h"
#include "serial/carrier.h"
#include "serial/com.h"
#include "support/call_state.h"
#include "support/dos_file.h"
#include "support/hooks.h"
#include "support/host_data.h"
#include "support/run_state.h"
#include "term/hooks.h"
#include "term/input.h"
#include "term/local_screen.h"

namespace term {

namespace {

output_state out;

[[maybe_unused]] const bool registered =
    platform::register_reset(platform::layer::term, [] { out = output_state{}; });

using support::board;
using support::run;

constexpr uint16_t write_failure = 101;  // the run-time failure of a failed write
constexpr std::size_t typeahead_limit = 128;
// The serial driver's queue arithmetic holds only while no text it is handed
// is longer than a counted string.
constexpr std::size_t serial_piece = 255;
// Above this the next out_raw shows the abort mark.
constexpr int16_t abort_mark_above = 8000;

}  // namespace

// Nothing resets the count while pages are off (no pauses, a short page) or
// during non-stop output, so a count that simply went on would walk into
// the next special value after enough lines: a long display would stop by
// itself at "stop", a listing would turn into "aborted" or show an abort
// mark, and non-stop output would page again. Each range keeps its meaning
// however many lines follow.
void line_counter::count_line() {
  bool at_a_band_end = count_ == stop_requested - 1 || count_ == output_aborted - 1 ||
                       count_ == abort_mark_above || count_ == -1;
  if (at_a_band_end) return;
  ++count_;
}

bool line_counter::abort_mark_due() const { return count_ > abort_mark_above; }

const output_state& output() { return out; }
line_counter& line_count() { return out.line_count; }

bool take_typeahead(uint8_t& byte) {
  if (out.typeahead.empty()) return false;
  byte = out.typeahead.byte(0);
  out.typeahead.erase(0, 1);
  return true;
}

void clear_typeahead() { out.typeahead.clear(); }
void type_ahead(std::string_view keys) { out.typeahead = keys; }
void set_current_line(std::string_view text) { out.current_line = text; }

bool toggle_printer_echo() {
  out.printer_echo = !out.printer_echo;
  return out.printer_echo;
}

namespace {

void poll_local_keyboard() {
  if (!key_pressed()) return;
  uint8_t byte = read_key();
  if (byte == 0) {
    hooks().sysop_key(read_key());
    return;
  }
  support::key_kind kind = support::key_of_byte(byte).kind;
  if (kind == support::key_kind::output_aborted) {
    platform::interrupts_off();
    cancel_output();
    platform::interrupts_on();
  } else if (kind != support::key_kind::no_more_input && out.typeahead.size() < typeahead_limit) {
    // Kept as typed: wait_key reads the byte again.
    out.typeahead.push_back(static_cast<char>(byte));
  }
}

void write_or_fail(support::text_file& file, std::string_view text) {
  support::text_write(file, text);
  // A door ended from outside may have lost its terminal with the signal
  // (SIGHUP); the call ends anyway, and the host's files matter more now.
  if (file.write_failed && !platform::ending_requested()) support::runtime_failure(write_failure);
}

void capture_or_fail(std::string_view text) {
  if (!support::capture_text(text)) support::runtime_failure(write_failure);
}

}  // namespace

void out_raw(std::string_view text) {
  if (out.line_count.abort_mark_due()) {
    out.line_count.abort();
    out_line_mac("^K");
  }
  poll_local_keyboard();
  if (text.empty()) return;

  if (!run.local_caller) {
    for (std::string_view rest = text; !rest.empty();) {
      std::string_view piece = rest.substr(0, serial_piece);
      serial::com_send(piece);
      rest.remove_prefix(piece.size());
    }
  }
  if (run.capture_on) capture_or_fail(text);
  if (out.printer_echo) print_text(text);

  // The caller still hears the bell; the sysop's screen stays silent.
  if (text.front() == '\x07' && board.pcb.ch(support::sys::caller_alarm_flag) == ' ') text.remove_prefix(1);
  if (text.empty()) return;
  if (text.front() == '\r')
    out.current_line.clear();
  else
    out.current_line.append(text);
  if (board.pcb.ch(support::sys::display_flag) == '-') write_or_fail(support::console_text(), text);
}

void out_char(char ch) { out_raw(std::string_view(&ch, 1)); }

void out_newline() {
  // The BIOS driver sends as it goes; only the interrupt driver queues.
  serial::com_throttle();
  serial::check_carrier();
  out_raw("\r");
  out_raw("\n");
  out.line_count.count_line();
}

void out_text(std::string_view text) { out_raw(text); }

void out_line(std::string_view text) {
  out_text(text);
  out_newline();
}

void out_text_mac(std::string_view text) {
  counted_str<255> expanded = text;
  expand_macros(expanded);
  out_raw(expanded);
}

void out_line_mac(std::string_view text) {
  out_text_mac(text);
  out_newline();
}

void out_spaces(int16_t n) {
  if (n < 1) return;
  char blanks[255];
  std::size_t count = n < 255 ? static_cast<std::size_t>(n) : sizeof blanks;
  std::memset(blanks, ' ', count);
  out_raw(std::string_view(blanks, count));
}

void beep() { out_char('\x07'); }

void clear_line(int16_t extra) {
  if (out.printer_echo) print_text("\n");
  auto shown = static_cast<int16_t>(out.current_line.size());
  if (run.graphics_on) {
    out_text("\r\x1b[K");
  } else {
    out_char('\r');
    out_spaces(static_cast<int16_t>(extra + shown));
    out_char('\r');
  }
  out_default_color();
}

void print_text(std::string_view text) {
  int16_t printer_number = board.dat.printer_port;
  if (printer_number < 1) return;
  if (text.size() > 128) text = text.substr(0, 128);
  for (char ch : text) {
    uint8_t status = platform::printer_put(static_cast<uint8_t>(printer_number - 1), static_cast<uint8_t>(ch));
    if (status & platform::printer_timed_out) {
      // Neither all-output printing nor the caller log tries it again.
      out.printer_echo = false;
      board.pcb.set_text(support::sys::printer_flag, " 0");
      return;
    }
  }
}

bool output_stalled(int32_t quiet_seconds) {
  // The limits' own messages wait no more for a caller who does not read.
  if (run.logoff_requested || out.stalled_output_busy) return true;
  out.stalled_output_busy = true;
  hooks().check_time_limit();
  int32_t limit = 60 * int32_t{board.dat.keyboard_timeout};
  if (!run.logoff_requested && !run.chat_active && limit > 0 && quiet_seconds >= limit) input_timed_out();
  out.stalled_output_busy = false;
  return run.logoff_requested;
}

void cancel_output() {
  serial::clear_queues();
  out.line_count.set_abort_pending();
  out.typeahead.clear();
  clear_command_line();
}

}  // namespace term
