// Macro substitution: one ordered pass over the macro table, restarted after
// every macro that was found, so that a value holding macro names (a
// caller's name with "$RED$" in it) is expanded in turn. Restarts and
// replacements are bounded, so any text ends.
#include "macros/macros.h"

#include <bit>
#include <charconv>
#include <cstring>

#include "host/exchange_files.h"
#include "host/time_limits.h"
#include "host/user_record.h"
#include "serial/com.h"
#include "support/host_data.h"
#include "support/run_state.h"
#include "support/shell_words.h"
#include "support/strings.h"
#include "term/output.h"
#include "term/prompts.h"

namespace macros {

using support::counted_str;


const std::string_view macro_table[macro_count] = {
    "$DISP-",     "$2$",         "$3$",          "$4$",          "$5W$",        "$6W$",
    "$7L$",       "$8S$",        "$C$",          "$B$",          "$N$",         "$R$",
    "$@$",        "$FIRST$",     "$SCRATCH$",    "$MAIL$",       "$SYSOP$",     "$NAME$",
    "$CONF$",     "$TIME$",      "$NODE$",       "$CONFNUM$",    "@BOARDNAME@", "@BYTELIMIT@",
    "@BYTESLEFT@", "@CITY@",     "@DATAPHONE@",  "@DAYBYTES@",   "@DLBYTES@",   "@DLFILES@",
    "@EXPDATE@",  "@FIRST@",     "@HOMEPHONE@",  "@INCONF@",     "@LASTDATEON@", "@LASTTIMEON@",
    "@NUMCALLS@", "@NUMTIMESON@", "@SECURITY@",  "@SYSDATE@",    "@SYSTIME@",   "@TIMELEFT@",
    "@TIMELIMIT@", "@TIMEUSED@", "@UPBYTES@",    "@UPFILES@",    "@USER@",      "$LASTMSGNO$",
    "$MSGCOUNT$", "$YES$",       "$NO$",         "@EVENT@",      "$RED$",       "$GREEN$",
    "$YELLOW$",   "$BLUE$",      "$MAGENTA$",    "$CYAN$",       "$WHITE$",     "$GRAY$",
    "$DEFAULT$",  "@CLS@",       "$CLREOL$",     "$NONSTOP$",    "@MORE@",      "@WAIT@",
    "$IFMEMBER-", "$PLAY$",      "@X",           "@BEEP@",       "@BPS@",
};


namespace {

enum : int {
  m_disp = 0, m_p2, m_p3, m_p4, m_p5w, m_p6w, m_p7l, m_p8s, m_c, m_b, m_n, m_r, m_at, m_first,
  m_scratch, m_mail, m_sysop, m_name, m_conf, m_time, m_node, m_confnum, m_boardname,
  m_bytelimit, m_bytesleft, m_city, m_dataphone, m_daybytes, m_dlbytes, m_dlfiles, m_expdate,
  m_first2, m_homephone, m_inconf, m_lastdateon, m_lasttimeon, m_numcalls, m_numtimeson,
  m_security, m_sysdate, m_systime, m_timeleft, m_timelimit, m_timeused, m_upbytes, m_upfiles,
  m_user, m_lastmsgno, m_msgcount, m_yes, m_no, m_event, m_red, m_green, m_yellow, m_blue,
  m_magenta, m_cyan, m_white, m_gray, m_default, m_cls, m_clreol, m_nonstop, m_more, m_wait,
  m_ifmember, m_play, m_x, m_beep, m_bps,
};
static_assert(m_bps == macro_count - 1);

// The pass runs 4 to 70 and then 0 to 3, so that the string parameters
// (and "$DISP-") come last and a parameter's text is never expanded again.
constexpr int first_restart_index = 4;

// Each restart goes back to index 4; the count starts at 1 and stops at 20.
constexpr int restart_limit = 20;

using work_text = counted_str<255>;

counted_str<128> grouped(std::string_view digits) { return support::group_thousands(digits); }

// A number in decimal (every figure of a 32-bit one), grouped.
counted_str<128> grouped(int64_t number) {
  char digits[24];
  char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  return grouped(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

counted_str<128> trimmed(std::string_view text) {
  counted_str<128> t = text;
  support::trim_right(t);
  return t;
}

counted_str<128> connect_speed() {
  return trimmed(support::board.pcb.text(support::sys::connect_text));
}

// A setting PCBOARD.DAT may not give: null means the name stays as written.
bool saved_value(const support::saved_text& saved, counted_str<128>& value) {
  if (saved.is_null()) return false;
  value = trimmed(saved.view());
  return true;
}

counted_str<128> kbytes_figure(std::string_view number) {
  counted_str<128> text = number;
  text += "k";
  return grouped(text);
}

// The value of macro i, or false when it has none and stays in the text.
// Action macros act here and give the empty text.
bool macro_value(int i, counted_str<128>& value) {
  using namespace support;
  const auto& pcb = board.pcb;
  const auto& user = board.user;
  switch (i) {
    case m_disp: return false;
    case m_p2: value = params.p2; return true;
    case m_p3: value = params.p3; return true;
    case m_p4: value = params.p4; return true;
    case m_p5w: value = grouped(params.p5w); return true;
    case m_p6w: value = grouped(params.p6w); return true;
    case m_p7l: value = grouped(params.p7l); return true;
    case m_p8s: value = grouped(mbf_single_to_text(params.p8s)); return true;
    case m_c:
    case m_bps: value = connect_speed(); return true;
    case m_b: value = trimmed(pcb.text(sys::baud_text)); return true;
    case m_n: value = grouped(serial::port().port_number); return true;
    case m_r: value = host::door_file_names().door_result_path; return true;
    case m_at:
      value = "@";
      value += run.system_dir;
      value += "\\$DOOR.NAM";
      return true;
    case m_first:
    case m_first2: value = run.caller_first_name; return true;
    case m_scratch: value = host::door_file_names().scratch_name; return true;
    case m_mail: value = host::door_file_names().mail_name; return true;
    case m_sysop: return saved_value(board.dat.sysop_name, value);
    case m_name:
    case m_user: value = run.caller_full_name; return true;
    case m_conf: value = grouped(user.byte(usr::conf_macro_byte)); return true;
    case m_time:
    case m_timeleft: value = grouped(host::minutes_left()); return true;
    case m_node: return saved_value(board.dat.node_text, value);
    case m_confnum: value = grouped(run.caller_conference); return true;
    case m_boardname: return saved_value(board.dat.board_name, value);
    case m_bytelimit:
      if (pcb.word(sys::kbytes_allowed) == 32767) value = "Unlimited";
      else value = kbytes_figure(int_to_text(pcb.signed_word(sys::kbytes_allowed)));
      return true;
    case m_bytesleft:
      if (pcb.word(sys::kbytes_allowed) == 32767) value = "Unlimited";
      else value = kbytes_figure(word_to_text(host::kbytes_left()));
      return true;
    case m_city: value = trimmed(user.text(usr::city)); return true;
    case m_dataphone: value = trimmed(user.text(usr::data_phone)); return true;
    case m_daybytes: value = grouped(mbf_kbytes(user.at(usr::bytes_today))); return true;
    case m_dlbytes: value = grouped(mbf_kbytes(user.at(usr::total_downloaded))); return true;
    case m_dlfiles: value = grouped(user.signed_word(usr::downloads)); return true;
    case m_expdate: value = yymmdd_to_mmddyy(user.text(usr::expiration_date)); return true;
    case m_homephone: value = trimmed(user.text(usr::home_phone)); return true;
    case m_inconf: value.clear(); return true;
    case m_lastdateon: value = yymmdd_to_mmddyy(user.text(usr::last_date_on)); return true;
    case m_lasttimeon: value = user.text(usr::last_time_on); return true;
    case m_numcalls: value = "-1"; return true;
    case m_numtimeson: value = grouped(user.signed_word(usr::times_on)); return true;
    case m_security: value = grouped(run.caller_security); return true;
    case m_sysdate: value = today_mmddyy(); return true;
    case m_systime: value = now_hhmm(); return true;
    case m_timelimit: value = grouped(pcb.signed_word(sys::time_allowed)); return true;
    case m_timeused: value = grouped(host::minutes_used()); return true;
    case m_upbytes: value = grouped(mbf_kbytes(user.at(usr::total_uploaded))); return true;
    case m_upfiles: value = grouped(user.signed_word(usr::uploads)); return true;
    case m_lastmsgno:
    case m_msgcount: value = "0"; return true;
    case m_yes: value = "YES"; return true;
    case m_no: value = "NO"; return true;
    case m_event: value = board.dat.event_time; return true;
    case m_red: value = term::color_code(term::red); return true;
    case m_green: value = term::color_code(term::green); return true;
    case m_yellow: value = term::color_code(term::yellow); return true;
    case m_blue: value = term::color_code(term::blue); return true;
    case m_magenta: value = term::color_code(term::magenta); return true;
    case m_cyan: value = term::color_code(term::cyan); return true;
    case m_white: value = term::color_code(term::white); return true;
    case m_gray: value = term::color_code(term::gray); return true;
    case m_default: value = term::color_code(term::default_color); return true;
    case m_cls:
      // Sent whether or not the caller has graphics: the form feed clears
      // a plain terminal, the escape an ANSI one.
      value = std::string_view("\x1b[2J\x0c\x0d \x0d");
      term::line_count().start_page();
      return true;
    case m_clreol: value = "\x1b[K"; return true;
    case m_nonstop:
      term::line_count().set_non_stop();
      value.clear();
      return true;
    case m_more:
      term::force_more();
      value.clear();
      return true;
    case m_wait:
      term::wait_enter();
      value.clear();
      return true;
    case m_play: value = run.home_dir; return true;
    case m_beep:
      term::beep();
      value.clear();
      return true;
    default: return false;
  }
}

// Macros whose every further occurrence is removed once they have acted.
bool removed_after_use(int i) { return (i >= m_cls && i <= m_wait) || i == m_beep; }

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// "@X" codes from the first one on: each valid code (upper-case hex digits
// only) is replaced, with up to ten of its copies, by its escape; the first
// invalid one becomes "@x", stays visible and ends the step.
void expand_x_codes(work_text& work, std::size_t at) {
  while (at != std::string_view::npos) {
    if (at + 3 < work.size() && is_hex_digit(work[at + 2]) && is_hex_digit(work[at + 3])) {
      counted_str<4> code = work.view().substr(at, 4);
      support::replace_all(work, code, term::x_code_escape(code));
      at = work.view().find("@X", at + 1);
    } else {
      work[at + 1] = 'x';
      return;
    }
  }
}

// Bit 7 of byte 119 + 5 x n of the membership table. The door never loads
// the table, so without one every test answers "NO ": it cannot vouch for a
// membership it was never told of.
bool is_member(uint16_t conference) {
  if (conference > support::board.dat.highest_conf) return false;
  std::size_t byte = 119 + 5 * std::size_t{conference};
  return byte < sizeof params.membership_table && (params.membership_table[byte] & 0x80) != 0;
}

// "$IFMEMBER-" + digits + one closing character becomes "YES" or "NO ".
// Each test answers for its own number (up to ten tests per step), where
// replacing every copy of the name by the first test's answer would leave
// the later tests' digits in the text. A conference beyond the highest one
// is answered "NO ": nobody is a member of a conference that is not there.
void expand_membership_tests(work_text& work, std::size_t at) {
  constexpr std::string_view name = "$IFMEMBER-";
  for (int round = 0; round < 10 && at != std::string_view::npos; ++round) {
    std::size_t end = at + name.size();
    uint16_t conference = 0;
    while (end < work.size() && work[end] >= '0' && work[end] <= '9') {
      conference = static_cast<uint16_t>(conference * 10 + (work[end] - '0'));
      ++end;
    }
    if (end < work.size()) ++end;  // the closing character, whatever it is
    std::string_view answer = is_member(conference) ? "YES" : "NO ";
    counted_str<255> joined = work.view().substr(0, at);
    joined += answer;
    joined += work.view().substr(end);
    work = joined;
    at = work.view().find(name);
  }
}

// Processes macro i, whose name the text holds.
void process_macro(int i, work_text& work) {
  std::string_view name = macro_table[i];
  std::size_t at = work.view().find(name);
  if (at == std::string_view::npos) return;
  if (i == m_x) {
    expand_x_codes(work, at);
  } else if (i == m_ifmember) {
    expand_membership_tests(work, at);
  } else {
    counted_str<128> value;
    if (macro_value(i, value)) support::replace_all(work, name, value);
    if (removed_after_use(i)) support::replace_all(work, name, "");
  }
}

constexpr int pass_order_of(int step) {
  return step < macro_count - first_restart_index ? step + first_restart_index
                                                  : step - (macro_count - first_restart_index);
}

// The steps of the pass whose names a text holds, one bit per step.
struct present_steps {
  uint64_t bits[2] = {};
  void set(int step) { bits[step / 64] |= uint64_t{1} << (step % 64); }
  void keep_only(const present_steps& allowed) {
    bits[0] &= allowed.bits[0];
    bits[1] &= allowed.bits[1];
  }
  // The first step from this one on whose name is present; macro_count
  // when none is.
  int next_from(int step) const {
    for (int word = step / 64; word < 2; ++word) {
      uint64_t rest = bits[word];
      if (word == step / 64) rest &= ~uint64_t{0} << (step % 64);
      if (rest) return word * 64 + std::countr_zero(rest);
    }
    return macro_count;
  }
};

// Which names a text holds, found in one scan of its "$" and "@" marks:
// the pass asks after every name in turn, and most are absent.
class name_finder {
 public:
  name_finder() {
    for (int step = 0; step < macro_count; ++step) {
      std::string_view name = macro_table[pass_order_of(step)];
      auto& slot = candidates_[key(name[0], name[1])];
      slot.steps[slot.count++] = static_cast<uint8_t>(step);
    }
  }
  present_steps present_in(std::string_view text) const {
    present_steps present;
    for (std::size_t at = 0; at + 1 < text.size(); ++at) {
      if (text[at] != '$' && text[at] != '@') continue;
      const auto& slot = candidates_[key(text[at], text[at + 1])];
      for (uint8_t n = 0; n < slot.count; ++n) {
        std::string_view name = macro_table[pass_order_of(slot.steps[n])];
        if (text.substr(at, name.size()) == name) present.set(slot.steps[n]);
      }
    }
    return present;
  }

 private:
  static std::size_t key(char mark, char next) {
    return (mark == '@' ? 256u : 0u) + static_cast<uint8_t>(next);
  }
  struct slot {
    uint8_t count = 0;
    uint8_t steps[8] = {};  // no two-character start is shared by more
  };
  slot candidates_[512];
};

// What a caller may write into a text that later callers are shown (a
// last-caller message, a caller's name): colours, as callers expect them,
// and the reader's own first name, which the reports' templates greet with.
// Nothing that shows the board's paths and files or anyone's data, nothing
// that acts on the reader's screen.
present_steps caller_text_steps() {
  present_steps allowed;
  for (int step = 0; step < macro_count; ++step) {
    int i = pass_order_of(step);
    if ((i >= m_red && i <= m_default) || i == m_x || i == m_first || i == m_first2) allowed.set(step);
  }
  return allowed;
}

// The pass, over the steps `only` names (every step when it is null).
void expand_steps(support::counted_ref text, const present_steps* only) {
  // Most lines hold no macro at all: they go out without a pass.
  if (!std::memchr(text.data(), '$', text.size()) && !std::memchr(text.data(), '@', text.size()))
    return;
  // A line written to the capture file in the host's own "{...}" form is
  // kept as it stands when the caller has a language set.
  if (support::run.capture_on && support::board.pcb.ch(support::sys::language_field) != ' ' &&
      text[0] == '{')
    return;

  static const name_finder finder;
  work_text work = text.view();
  auto present_now = [&] {
    present_steps present = finder.present_in(work);
    if (only) present.keep_only(*only);
    return present;
  };
  present_steps present = present_now();
  int restarts = 1;
  // Steps whose names are absent do nothing: the pass goes straight to the
  // next one present.
  for (int step = present.next_from(0); step < macro_count; step = present.next_from(step)) {
    int i = pass_order_of(step);
    process_macro(i, work);
    present = present_now();
    if (i > first_restart_index && restarts < restart_limit) {
      ++restarts;
      step = 0;
    } else {
      ++step;
    }
  }
  text.assign(work);
}

}  // namespace

void expand_macros(support::counted_ref text) { expand_steps(text, nullptr); }

void expand_caller_text(support::counted_ref text) {
  static const present_steps allowed = caller_text_steps();
  expand_steps(text, &allowed);
}

namespace {

// The length of the macro reference at the start of text: the longest name
// of the table found there, with the characters that belong to it (the two
// digits of an @X code, the number and closing character of $IFMEMBER-); 0
// when none starts there.
std::size_t macro_reference_at(std::string_view text) {
  std::size_t longest = 0;
  int found = -1;
  for (int i = 0; i < macro_count; ++i) {
    std::string_view name = macro_table[i];
    if (name.size() > longest && text.substr(0, name.size()) == name) {
      longest = name.size();
      found = i;
    }
  }
  if (found == m_x) return text.size() >= 4 && is_hex_digit(text[2]) && is_hex_digit(text[3]) ? 4 : 0;
  if (found == m_ifmember) {
    std::size_t end = longest;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    return end < text.size() ? end + 1 : end;
  }
  return longest;
}

}  // namespace

void expand_command_macros(support::counted_ref text) {
  std::string_view line = text.view();
  std::string expanded;
  std::size_t at = 0;
  while (at < line.size()) {
    std::size_t length = (line[at] == '$' || line[at] == '@') ? macro_reference_at(line.substr(at)) : 0;
    if (length == 0) {
      expanded += line[at++];
      continue;
    }
    counted_str<255> value = line.substr(at, length);
    expand_macros(value);
    expanded += support::shell_word(value);
    at += length;
  }
  text.assign(expanded);
}

}  // namespace macros
