// The standard prompts. They share one look (question in yellow, choices in
// green), one input routine and one page counter, line_count, whose value
// carries the caller's More answer to the rest of a listing.
#include "term/prompts.h"


#include "support/host_data.h"
#include "support/run_state.h"
#include "support/strings.h"
#include "term/hooks.h"
#include "term/input.h"
#include "term/local_screen.h"
#include "term/output.h"

namespace term {

namespace {

using support::board;
using support::run;

constexpr std::string_view translation_table = "VEXXMORE";
constexpr std::string_view more_help = "VEXMORE";
constexpr int16_t more_error_limit = 20;

int16_t page_length() { return board.user.byte(support::usr::page_length); }

bool between(int16_t value, int16_t low, int16_t high) { return value >= low && value <= high; }

}  // namespace

void show_prompt(std::string_view prompt, std::string_view hint) {
  counted_str<255> text = "$YELLOW$";
  text.append(counted_str<80>(prompt));
  text.append(" $GREEN$");
  text.append(counted_str<80>(hint));
  out_text_mac(text);
}

counted_str<255> get_command(int16_t width) {
  read_command_line();
  // The next output starts on the prompt's line, or on a new one. (A Ctrl-K
  // on the way empties the command line.)
  if (width > 0)
    clear_line(static_cast<int16_t>(command_line().size()));
  else
    out_newline();

  // Only the first " NS" (or, without one, the first ";NS") is looked at,
  // and only as the last three characters.
  std::string_view answer = command_line();
  std::size_t p = answer.find(" NS");
  if (p == std::string_view::npos) p = answer.find(";NS");
  if (p != std::string_view::npos && p + 3 == answer.size()) {
    set_command_line(answer.substr(0, p));
    line_count().set_non_stop();
  }
  return command_line();
}

counted_str<255> ask(std::string_view prompt, std::string_view hint) {
  counted_str<80> p = prompt;
  counted_str<80> h = hint;
  show_prompt(p, h);
  get_command(static_cast<int16_t>(p.size() + h.size() + 12));
  hooks().translate(translation_table);
  line_count().start_page();
  return command_line();
}

counted_str<255> ask_plain(std::string_view prompt, std::string_view hint) {
  show_prompt(prompt, hint);
  return get_command(0);
}

counted_str<255> ask_none(std::string_view prompt) { return ask_plain(prompt, "(Enter)=none? "); }

void wait_enter() {
  out_newline();
  set_command_word("");
  clear_command_line();
  ask("Press (Enter) to continue:", "");
}

void pause_if_shown() {
  if (!support::is_expert() && between(line_count(), 2, 999) && !run.no_pauses) wait_enter();
}

void force_more() {
  forget_cursor_moved();
  line_count().force_more(static_cast<uint8_t>(page_length()));
}

bool more_prompt() {
  hooks().check_time_limit();
  if (run.logoff_requested || line_count().stopped()) return true;

  // A display that positioned the cursor has filled the screen down to
  // the cursor's row, whatever it counted.
  uint8_t row = where_y();
  const screen_state& screen = local_screen();
  if (screen.cursor_moved && row > 1 && row < screen.bottom_row && between(line_count(), 2, 99))
    line_count().follow_cursor_row(row);

  int16_t page = page_length();
  if (run.no_pauses || page >= line_count() || page <= 5) return false;

  counted_str<255> saved_buffer = command_line();
  counted_str<255> saved_word = input().command_word;
  counted_str<30> saved_color = colors().current_color;
  int16_t saved_errors = run.input_error_count;
  run.input_error_count = 0;

  bool stop = false;
  for (;;) {
    hooks().count_input_error(more_error_limit);
    line_count().start_page();
    if (support::time_status_at_more(run.run_mode)) hooks().show_time_status();
    ask("More:", "(Enter) or (Y)es, (N)o, (NS)non-stop? ");
    line_count().start_page();
    next_word();

    counted_str<255> word = input().command_word;
    if (word.empty() || word[0] == 'Y') break;
    if (word[0] != 'N' && word[0] != 'F' && word[0] != '?') {
      // A command typed at the prompt stops the listing and stays pending.
      push_back_word();
      word = "NO";
      set_command_word(word);
    }
    if (word[0] == 'N' || run.logoff_requested) {
      if (word[1] == 'S') {
        line_count().set_non_stop();
      } else {
        if (!command_line().empty()) saved_buffer = command_line();
        stop = true;
        line_count().stop();
      }
      break;
    }
    if (word == "?") hooks().show_help(more_help);
    if (word[0] == 'F') clear_command_line();
  }

  run.input_error_count = saved_errors;
  set_command_line(saved_buffer);
  set_command_word(saved_word);
  // The listing goes on in the colour it had.
  resume_color(saved_color);
  forget_cursor_moved();
  return stop;
}

}  // namespace term
