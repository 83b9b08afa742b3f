// The state of one display, shared by the display loop and the help rules
// that take over its lines in help mode. Lives for one display_file call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "macros/display.h"
#include "support/counted_str.h"
#include "support/memory.h"

namespace macros {

struct display_state {
  display_mode mode = display_mode::plain;
  std::string base_name;  // whole, as given
  support::counted_str<8> security_text;
  std::string chosen_name;
  bool found = false;
  int16_t handle = -1;
  support::dos_block buffer = nullptr;
  uint16_t buffer_size = 0;
  uint16_t fill = 0;
  uint16_t position = 0;
  support::counted_str<255> line;
  uint32_t line_count = 0;  // lines ended so far
  bool macros_on = true;
  // A file callers wrote (a last-caller report): only the macros a caller
  // may use are expanded, and no line of it switches the display.
  bool caller_text = false;
  // Off only while a help topic is searched for.
  bool showing = true;
  support::counted_str<40> topic;
  bool ended = false;
  // The screen shown while the call ends: only a caller who has gone (or a
  // Ctrl-K) stops it.
  bool ending_call = false;
  // The colour escapes the display has sent since the last one that set
  // every attribute afresh: the colour in force on the caller's line, which
  // the page check's More prompt puts back. Empty while the display has set
  // none (the prompt leaves the board's default colour).
  support::counted_str<30> colour_in_force;
  // Set by every rewind: the file is read again from its first byte.
  bool rewound = false;
};

// Sends a text of the display (expanded already) to the caller, keeping
// the colour it leaves in force.
void send_text(display_state& display, std::string_view text);
// The help rules for one line of a help display, searching or showing.
void help_line(display_state& display);
// The end of the file was reached while a topic was searched for.
void help_topic_missing(display_state& display);
// Back to the first byte of the file.
void rewind_display(display_state& display);

}  // namespace macros
