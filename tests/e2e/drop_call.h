// A call from a board of today: the door's configuration and welcome on a
// board of their own, a drop file (DOOR32.SYS, DOOR.SYS or DORINFO1.DEF)
// where the board puts it, and no PCBOARD.SYS or USERS file; every file
// the board holds before the call, to show what the call changed.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/serial_call.h"

namespace drop_e2e {

using namespace testhost;

// 10:05:10 on 05-26-92, at the real speed: a call of a few seconds stays in
// the minute it began (one minute used).
inline std::string call_clock(int speed = 0) { return clock_at(1992, 5, 26, 10, 5, 10, speed); }

inline const std::vector<std::string> report_names = {"LASTCALL.ANS", "LASTCALL.TXT", "LASTSYS.TXT"};

// Every file under a directory by its name inside it ("NODE1/DOOR.SYS"),
// with its bytes.
inline std::map<std::string, std::string> files_under(const board& b, const std::string& subdir = "") {
  std::map<std::string, std::string> files;
  for (const std::string& name : b.list(subdir)) {
    const std::string inside = subdir.empty() ? name : subdir + "/" + name;
    if (name.back() == '/') {
      for (auto& [n, bytes] : files_under(b, inside.substr(0, inside.size() - 1))) files[n] = bytes;
    } else {
      // A pipe is named, never read: reading it would wait for a writer.
      struct stat st;
      const bool plain = ::stat(b.path(inside).c_str(), &st) == 0 && S_ISREG(st.st_mode);
      files[inside] = plain ? b.read(inside).value_or("<unreadable>") : "<not a plain file>";
    }
  }
  return files;
}

// The names a call added, removed or changed, sorted.
inline std::vector<std::string> changed(const std::map<std::string, std::string>& before,
                                        const std::map<std::string, std::string>& after) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : after) {
    auto was = before.find(name);
    if (was == before.end() || was->second != bytes) names.push_back(name);
  }
  for (const auto& [name, bytes] : before)
    if (!after.count(name)) names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

// What the caller received with the telnet protocol taken out: commands
// and negotiations gone, a doubled 0FFh one, CR NUL a CR.
inline std::string without_telnet(std::string_view wire) {
  std::string data;
  for (std::size_t i = 0; i < wire.size(); ++i) {
    const auto b = static_cast<uint8_t>(wire[i]);
    if (b == 0xFF && i + 1 < wire.size()) {
      const auto command = static_cast<uint8_t>(wire[i + 1]);
      if (command == 0xFF) {
        data.push_back('\xFF');
        ++i;
      } else if (command >= 251) {
        i += 2;  // WILL, WONT, DO, DONT and the option
      } else if (command == 250) {
        const std::size_t end = wire.find("\xFF\xF0", i);
        i = end == std::string_view::npos ? wire.size() : end + 1;
      } else {
        ++i;
      }
      continue;
    }
    if (b == 0 && !data.empty() && data.back() == '\r') continue;
    data.push_back(static_cast<char>(b));
  }
  return data;
}

// The telnet client's side of the door's offer: binary both ways, the
// server's echo and no go-ahead.
inline const std::string telnet_agreement("\xFF\xFD\x00\xFF\xFB\x00\xFF\xFD\x01\xFF\xFD\x03", 12);

// The board: QUILLET.CFG and QWELCOME in its directory (drive C:), the
// reports written there, a drop file written by the test.
struct drop_board {
  board b;
  door_config config;
  std::string welcome = "Hi\r\n";
  std::map<std::string, std::string> before;

  // Writes the board and the drop file (name inside the board, any case),
  // then takes stock of every file.
  bool lay_out(const std::string& drop_name, const std::string& drop_bytes) {
    if (!b.write("QUILLET.CFG", config.bytes()) || !b.write("QWELCOME", welcome) || !b.write(drop_name, drop_bytes))
      return false;
    before = files_under(b);
    return true;
  }
  // What the call changed in the board's directory, beyond `allowed`.
  std::vector<std::string> changed_besides(const std::vector<std::string>& allowed) const {
    std::vector<std::string> names;
    for (const std::string& name : changed(before, files_under(b)))
      if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) names.push_back(name);
    return names;
  }
};

}  // namespace drop_e2e
