// Help topics: a help file is a display file in topics (":NAME" headers)
// and sections ending in "~" (a topic question) or "~~" (Enter, then the
// file from the top). A topic is found by reading the file again from its
// first line until a header begins with the name asked for.
#include "macros/display_state.h"
#include "macros/macros.h"
#include "support/run_state.h"
#include "support/strings.h"
#include "term/input.h"
#include "term/output.h"
#include "term/prompts.h"

namespace macros {

using support::counted_str;

namespace {

// The header of the topic searched for turns showing on, as an empty line.
void search_line(display_state& display) {
  std::string_view line = display.line;
  if (line.empty() || line[0] != ':') return;
  std::string_view name = line.substr(1);
  if (name.substr(0, display.topic.size()) != display.topic.view()) return;
  display.showing = true;
  display.topic = name;
}

void ask_topic(display_state& display) {
  counted_str<60> prompt;
  if (display.topic.empty()) {
    prompt = "Topic:";
  } else {
    prompt = "[";
    prompt += display.topic;
    prompt += "] Subtopic:";
  }
  counted_str<255> answer = term::ask_none(prompt);
  // When the call is ending every prompt answers at once; the display
  // must not go round the file again.
  if (answer.empty() || support::run.logoff_requested) {
    display.ended = true;
    return;
  }
  support::to_upper(answer);
  if (!display.topic.empty()) display.topic += " ";
  display.topic += answer;
  term::clear_command_line();
  display.showing = false;
  rewind_display(display);
}

}  // namespace

void help_line(display_state& display) {
  if (!display.showing) {
    search_line(display);
    return;
  }
  std::string_view line = display.line;
  // A question leaves the board's default colour on the caller's line.
  if (!line.empty() && line[0] == '~') display.colour_in_force.clear();
  if (line.substr(0, 2) == "~~") {
    term::wait_enter();
    display.topic.clear();
    rewind_display(display);
    if (support::run.logoff_requested) display.ended = true;
  } else if (!line.empty() && line[0] == '~') {
    ask_topic(display);
  } else if (!line.empty() && line[0] == ':') {
    // Another topic's header: where this topic ends, not shown.
  } else {
    counted_str<255> text = line;
    expand_macros(text);
    send_text(display, text);
  }
}

void help_topic_missing(display_state& display) {
  term::out_line("Sorry, help topic not available.");
  rewind_display(display);
  display.topic.clear();
  display.showing = true;
}

}  // namespace macros
