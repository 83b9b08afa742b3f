// One call on a board of its own, for the end-to-end tests of display files,
// help topics, the translation table and the programs it runs: the board's
// files written from named fields, the door started with the caller on a
// socket pair, and the steps a caller takes to reach the door's prompts.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/testhost/testhost.h"

namespace e2e_display {

using namespace testhost;
using namespace std::chrono_literals;

// What the caller reads once the colour escapes are taken out.
inline std::string without_escapes(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      i += 2;
      while (i < text.size() && !(text[i] >= 0x40 && text[i] <= 0x7e)) ++i;
      continue;
    }
    out += text[i];
  }
  return out;
}

inline bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

inline std::size_t count_of(std::string_view text, std::string_view part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Lines of a DOS text file, each ended by CR LF.
inline std::string dos_text(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  return text;
}

// Numbered lines "LINE 01" ... for files that must fill pages.
inline std::vector<std::string> numbered_lines(int count, std::string_view prefix = "LINE ") {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i) {
    std::string n = std::to_string(i);
    if (n.size() < 2) n = "0" + n;
    lines.push_back(std::string(prefix) + n);
  }
  return lines;
}

// An executable shell script in the board (or anywhere).
inline bool write_script(const board& b, std::string_view name, std::string_view body) {
  if (!b.write(name, "#!/bin/sh\n" + std::string(body))) return false;
  return ::chmod(b.path(name).c_str(), 0755) == 0;
}

// The caller JOHN DOE on record 2 (level 10, graphics, 23 lines a page),
// logged on at 10:00; the door starts at 10:05 on a clock running fast, so
// the pauses of the closing line and of a fatal error take a moment only.
class door_call {
 public:
  static constexpr int clock_factor = 30;

  board b;
  board_files files;
  // Lines of FSEC, the file-security list of PCBOARD.DAT line 33, written
  // at start: empty, so it covers nothing; nothing means no list at all.
  std::optional<std::vector<std::string>> list_lines = std::vector<std::string>{};

  door_call() { new_call(); }

  // Another call on the same board: a new line and a new door process.
  void new_call() {
    door_.reset();
    line_ = std::make_unique<caller_line>();
    door_ = std::make_unique<door_runner>(b);
  }
  caller_line& line() { return *line_; }
  door_runner& door() { return *door_; }
  user_record& caller() { return files.users.record(2); }

  // Writes the board's files (and FSEC) and starts the door.
  bool start(call_site where = {}) {
    if (!files.write_to(b)) return false;
    if (list_lines && !b.write("FSEC", dos_text(*list_lines))) return false;
    door().args(door_words()).line(line()).clock(clock_at(1992, 5, 26, 10, 5, 0, clock_factor));
    return door().start(where);
  }

  bool wait(std::string_view text, call_site where = {}) { return line().wait_for(text, where); }
  bool type(std::string_view text, call_site where = {}) { return line().type(text, where); }
  bool type_line(std::string_view text, call_site where = {}) { return line().type_line(text, where); }

  // The prompts, as they end on the caller's screen.
  static constexpr std::string_view press_enter = "Press (Enter) to continue: ";
  static constexpr std::string_view more = "(NS)non-stop? ";
  static constexpr std::string_view menu = "uit ? ";
  static constexpr std::string_view none_hint = "(Enter)=none? ";

  // From the welcome screen's pause to the menu.
  bool welcome_to_menu(call_site where = {}) {
    return wait(press_enter, where) && type_line("", where) && wait(menu, where);
  }
  // Q at the menu: the door closes and exits.
  exit_status quit(call_site where = {}) {
    type_line("Q", where);
    return door().wait_exit(where);
  }

  // What the caller has received so far, without colour escapes; and from
  // a mark on.
  std::string seen() const { return without_escapes(line_->text()); }
  std::size_t mark() const { return line_->text().size(); }
  std::string since(std::size_t at) const { return without_escapes(line_->text().substr(at)); }

  // The caller log's lines (PCBOARD.DAT line 30, C:\CALLER).
  std::vector<std::string> caller_log() const {
    auto lines = b.read_lines("CALLER");
    return lines ? lines->lines : std::vector<std::string>{};
  }
  std::string caller_log_text() const {
    std::string all;
    for (const auto& l : caller_log()) all += l + "\n";
    return all;
  }

 private:
  // Destroyed door first: its line outlives it.
  std::unique_ptr<caller_line> line_;
  std::unique_ptr<door_runner> door_;
};

// The position the door has reached in a file it holds open, from
// /proc/PID/fdinfo; nothing when the door does not hold the file open.
inline std::optional<long long> open_file_position(pid_t pid, const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path wanted = fs::canonical(path, ec);
  if (ec) return std::nullopt;
  const std::string fd_dir = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : fs::directory_iterator(fd_dir, ec)) {
    std::error_code link_ec;
    const fs::path target = fs::read_symlink(entry.path(), link_ec);
    if (link_ec || target != wanted) continue;
    const auto info = read_file("/proc/" + std::to_string(pid) + "/fdinfo/" + entry.path().filename().string());
    if (!info) continue;
    const auto pos = info->find("pos:");
    if (pos == std::string::npos) continue;
    return std::atoll(info->c_str() + pos + 4);
  }
  return std::nullopt;
}

}  // namespace e2e_display
