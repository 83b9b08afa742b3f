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

struct output_state {
  int16_t line_count = 0;
  counted_str<255> current_line;
  counted_str<128> typeahead;
  counted_str<30> current_color;
  counted_str<12> color_table[9] = {"0",      "0;1;31", "0;1;32", "0;1;33", "0;1;34",
                                    "0;1;35", "0;1;36", "0;1;37", "0"};
  bool printer_echo = false;
  uint8_t remembered_attr = 0;
};
extern output_state out;
void reset_output();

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

// Colour numbers of color_code.
enum color : int { default_color = 0, red, green, yellow, blue, magenta, cyan, white, gray };

}  // namespace term
