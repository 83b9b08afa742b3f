// DOOR32.SYS, DOOR.SYS and DORINFOn.DEF read into one description of the
// caller; the lines and their defaults are tabled in drop_file.h.
#include "host/drop_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "platform/services.h"
#include "support/dos_file.h"
#include "support/false_alarms.h"

namespace host {

namespace {

using support::counted_str;

constexpr std::size_t line_cap = 255;
// A drop file is a few hundred bytes; one that has not given the lines
// wanted by this point is something else (a log, a device, a binary).
constexpr uint32_t byte_budget = 65536;
constexpr uint8_t ctrl_z = 0x1A;
constexpr std::size_t shown_cap = 24;

using raw_line = counted_str<line_cap>;

// The lines of a file up to the last one the format reads.
struct file_lines {
  std::vector<raw_line> lines;
  bool too_large = false;  // the budget ran out before the lines wanted
};

// Takes the file's bytes in pieces, as they are read, and keeps lines until
// it has the ones wanted; the rest of the file is never read.
class line_collector {
 public:
  explicit line_collector(std::size_t wanted) : wanted_(wanted) {}

  // False once no more bytes are wanted.
  bool take(std::string_view bytes) {
    for (char c : bytes) {
      if (done_) return false;
      if (++consumed_ > byte_budget) {
        result_.too_large = true;
        done_ = true;
        return false;
      }
      auto byte = static_cast<uint8_t>(c);
      if (byte == ctrl_z) {
        finish();
        return false;
      }
      if (c == '\r') continue;
      if (c == '\n') {
        end_line();
        continue;
      }
      in_line_ = true;
      current_.push_back(c);  // beyond the cap the byte is dropped
    }
    return !done_;
  }

  // The end of the data: a last line without a line end still counts.
  void finish() {
    if (!done_ && in_line_) end_line();
    done_ = true;
  }

  file_lines& result() { return result_; }

 private:
  void end_line() {
    result_.lines.push_back(current_);
    current_.clear();
    in_line_ = false;
    if (result_.lines.size() >= wanted_) done_ = true;
  }

