// A Hayes-style modem for the off-hook sequence: it echoes what it is sent
// (when echo is on) and answers each command line ended by CR with the
// reply a test scripts for it, or with nothing (a silent modem).
//
// feed() is the modem itself; scripted_modem_line puts it on a fake line
// for unit tests, and pump_modem() runs it on the master side of a
// pseudo-terminal for the end-to-end tests.
#pragma once

#include <unistd.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/doubles/fake_line.h"

namespace serial_test {

struct modem_script {
  bool echo = true;
  // Reply to each command line, by its text; "" (the bare CR) included.
  std::map<std::string, std::string> replies;
  // The reply to a command not in the table; empty: the modem stays silent.
  std::string otherwise;
};

class modem {
 public:
  explicit modem(modem_script script) : script_(std::move(script)) {}

  // What the door sent; returns what the modem sends back.
  std::string feed(std::string_view bytes) {
    std::string back;
    for (char c : bytes) {
      if (script_.echo) back.push_back(c);
      if (c != '\r') {
        if (c != '\n') line_.push_back(c);
        continue;
      }
      commands.push_back(line_);
      auto it = script_.replies.find(line_);
      const std::string& reply = it != script_.replies.end() ? it->second : script_.otherwise;
      if (!reply.empty()) back += "\r\n" + reply + "\r\n";
      line_.clear();
    }
    return back;
  }

  // Every command line it was given, the bare CR as "".
  std::vector<std::string> commands;

 private:
  modem_script script_;
  std::string line_;
};

// The modem on a fake line: what the UART sends reaches it at each flush,
// and its answer is on the line at once.
class scripted_modem_line : public platform::fake_line {
 public:
  explicit scripted_modem_line(modem_script script) : the_modem(std::move(script)) {}
  void flush() override {
    std::string sent(reinterpret_cast<const char*>(out()), out_len);
    consume_out(out_len);
    type(the_modem.feed(sent));
  }
  modem the_modem;
};

// Runs the modem on a descriptor (a pseudo-terminal's master) for whatever
// has arrived: the number of bytes it answered, or -1 once the other side
// has gone.
inline long pump_modem(modem& m, int fd) {
  char buf[512];
  ssize_t n = read(fd, buf, sizeof buf);
  if (n == 0) return -1;
  if (n < 0) return 0;  // nothing now
  std::string answer = m.feed(std::string_view(buf, static_cast<std::size_t>(n)));
  if (!answer.empty() && write(fd, answer.data(), answer.size()) != static_cast<ssize_t>(answer.size()))
    return -1;
  return static_cast<long>(answer.size());
}

}  // namespace serial_test
