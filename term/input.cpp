// Keyboard and line input. wait_key is the one place the door waits for a
// person, so it is also where the call is kept alive: time limit, carrier,
// keyboard time-out with its warning bells, and the sysop's status rows.
#include "term/input.h"

#include <cstring>

#include "platform/interrupts.h"
#include "platform/services.h"
#include "platform/state_reset.h"
#include "serial/carrier.h"
#include "serial/com.h"
#include "serial/hooks.h"
#include "support/host_data.h"
#include "support/run_state.h"
#include "support/strings.h"
#include "term/hooks.h"
#include "term/local_screen.h"
#include "term/output.h"

namespace term {

namespace {

input_state in;
counted_str<255> command_buffer;

[[maybe_unused]] const bool registered = platform::register_reset(platform::layer::term, [] {
  in = input_state{};
  command_buffer.clear();
});

}  // namespace

const input_state& input() { return in; }
void set_command_word(std::string_view word) { in.command_word = word; }
void forget_key_source() { in.waiting_remote = false; }

namespace {

using support::board;
using support::key_kind;
using support::key_press;
using support::run;

// The clock passed midnight (or jumped) when a wait seems to have lasted
// longer than this.
constexpr int32_t longest_wait_seconds = 9999;

// Waits for the next key from the caller or the local keyboard, keeping
// the call alive meanwhile.
key_press wait_for_key() {
  serial::com_flush();
  // Ctrl-S typed while nothing is being sent is an ordinary key.
  serial::com_ctrl_s_as_key();
  int32_t start = support::secs_since_midnight();
  int32_t last = 0;
  int32_t limit = 60 * int32_t{board.dat.keyboard_timeout};

  for (;;) {
    hooks().wait_work(wait_moment::each_pass);
    // An ending asked for from outside is a lost carrier, also for a caller
    // at the console (whose carrier is never looked at below).
    if (platform::ending_requested()) serial::check_carrier();
    if (run.logoff_requested) return support::no_more_input_key;

    if (key_pressed()) {
      in.waiting_remote = false;
      uint8_t key = read_key();
      if (key == 0) {
        hooks().sysop_key(read_key());
        return support::nothing_key;
      }
      // The sysop cannot end the input by typing its code.
      if (key == support::no_more_input_code) return support::nothing_key;
      return support::key_of_byte(key);
    }

    if (line_count().aborted()) return support::output_aborted_key;

    if (!run.local_caller) {
      in.waiting_remote = true;
      if (!serial::com_carrier()) {
        serial::check_carrier();
        if (!serial::com_carrier()) return support::no_more_input_key;
      }
      if (serial::com_char_ready()) {
        uint8_t byte = serial::com_get_char();
        // The line's lost-carrier code is never taken for a key; the
        // carrier check above has the say.
        if (byte != serial::no_more_input) return support::key_of_byte(byte);
      }
    }

    int32_t now = support::secs_since_midnight();
    int32_t elapsed = now - start;
    if (elapsed < 0 || elapsed > longest_wait_seconds) {
      elapsed = 0;
      start = now;
    }
    // The wait acts at each new second: it sleeps until then, unless a key,
    // a byte or the line's own events wake it first.
    if (elapsed == last) {
      support::give_up_slice_to_next_second();
      continue;
    }

    // Once per new second.
    if (limit > 0 && elapsed >= limit) {
      input_timed_out();
      return support::no_more_input_key;
    }
    int32_t second = elapsed % 60;
    if (second == 2 || second == 30 || second == 55 || second == 58) {
      hooks().wait_work(wait_moment::status_refresh);
      // The caller's silence never times out while the sysop chats.
      if (elapsed >= 55 && run.chat_active) start = now;
      if (limit > 0 && limit - elapsed < 90) beep();
    }
    last = elapsed;
  }
}

// A typed character that the field takes: echoed as itself, or as a dot.
void add_key(counted_ref target, std::size_t limit, uint8_t key, bool echo) {
  key = key_filter(key);
  if (key == 0) return;
  if (target.size() >= limit) {
    out_text("\x07\x18\x08 \x08");
    return;
  }
  if (where_x() >= 80) out_newline();
  target.push_back(static_cast<char>(key));
  out_char(echo ? static_cast<char>(key) : '.');
}

// One typed key acting on the field.
void edit_field(counted_ref target, std::size_t limit, uint8_t key, bool echo) {
  switch (key) {
    case 13:
    case 10:
      break;
    case 8:
    case 127:
      if (!target.empty()) {
        target.pop_back();
        out_text("\x08 \x08");
      }
      break;
    case 27:
      while (!target.empty()) {
        target.pop_back();
        out_text("\x08 \x08");
      }
      break;
    case 9:
      do {
        add_key(target, limit, ' ', echo);
      } while (target.size() % 4 != 0 && target.size() < limit);
      break;
    default:
      if (key >= 32)
        add_key(target, limit, key, echo);
      else
        out_text("\x18\x18\x18\x08\x08\x08   \x08\x08\x08");
      break;
  }
}

// What the field shows of the typed text: a hidden entry only as dots.
counted_str<255> shown_text(std::string_view typed, bool echo) {
  if (echo) return typed;
  counted_str<255> dots;
  for (std::size_t i = 0; i < typed.size(); ++i) dots.push_back('.');
  return dots;
}

}  // namespace

key_press wait_key() {
  char time_class = hooks().current_time_class();
  key_press key;
  uint8_t byte = 0;
  if (take_typeahead(byte)) {
    key = support::key_of_byte(byte);
  } else if (hooks().redirected_key(byte)) {
    key = support::key_of_byte(byte);
    in.waiting_remote = false;
  } else {
    key = wait_for_key();
  }
  hooks().select_time_class(time_class);
  return key;
}

void input_timed_out() {
  out_newline();
  serial::log_event("Keyboard Time Expired!", true);
  support::request_logoff();
}

void line_input(counted_ref target, uint8_t max_len, bool echo) {
  counted_str<255> saved = output().current_line;  // the prompt on the screen line
  forget_cursor_moved();
  // A field never grows past what its text can hold.
  std::size_t limit = max_len < target.capacity() ? max_len : target.capacity();

  auto redraw = [&] {
    clear_typeahead();
    out_char('\r');
    out_raw(saved);
    line_count().start_page();
  };

  if (line_count() > 3000) redraw();
  line_count().start_page();
  out_default_color();
  out_raw(shown_text(target, echo));
  hooks().check_chat_request();

  key_press key;
  do {
    hooks().check_disconnect_warning();
    if (line_count().aborted()) {
      redraw();
      out_default_color();
      out_raw(shown_text(target, echo));
    }
    key = wait_key();
    out_default_color();
    switch (key.kind) {
      case key_kind::nothing: break;
      case key_kind::output_aborted:
        // A Ctrl-K the interrupt driver (or the local keyboard during
        // output) took has cancelled the output already, and the wait only
        // says so: cancelling again would show a second mark for it.
        if (!line_count().aborted()) {
          platform::interrupts_off();
          cancel_output();
          platform::interrupts_on();
        }
        break;
      case key_kind::no_more_input:
        serial::check_carrier();
        // What the caller typed gives way to the code, so that whoever
        // asked sees the input ended.
        target.clear();
        target.push_back(static_cast<char>(support::no_more_input_code));
        return;
      case key_kind::typed: edit_field(target, limit, key.byte, echo); break;
    }
  } while (!key.is(13) && !run.logoff_requested);

  counted_str<255> line = saved;
  line.append(shown_text(target, echo));
  set_current_line(line);
  forget_cursor_moved();
}

void get_line(counted_ref target, uint8_t max_len) {
  target.clear();
  line_input(target, max_len, true);
}

void request_redisplay() {
  clear_typeahead();
  line_count().abort();
}

uint8_t key_filter(uint8_t key) {
  if (board.dat.all_characters) return key;
  bool refused = key <= 7 || (key >= 10 && key <= 12) || (key >= 14 && key <= 26) || key == 30 ||
                 (key >= 128 && key <= 168) || (key >= 224 && key <= 246) || key >= 251;
  return refused ? 0 : key;
}

counted_str<128> take_word(counted_ref source) {
  support::trim_left(source);
  support::trim_right(source);
  std::size_t end = 0;
  while (end < source.size()) {
    uint8_t c = source.byte(end);
    if (c <= 32 || c == ';' || c == ',') break;
    ++end;
  }
  counted_str<128> word = source.view().substr(0, end);
  source.erase(0, end + 1);  // the word and its one delimiter
  return word;
}

void next_word() {
  line_count().end_stop();
  in.command_word = take_word(command_buffer);
  in.command_value = support::digits_int(in.command_word);
}

void push_back_word() {
  if (!in.command_word.empty()) {
    counted_str<255> joined = in.command_word;
    joined.append(" ");
    joined.append(command_buffer);
    command_buffer = joined;
  }
  support::trim_right(command_buffer);
}

std::string_view command_line() { return command_buffer; }

void set_command_line(std::string_view text) { command_buffer = text; }

void clear_command_line() { command_buffer.clear(); }

void read_command_line() {
  command_buffer.clear();
  std::memset(command_buffer.data(), 0, command_buffer.max_size() + 1);
  get_line(command_buffer, 255);
  support::to_upper(command_buffer);
}

}  // namespace term
