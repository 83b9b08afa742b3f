// Colour escapes: a colour number or a four-character @X code turned into an
// ANSI escape, empty when the caller has no ANSI graphics.
#include "platform/state_reset.h"
#include "support/run_state.h"
#include "term/local_screen.h"
#include "term/output.h"

namespace term {

namespace {

color_state palette;

[[maybe_unused]] const bool registered =
    platform::register_reset(platform::layer::term, [] { palette = color_state{}; });

// PC attribute colours (index 0-15) as SGR parameters. The upper half of the
// foreground digit is bold, of the background digit blink; foreground 7 and
// background 0 are the terminal's defaults and add nothing.
constexpr std::string_view foreground_codes[16] = {
    ";30", ";34", ";32", ";36", ";31", ";35", ";33", "",
    ";1;30", ";1;34", ";1;32", ";1;36", ";1;31", ";1;35", ";1;33", ";1"};
constexpr std::string_view background_codes[16] = {
    "", ";44", ";42", ";46", ";41", ";45", ";43", ";47",
    ";5", ";5;44", ";5;42", ";5;46", ";5;41", ";5;45", ";5;43", ";5;47"};

// "0"-"9" give 0-9 and "A"-"F" 10-15; anything else falls outside 0-15.
int hex_digit_value(char c) {
  int v = static_cast<uint8_t>(c) - 48;
  if (v > 9) v -= 7;
  return v;
}

}  // namespace

const color_state& colors() { return palette; }

void set_default_color(std::string_view parameters) { palette.color_table[default_color] = parameters; }

void resume_color(std::string_view escape) {
  palette.current_color = escape;
  out_raw(palette.current_color);
}

void keep_current_color(std::string_view escape) { palette.current_color = escape; }

counted_str<30> color_escape(std::string_view params) {
  counted_str<30> escape;
  if (support::run.graphics_on) {
    escape = "\x1b[";
    escape.append(params);
    escape.append("m");
  }
  palette.current_color = escape;
  return escape;
}

counted_str<20> color_code(int n) {
  if (n < 0 || n > 8) return {};
  return color_escape(palette.color_table[n]);
}

void out_default_color() { out_raw(color_code(default_color)); }

counted_str<30> x_code_escape(std::string_view code) {
  if (code.size() < 4) return {};
  int background = hex_digit_value(code[2]);
  int foreground = hex_digit_value(code[3]);
  if (background == 0 && foreground == 0) {
    save_attr();
    return {};
  }
  if (background == 15 && foreground == 15) {
    foreground = local_screen().remembered_attr % 16;
    background = local_screen().remembered_attr / 16;
  }
  if (background < 0 || background > 15 || foreground < 0 || foreground > 15) return {};
  counted_str<30> params = "0";
  params.append(foreground_codes[foreground]);
  params.append(background_codes[background]);
  return color_escape(params);
}

}  // namespace term