  std::size_t wanted_;
  file_lines result_;
  raw_line current_;
  bool in_line_ = false;
  bool done_ = false;
  uint32_t consumed_ = 0;
};

bool is_control(uint8_t byte) { return byte < 0x20 || byte == 0x7F; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Blanks and control bytes off both ends.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && static_cast<uint8_t>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<uint8_t>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

// A text fit for the screen and the logs: control bytes become blanks,
// then the blanks at either end go.
std::string clean_text(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (is_control(static_cast<uint8_t>(c))) c = ' ';
  return std::string(trimmed(out));
}

// A line as a message quotes it: short, and with its control bytes shown
// as '?'.
std::string shown(std::string_view text) {
  std::string out;
  for (char c : text.substr(0, shown_cap)) out.push_back(is_control(static_cast<uint8_t>(c)) ? '?' : c);
  if (text.size() > shown_cap) out.append("...");
  return out;
}

bool same_upper(std::string_view text, std::string_view upper_text) {
  if (text.size() != upper_text.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (upper(text[i]) != upper_text[i]) return false;
  return true;
}

std::string_view base_name(std::string_view dos_name) {
  std::size_t cut = dos_name.find_last_of("\\/:");
  return cut == std::string_view::npos ? dos_name : dos_name.substr(cut + 1);
}

// Whole decimal digits (blanks around them allowed) within [low, high].
bool whole_number(std::string_view text, int64_t low, int64_t high, int64_t& value) {
  text = trimmed(text);
  if (text.empty()) return false;
  value = 0;
  for (char c : text) {
    if (!is_digit(c)) return false;
    value = value * 10 + (c - '0');
    if (value > high) return false;
  }
  return value >= low;
}

// The digits a line begins with ("2400 BAUD,N,8,1", "38400"), whatever
// follows them.
bool leading_number(std::string_view text, int64_t high, int64_t& value) {
  text = trimmed(text);
  std::size_t n = 0;
  value = 0;
  while (n < text.size() && is_digit(text[n])) {
    value = value * 10 + (text[n] - '0');
    if (value > high) return false;
    ++n;
  }
  return n > 0;
}

// Digits at text[at...] up to a non-digit; false for none or more than max.
bool digit_run(std::string_view text, std::size_t& at, std::size_t max, int& value) {
  std::size_t start = at;
  value = 0;
  while (at < text.size() && is_digit(text[at]) && at - start < max) value = value * 10 + (text[at++] - '0');
  return at > start && (at == text.size() || !is_digit(text[at]));
}

counted_str<2> two_digit_text(int value) {
  char digits[2] = {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
  return counted_str<2>(std::string_view(digits, 2));
}

// MM/DD/YY (or with '-' or '.', or a four-digit year) as YYMMDD; all zeros
// as 000000.
bool date_value(std::string_view text, counted_str<6>& yymmdd) {
  text = trimmed(text);
  std::size_t at = 0;
  int month = 0, day = 0, year = 0;
  auto separator = [&] {
    if (at >= text.size() || (text[at] != '/' && text[at] != '-' && text[at] != '.')) return false;
    ++at;
    return true;
  };
  if (!digit_run(text, at, 2, month) || !separator() || !digit_run(text, at, 2, day) || !separator()) return false;
  std::size_t year_start = at;
  if (!digit_run(text, at, 4, year) || at != text.size()) return false;
  std::size_t year_digits = at - year_start;
  if (year_digits != 2 && year_digits != 4) return false;
  if (month == 0 && day == 0 && year == 0) {
    yymmdd = "000000";
    return true;
  }
  if (month < 1 || month > 12 || day < 1 || day > 31) return false;
  yymmdd = two_digit_text(year);
  yymmdd += two_digit_text(month);
  yymmdd += two_digit_text(day);
  return true;
}

bool time_value(std::string_view text, counted_str<5>& hh_mm) {
  text = trimmed(text);
  std::size_t at = 0;
  int hours = 0, minutes = 0;
  if (!digit_run(text, at, 2, hours) || at >= text.size() || text[at] != ':') return false;
  std::size_t minute_start = ++at;
  if (!digit_run(text, at, 2, minutes) || at != text.size() || at - minute_start != 2) return false;
  if (hours > 23 || minutes > 59) return false;
  hh_mm = two_digit_text(hours);
  hh_mm += ":";
  hh_mm += two_digit_text(minutes);
  return true;
}

// "COM1:" (DOOR.SYS) or "COM1" (DORINFO), either with or without the
// colon, in any case; 0 is local.
bool com_value(std::string_view text, int& port) {
  text = trimmed(text);
  if (text.size() < 4 || !same_upper(text.substr(0, 3), "COM")) return false;
  text.remove_prefix(3);
  if (text.back() == ':') text.remove_suffix(1);
  int64_t value = 0;
  if (!whole_number(text, 0, 8, value) || trimmed(text).size() != text.size()) return false;
  port = static_cast<int>(value);
  return true;
}

// Reads the named lines of one file in order; the first fault is kept and
// every later read changes nothing.
class field_reader {
 public:
  field_reader(const file_lines& lines, std::string_view label) : file_(lines), label_(label) {}

  bool failed() const { return !error_.message.empty(); }
  const drop_error& error() const { return error_; }

  // The line's text; nothing when it is missing or blank.
  const raw_line* line(uint16_t n) {
    if (failed()) return nullptr;
    if (n > file_.lines.size()) {
      if (file_.too_large)
        fail_at(n, "more than 64 KB of text before this line; a drop file is a few hundred bytes");
      return nullptr;
    }
    const raw_line& text = file_.lines[n - 1];
    return trimmed(text).empty() ? nullptr : &text;
  }

  // A required line that is missing or blank.
  void missing(uint16_t n, std::string_view expected) {
    if (failed()) return;
    std::string why = std::string(expected) + " was expected, ";
    if (n <= file_.lines.size())
      why += "found an empty line";
    else if (file_.lines.empty())
      why += "the file is empty";
    else
      why += "the file ends at line " + std::to_string(file_.lines.size());
    fail_at(n, why);
  }

  void wrong(uint16_t n, std::string_view expected, std::string_view found) {
    fail_at(n, std::string(expected) + " was expected, found \"" + shown(found) + "\"");
  }

  template <class T>
  bool number(uint16_t n, std::string_view what, int64_t low, int64_t high, T& out, bool required = false) {
    std::string expected = std::string(what) + " " + std::to_string(low) + " to " + std::to_string(high);
    const raw_line* text = line(n);
    if (!text) {
      if (required) missing(n, expected);
      return false;
    }
    int64_t value = 0;
    if (!whole_number(*text, low, high, value)) {
      wrong(n, expected, *text);
      return false;
    }
    out = static_cast<T>(value);
    return true;
  }

  void baud(uint16_t n, uint32_t& out) {
    const raw_line* text = line(n);
    if (!text) return;
    int64_t value = 0;
    if (!leading_number(*text, 999999999, value))
      wrong(n, "a baud rate 0 to 999999999", *text);
    else
      out = static_cast<uint32_t>(value);
  }

  template <std::size_t N>
  void text(uint16_t n, counted_str<N>& out) {
    const raw_line* text = line(n);
    if (!text) return;
    out = clean_text(*text);
    // A cut may have ended the text on a blank.
    while (out.back() == ' ') out.pop_back();
  }

  void yes_no(uint16_t n, bool& out) {
    const raw_line* text = line(n);
    if (!text) return;
    char first = upper(trimmed(*text).front());
    if (first == 'Y' || first == 'N')
      out = first == 'Y';
    else
      wrong(n, "Y or N", *text);
  }

  void date(uint16_t n, counted_str<6>& out) {
    const raw_line* text = line(n);
    if (text && !date_value(*text, out)) wrong(n, "a date MM/DD/YY", *text);
  }

  void time(uint16_t n, counted_str<5>& out) {
    const raw_line* text = line(n);
    if (text && !time_value(*text, out)) wrong(n, "a time HH:MM", *text);
  }

  // A COM port line; required in both formats that have one. colon: the
  // format writes "COM1:", and messages say so.
  void com_port(uint16_t n, bool colon, drop_line& out) {
    std::string_view expected = colon ? "COM0: to COM8:" : "COM0 to COM8";
    const raw_line* text = line(n);
    if (!text) return missing(n, expected);
    int port = 0;
    if (!com_value(*text, port)) return wrong(n, expected, *text);
    out = drop_line{};
    if (port == 0) return;
    out.kind = drop_line_kind::com_port;
    out.com_port = static_cast<uint8_t>(port);
  }

  // A caller needs a name: the real one or the alias.
  void need_name(const drop_caller& caller, uint16_t name_line, uint16_t alias_line) {
    if (failed() || !caller.real_name.empty() || !caller.alias.empty()) return;
    std::string expected = "the caller's name";
    if (alias_line) expected += " (here or on line " + std::to_string(alias_line) + ")";
    missing(name_line, expected);
  }

 private:
  void fail_at(uint16_t n, const std::string& why) {
    if (failed()) return;
    error_.line = n;
    error_.message = std::string(label_) + " line " + std::to_string(n) + ": " + why;
  }

  const file_lines& file_;
  std::string_view label_;
  drop_error error_;
};

counted_str<30> first_word(std::string_view name) {
  std::size_t blank = name.find(' ');
  return counted_str<30>(name.substr(0, blank));
}

void read_door32(field_reader& f, drop_caller& c, bool handle_unused) {
  int comm_type = 0;
  f.number(1, "a comm type", 0, 2, comm_type, true);
  if (comm_type != 0 && !f.failed()) {
    c.line.kind = drop_line_kind::descriptor;
    c.line.telnet = comm_type == 2;
    if (!handle_unused) f.number(2, "a descriptor number", 0, max_drop_descriptor, c.line.descriptor, true);
  }
  f.baud(3, c.baud);
  f.number(5, "a user record number", 0, 65535, c.user_number);
  f.text(6, c.real_name);
  f.text(7, c.alias);
  f.need_name(c, 6, 7);
  f.number(8, "a security level", 0, 65535, c.security);
  f.number(9, "a number of minutes", 0, 65535, c.minutes_left);
  int emulation = 1;
  f.number(10, "an emulation", 0, 4, emulation);
  c.graphics = emulation == 0 ? drop_graphics::none : drop_graphics::ansi;
  f.number(11, "a node number", 0, 65535, c.node);
  c.first_name = first_word(c.real_name);
}

void read_door_sys(field_reader& f, drop_caller& c) {
  f.com_port(1, true, c.line);
  f.baud(2, c.baud);
  f.number(4, "a node number", 0, 65535, c.node);
  f.yes_no(6, c.display_on);
  f.yes_no(7, c.printer_on);
  f.yes_no(8, c.page_bell_on);
  f.yes_no(9, c.caller_alarm_on);
  f.text(10, c.real_name);
  f.text(11, c.city);
  f.text(12, c.home_phone);
  f.text(13, c.data_phone);
  f.number(15, "a security level", 0, 65535, c.security);
  f.number(16, "a number of calls", 0, 65535, c.times_on);
  f.date(17, c.last_date_on);
  f.number(19, "a number of minutes", 0, 65535, c.minutes_left);
  if (const raw_line* text = f.line(20)) {
    std::string mode = clean_text(*text);
    for (char& ch : mode) ch = upper(ch);
    if (mode == "GR" || mode == "RIP")
      c.graphics = drop_graphics::ansi;
    else if (mode == "NG")
      c.graphics = drop_graphics::none;
    else if (mode == "7E")
      c.graphics = drop_graphics::seven_bit;
    else
      f.wrong(20, "GR, NG or 7E", *text);
  }
  f.number(21, "a page length", 0, 255, c.page_length);
  f.yes_no(22, c.expert);
  f.date(25, c.expiry_date);
  f.number(26, "a user record number", 0, 65535, c.user_number);
  f.text(35, c.sysop_name);
  f.text(36, c.alias);
  f.time(37, c.event_time);
  f.need_name(c, 10, 36);
  c.first_name = first_word(c.real_name);
}

// DORINFO3.DEF belongs to node 3.
uint16_t dorinfo_node(std::string_view label) {
  std::string_view base = base_name(label);
  int64_t node = 0;
  if (base.size() > 11 && whole_number(base.substr(7, base.size() - 11), 1, 65535, node))
    return static_cast<uint16_t>(node);
  return 1;
}

void read_dorinfo(field_reader& f, drop_caller& c, std::string_view label) {
  f.text(1, c.bbs_name);
  counted_str<60> sysop_first, sysop_last;
  f.text(2, sysop_first);
  f.text(3, sysop_last);
  c.sysop_name = sysop_first;
  if (!sysop_last.empty()) {
    if (!c.sysop_name.empty()) c.sysop_name += " ";
    c.sysop_name += sysop_last;
  }
  f.com_port(4, false, c.line);
  f.baud(5, c.baud);
  counted_str<60> first, last;
  f.text(7, first);
  if (first.empty()) f.missing(7, "the caller's first name");
  f.text(8, last);
  c.first_name = first;
  c.real_name = first;
  if (!last.empty()) {
    c.real_name += " ";
    c.real_name += last;
  }
  f.text(9, c.city);
  int graphics = 1;
  f.number(10, "a graphics setting", 0, 2, graphics);
  c.graphics = graphics == 0 ? drop_graphics::none : drop_graphics::ansi;
  f.number(11, "a security level", 0, 65535, c.security);
  f.number(12, "a number of minutes", 0, 65535, c.minutes_left);
  c.node = dorinfo_node(label);
}

// The last line each format reads.
std::size_t lines_wanted(drop_kind kind) {
  switch (kind) {
    case drop_kind::door32_sys: return 11;
    case drop_kind::door_sys: return 37;
    case drop_kind::dorinfo: return 12;
    default: return 0;
  }
}

drop_result parse_lines(const file_lines& lines, drop_kind kind, std::string_view label, bool handle_unused) {
  drop_result result;
  result.caller.kind = kind;
  field_reader fields(lines, label);
  switch (kind) {
    case drop_kind::door32_sys: read_door32(fields, result.caller, handle_unused); break;
    case drop_kind::door_sys: read_door_sys(fields, result.caller); break;
    case drop_kind::dorinfo: read_dorinfo(fields, result.caller, label); break;
    default: break;
  }
  result.error = fields.error();
  return result;
}

drop_result file_fault(std::string_view label, const std::string& why) {
  drop_result result;
  result.error.message = std::string(label) + ": " + why;
  return result;
}

// The label of messages: the file's own name, made safe to show.
std::string label_of(std::string_view dos_name, drop_kind kind) {
  std::string_view base = base_name(dos_name);
  return base.empty() ? std::string(drop_kind_name(kind)) : shown(base);
}

bool readable_kind(drop_kind kind) { return lines_wanted(kind) != 0; }

// A file (not a directory) of that name, matched as the file layer matches.
bool file_there(std::string_view dos_name) {
  platform::file_system* fs = platform::active().files;
  constexpr uint8_t files_only =
      platform::attr_read_only | platform::attr_hidden | platform::attr_system | platform::attr_archive;
  return fs && fs->find_first(dos_name, files_only);
}

// False for a name the host resolves to anything but a plain file; a name
// that does not resolve is left to the open, which says so.
bool plain_file_or_missing(std::string_view dos_name) {
  platform::file_system* fs = platform::active().files;
  if (!fs) return true;
  std::string path = fs->host_path(dos_name);
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return true;
  return S_ISREG(st.st_mode);
}

bool has_wildcard(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

std::string joined(std::string_view dir, std::string_view name) {
  std::string path(dir);
  // A host path keeps its own separator; a DOS one gets a backslash.
  char separator = dir.find('/') != std::string_view::npos && dir.find('\\') == std::string_view::npos ? '/' : '\\';
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += separator;
  path.append(name);
  return path;
}

// The directory part of a file's name: up to its last separator (a root's
// separator kept), or up to and with a drive's colon.
std::string_view directory_of(std::string_view dos_name) {
  std::size_t cut = dos_name.find_last_of("\\/:");
  if (cut == std::string_view::npos) return {};
  if (dos_name[cut] == ':') return dos_name.substr(0, cut + 1);
  if (cut == 0) return dos_name.substr(0, 1);
  return dos_name.substr(0, cut);
}

}  // namespace

std::string_view drop_kind_name(drop_kind kind) {
  switch (kind) {
    case drop_kind::pcboard_sys: return "PCBOARD.SYS";
    case drop_kind::door32_sys: return "DOOR32.SYS";
    case drop_kind::door_sys: return "DOOR.SYS";
    case drop_kind::dorinfo: return "DORINFO1.DEF";
    default: return "";
  }
}

drop_result parse_drop_file(std::string_view bytes, drop_kind kind, std::string_view label, bool handle_unused) {
  if (!readable_kind(kind)) return file_fault(label, "not a drop file this reader knows");
  line_collector collector(lines_wanted(kind));
  collector.take(bytes);
  collector.finish();
  return parse_lines(collector.result(), kind, label, handle_unused);
}

drop_result read_drop_file(std::string_view dos_name, drop_kind kind, bool handle_unused) {
  std::string label = label_of(dos_name, kind);
  if (!readable_kind(kind)) return file_fault(label, "not a drop file this reader knows");
  // A pipe would hold the door at its open until something writes to it, a
  // device would feed it for ever: a drop file is a file.
  if (!plain_file_or_missing(dos_name)) return file_fault(label, "not a plain file (a pipe, a device or a directory)");
  int16_t handle = support::file_open(dos_name, 0);
  if (handle == -1)
    return file_fault(label, "the file cannot be opened (DOS error " + std::to_string(support::file_layer().result_word) + ")");
  line_collector collector(lines_wanted(kind));
  char buffer[512];
  for (;;) {
    int32_t n = support::file_read(handle, buffer, sizeof buffer);
    if (n < 0) {
      uint16_t error = support::file_layer().last_dos_error;
      support::file_close(handle);
      return file_fault(label, "the file cannot be read (DOS error " + std::to_string(error) + ")");
    }
    if (n == 0 || !collector.take(std::string_view(buffer, static_cast<std::size_t>(n)))) break;
  }
  support::file_close(handle);
  collector.finish();
  return parse_lines(collector.result(), kind, label, handle_unused);
}

drop_kind drop_kind_of_name(std::string_view dos_name) {
  std::string_view base = base_name(dos_name);
  if (same_upper(base, "PCBOARD.SYS")) return drop_kind::pcboard_sys;
  if (same_upper(base, "DOOR32.SYS")) return drop_kind::door32_sys;
  if (same_upper(base, "DOOR.SYS")) return drop_kind::door_sys;
  if (base.size() >= 12 && base.size() <= 14 && same_upper(base.substr(0, 7), "DORINFO") &&
      same_upper(base.substr(base.size() - 4), ".DEF")) {
    for (char c : base.substr(7, base.size() - 11)) {
      char u = upper(c);
      if (!is_digit(u) && (u < 'A' || u > 'Z')) return drop_kind::none;
    }
    return drop_kind::dorinfo;
  }
  return drop_kind::none;
}

drop_file_place find_drop_file(std::string_view word, uint16_t node) {
  drop_file_place place;
  if (!has_wildcard(word) && !word.empty() && file_there(word)) {
    place.kind = drop_kind_of_name(word);
    FALSE_ALARM_GCC_STRING_RESTRICT_BEGIN
    if (place.kind == drop_kind::none) {
      place.error = "\"" + shown(word) + "\" is not a drop file: PCBOARD.SYS, DOOR32.SYS, DOOR.SYS or DORINFOn.DEF was expected";
    } else {
      place.dos_name = word;
      place.directory = directory_of(word);
    }
    FALSE_ALARM_GCC_STRING_RESTRICT_END
    return place;
  }
  place.directory = word;
  std::string dorinfo = node >= 1 ? "DORINFO" + std::to_string(node) + ".DEF" : "DORINFO1.DEF";
  const std::string_view candidates[] = {
      {"PCBOARD.SYS"}, {"DOOR32.SYS"}, {"DOOR.SYS"}, dorinfo};
  const drop_kind kinds[] = {drop_kind::pcboard_sys, drop_kind::door32_sys, drop_kind::door_sys, drop_kind::dorinfo};
  for (std::size_t i = 0; i < std::size(candidates); ++i) {
    std::string name = joined(word, candidates[i]);
    if (file_there(name)) {
      place.kind = kinds[i];
      place.dos_name = name;
      return place;
    }
  }
  return place;
}

bool descriptor_is_open(int32_t descriptor) {
  if (descriptor < 0) return false;
  return ::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF;
}

}  // namespace host
