// The sysop chat, the node status list and chat requests from other nodes.
//
// The node file belongs to the board: every node rewrites its own record at
// any time, so it is only ever read, a block of records at a time, and a
// file that is missing or cannot be read simply shows nothing.
#include "sysop/chat.h"

#include <cstring>
#include <string>

#include "host/exit_log.h"
#include "host/time_limits.h"
#include "macros/display.h"
#include "platform/state_reset.h"
#include "support/dos_file.h"
#include "support/host_data.h"
#include "support/macro_params.h"
#include "support/records.h"
#include "support/run_state.h"
#include "support/strings.h"
#include "term/input.h"
#include "term/local_screen.h"
#include "term/output.h"
#include "term/prompts.h"

namespace sysop {

namespace {

struct chat_state {
  bool chat_requests_on = true;
  int32_t last_request_check = 0;
};
chat_state chat;

[[maybe_unused]] const bool registered =
    platform::register_reset(platform::layer::sysop, [] { chat = chat_state{}; });

}  // namespace

bool chat_requests_on() { return chat.chat_requests_on; }

namespace {

using support::board;
using support::counted_str;
using support::run;

constexpr uint16_t records_per_read = 20;
constexpr int32_t seconds_per_day = 86400;
constexpr char chat_time_class = '7';

// One record of the node file.
struct node_record {
  static constexpr uint16_t size = 53;
  uint8_t bytes[size] = {};

  char status() const { return static_cast<char>(bytes[0]); }
  std::string_view number() const { return text(2, 2); }
  std::string_view name() const { return text(4, 25); }
  std::string_view city() const { return text(29, 24); }
  // A blank first character of the number marks a record nobody uses.
  bool unused() const { return bytes[2] == ' '; }

 private:
  std::string_view text(std::size_t offset, std::size_t width) const {
    return {reinterpret_cast<const char*>(bytes) + offset, width};
  }
};

struct node_status_text {
  char letter;
  std::string_view text;
};
constexpr node_status_text status_texts[] = {
    {' ', "No caller online"},     {'A', "Available for Chat"},   {'D', "Running a DOOR"},
    {'E', "Entering a Message"},   {'G', "Group Chat"},           {'L', "Logoff Pending"},
    {'O', "Logging Into System"},  {'P', "Paging the Sysop"},     {'R', "Chat Request Sent"},
    {'T', "Transfering a File"},   {'U', "Unavailable for Chat"}, {'X', "Drop to DOS Pending"},
    {'@', "Node going down"},
};

std::string_view status_text(char letter) {
  for (const auto& s : status_texts)
    if (s.letter == letter) return s.text;
  return "Chatting with node";
}

counted_str<128> trimmed(std::string_view text) {
  counted_str<128> t = text;
  support::trim_right(t);
  return t;
}

bool open_node_file(support::record_file& file) {
  support::rf_open(file, board.dat.node_file.view(), records_per_read, node_record::size);
  return !support::record_status();
}

// One key of the chat, shown to both sides.
// An abort shows as the Ctrl-K it is.
void chat_key(support::key_press key, uint8_t previous) {
  if (key.kind == support::key_kind::nothing || key.kind == support::key_kind::no_more_input) return;
  switch (key.byte) {
    case 10:
    case 26:
    case 27:
      break;
    case ' ':
      if (term::where_x() > 78)
        term::out_newline();
      else
        term::out_spaces(1);
      break;
    case 8:
    case 127:
      if (term::where_x() > 1) term::out_text("\x08 \x08");
      break;
    case 13: term::out_newline(); break;
    default:
      // Word wrap: a word begun near the end of the line starts the next one.
      if ((previous == ' ' && term::where_x() > 68) || term::where_x() > 78) term::out_newline();
      term::out_char(static_cast<char>(key.byte));
      break;
  }
}

}  // namespace

void sysop_chat() {
  if (run.chat_active) return;
  run.chat_active = true;
  board.pcb.set_text(support::sys::display_flag, "-1");

  term::out_newline();
  term::out_newline();
  support::console_write("Press (ESC) to exit chat mode.  ");
  host::log_event("Sysop CHAT active at @SYSTIME@", true);
  macros::show_file("VEXCHAT");

  uint8_t previous = '?';
  for (;;) {
    term::line_count().start_page();
    host::select_time_class(chat_time_class);
    // A key taken from typeahead leaves the flag as it was; typeahead only
    // ever holds the sysop's keys.
    term::forget_key_source();
    support::key_press key = term::wait_key();
    bool callers = term::input().waiting_remote;
    term::out_text_mac(callers ? "$WHITE$" : "$GREEN$");
    chat_key(key, previous);
    previous = key.byte;
    if ((key.is(27) && !callers) || key.kind == support::key_kind::no_more_input) break;
  }

  term::out_newline();
  host::log_event("Sysop CHAT ended at @SYSTIME@", true);
  term::out_newline();
  run.chat_active = false;
}

void node_status_list() {
  support::record_file file;
  if (!open_node_file(file)) return;

  term::out_newline();
  term::out_line_mac("Node          Status                     Caller");
  term::out_line("----   ---------------------   -------------------------");

  node_record record;
  for (;;) {
    support::rf_read(file, record.bytes);
    if (support::record_status()) break;
    if (record.unused() || term::more_prompt()) continue;

    support::params.p2 = record.number();
    term::out_text_mac("$RED$ $2$    ");
    counted_str<255> shown = "$GREEN$";
    shown += support::pad_to(status_text(record.status()), 21);
    term::out_text_mac(shown);
    support::params.p3 = trimmed(record.name());
    term::out_text_mac("   $CYAN$$3$");
    if (record.city()[0] != ' ') {
      counted_str<128> city = " - ";
      city += trimmed(record.city());
      term::out_text(city);
    }
    // Clears what a longer line left there, with or without graphics.
    term::out_raw("\x1b[K");
    term::out_newline();
  }
  support::rf_close(file);
}

void check_chat_request() {
  if (!board.dat.networked || !chat.chat_requests_on) return;

  int32_t now = support::secs_since_midnight();
  if (now < chat.last_request_check) now += seconds_per_day;
  if (chat.last_request_check + board.dat.node_poll_interval > now) return;
  // Kept as a second of the day, so that a call across a second midnight
  // still finds the interval over.
  chat.last_request_check = now % seconds_per_day;

  support::record_file file;
  if (!open_node_file(file)) return;
  int16_t this_node = support::digits_int(board.dat.node_text.view());

  node_record record;
  bool announced = false;
  for (;;) {
    support::rf_read(file, record.bytes);
    if (support::record_status()) break;
    if (record.unused() || support::digits_int(record.number()) != this_node) continue;
    uint16_t requesting_node = support::rf_current(file);
    // This node's own record carries its own number: no request from itself.
    if (requesting_node == static_cast<uint16_t>(this_node)) continue;

    term::clear_line(0);
    support::params.p3 = trimmed(record.name());
    support::params.p5w = requesting_node;
    term::out_text_mac("$RED$($3$) on node ($5W$) wants to CHAT with you!");
    term::beep();
    term::out_newline();
    macros::show_file("VEXREQ");
    chat.chat_requests_on = false;
    announced = true;
  }
  support::rf_close(file);
  // Once the scan is over: a redisplay asked for after the first request
  // would read as a cancelled output and stop the screen of the next.
  if (announced) term::request_redisplay();
}

}  // namespace sysop
