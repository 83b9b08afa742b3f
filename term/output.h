// The output channel: every character shown to the caller passes through
// out_raw, which feeds the caller's line, the capture file, the printer, the
// current-line record and the local screen, counts lines for the More
// prompt and notices an abort.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/counted_str.h"

namespace term {

using support::counted_str;

// Special values of line_count.
inline constexpr int16_t new_page = 1;
inline constexpr int16_t stop_requested = 1000;   // No at a More prompt
inline constexpr int16_t output_aborted = 2000;   // wait_key answers Ctrl-K
inline constexpr int16_t abort_pending = 9000;    // next out_raw shows "^K"
inline constexpr int16_t non_stop = -30000;
inline constexpr int16_t goodbye_non_stop = -10000;

// The output line counter that paces listings for the More prompt: a
// signed 16-bit count whose bands carry the listing's state between the
// layers (a new page, a stop, an abort, non-stop output). Everyone reads
// it; only these operations change it.
class line_counter {
 public:
  constexpr operator int16_t() const { return count_; }

  // As at start-up, before any prompt.
  void reset() { count_ = 0; }
  // A prompt, a line input or a cleared screen: a new page starts.
  void start_page() { count_ = new_page; }
  // One more line shown.
  void count_line();
  // The caller answered No at the More prompt.
  void stop() { count_ = stop_requested; }
  // Output was aborted: waits answer Ctrl-K, line input redraws its line.
  void abort() { count_ = output_aborted; }
  // Ctrl-K: the next output shows the abort mark.
  void set_abort_pending() { count_ = abort_pending; }
  void set_non_stop() { count_ = non_stop; }
  // The goodbye output of a logoff, never paused.
  void set_goodbye_non_stop() { count_ = goodbye_non_stop; }
  // The next More check asks, whatever was counted.
  void force_more(uint8_t page_length) { count_ = static_cast<int16_t>(page_length + 1); }
  // A display that positioned the cursor filled the screen down to its row.
  void follow_cursor_row(uint8_t row) { count_ = row; }
  // A new command after a No starts a new page.
  void end_stop() {
    if (count_ >= stop_requested && count_ < output_aborted) count_ = new_page;
  }
  // An abort stopped the one display it came in.
  void end_abort() {
    if (count_ >= output_aborted) count_ = new_page;
  }

  // The caller stopped the listing (or output was aborted).
  bool stopped() const { return count_ >= stop_requested; }
  bool aborted() const { return count_ >= output_aborted; }
  // The next output shows the abort mark first.
  bool abort_mark_due() const;

 private:
  // Defined by the tests alone, to put the counter at any value.
  friend struct line_counter_test_access;
  int16_t count_ = 0;
};

// The channel's state: read through output(), changed only by the routines
// of this header.
struct output_state {
  line_counter line_count;
  // What was sent since the last leading carriage return: the screen line.
  counted_str<255> current_line;
  // Keys the sysop typed during output (and Shift-F texts): wait_key reads
  // them before any other source.
  counted_str<128> typeahead;
  bool printer_echo = false;
  bool stalled_output_busy = false;  // output_stalled is applying the limits
};
const output_state& output();
// The counter's named operations are its only writers.
line_counter& line_count();
// The first key waiting in typeahead, taken out of it; false when none.
bool take_typeahead(uint8_t& byte);
void clear_typeahead();
// Keys to be taken as if the sysop had typed them, in place of what waits.
void type_ahead(std::string_view keys);
// The screen line as a line input leaves it: its prompt and its field.
void set_current_line(std::string_view text);
// Every character sent also goes to the printer (Alt-P); gives the new
// state.
bool toggle_printer_echo();

// The colours: the escape sent last and the table color_code takes them
// from, read through colors(), changed by the routines below.
struct color_state {
  counted_str<30> current_color;
  counted_str<12> color_table[9] = {"0",      "0;1;31", "0;1;32", "0;1;33", "0;1;34",
                                    "0;1;35", "0;1;36", "0;1;37", "0"};
};
const color_state& colors();
// The default colour's SGR parameters (PCBOARD.DAT's lines 110 and 111).
void set_default_color(std::string_view parameters);
// The text goes on in the colour it had: the escape becomes the current
// one again, and is sent.
void resume_color(std::string_view escape);
// The colour in force on the caller's line, as a listing that knows it
// says before its page check: what the More prompt puts back.
void keep_current_color(std::string_view escape);

void out_raw(std::string_view text);
void out_char(char ch);
void out_newline();
void out_text(std::string_view text);
void out_line(std::string_view text);
void out_text_mac(std::string_view text);
void out_line_mac(std::string_view text);
void out_spaces(int16_t n);
void beep();
void clear_line(int16_t extra);
counted_str<30> color_escape(std::string_view params);
counted_str<20> color_code(int n);
void out_default_color();
counted_str<30> x_code_escape(std::string_view code);
void print_text(std::string_view text);
void cancel_output();
// The serial driver's output has waited for a caller who has neither taken
// nor sent a byte for quiet_seconds: the time limit and the keyboard
// time-out apply as in a wait for a key (the time-out counting that
// silence). True when the call is ending, so the wait gives up.
bool output_stalled(int32_t quiet_seconds);

// Colour numbers of color_code.
enum color : int { default_color = 0, red, green, yellow, blue, magenta, cyan, white, gray };

}  // namespace term
