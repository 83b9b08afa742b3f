// Shell command lines run from the end-to-end tests, and a tmux pane of the
// test's own: what the tests need to drive the tools a sysop installs with
// and to look at a call the way a real terminal shows it.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace e2e_shell {

// One word for sh, whatever it holds: single quotes leave everything as it
// is but a single quote, which is closed, escaped and opened again.
inline std::string shell_quoted(const std::string& text) {
  std::string q = "'";
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct command_result {
  int status = -1;  // the exit status, -1 when it did not exit
  std::string output;
};

// Runs a shell command line; its standard output (and whatever it sends
// there of its standard error).
inline command_result run_command(const std::string& command) {
  command_result r;
  if (FILE* p = popen(command.c_str(), "r")) {
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, p)) > 0) r.output.append(chunk, n);
    const int status = pclose(p);
    if (status != -1 && WIFEXITED(status)) r.status = WEXITSTATUS(status);
  }
  return r;
}

// Whether the shell finds the program, for skipping what needs it.
inline bool have(const std::string& program) {
  return run_command("command -v " + program + " >/dev/null 2>&1").status == 0;
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// How the pane's terminal takes its text: as tmux finds it in the test's
// environment, or as UTF-8 whatever the test's locale (a UTF-8 locale for
// the server, and -u so it does not guess from the environment).
enum class pane_text { as_found, utf8 };

// One tmux server of the test's own (its own socket, so the sysop's own
// tmux is never touched), with one pane of 80 x 25 running a command.
class tmux_pane {
 public:
  // `name` goes into the socket's name, to tell whose server is left over.
  explicit tmux_pane(const std::string& name, pane_text text = pane_text::as_found) : utf8_(text == pane_text::utf8) {
    static std::atomic<int> count{0};
    socket_ = "quillet-e2e-" + name + "-" + std::to_string(getpid()) + "-" + std::to_string(count++);
  }
  ~tmux_pane() {
    tmux("kill-server 2>/dev/null");
    // The server leaves its socket behind.
    if (!socket_path_.empty()) ::unlink(socket_path_.c_str());
  }
  tmux_pane(const tmux_pane&) = delete;
  tmux_pane& operator=(const tmux_pane&) = delete;

  std::string tmux(const std::string& arguments) const {
    return run_command(std::string("env -u TMUX ") + (utf8_ ? "LANG=C.UTF-8 tmux -u" : "tmux") + " -L " + socket_ +
                       " -f /dev/null " + arguments)
        .output;
  }
  // The pane runs `command` (a shell command line) in `dir`, or where the
  // test runs when no directory is given; the pane closes when it ends.
  void start(const std::string& command, const std::string& dir = "") {
    tmux("new-session -d -s pane -x 80 -y 25 " + (dir.empty() ? std::string() : "-c " + shell_quoted(dir) + " ") +
         shell_quoted(command));
    socket_path_ = tmux("display -p '#{socket_path}'");
    while (!socket_path_.empty() && socket_path_.back() == '\n') socket_path_.pop_back();
  }
  // Text typed into the pane as it is, no key names looked up in it.
  void type(const std::string& text) const { tmux("send-keys -t pane -l " + shell_quoted(text)); }
  void enter() const { key("Enter"); }
  void type_line(const std::string& text) const {
    type(text);
    enter();
  }
  // A key by tmux's name for it (F5, Enter).
  void key(const std::string& name) const { tmux("send-keys -t pane " + name); }
  std::string text(bool escapes = false) const {
    return tmux(std::string("capture-pane -p ") + (escapes ? "-e " : "") + "-t pane");
  }
  std::vector<std::string> rows() const { return lines_of(text()); }
  // Alternate screen, cursor shown.
  std::string flags() const { return tmux("display -p -t pane '#{alternate_on} #{cursor_flag}'"); }

  // Waits until the pane shows the text after `after` (when given).
  bool wait_for(const std::string& wanted, const std::string& after = "",
                std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    for (auto end = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < end;) {
      std::string shown = text();
      std::size_t from = after.empty() ? 0 : shown.find(after);
      if (from != std::string::npos && shown.find(wanted, from) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "the pane does not show \"" << wanted << "\"" << (after.empty() ? "" : " after \"" + after + "\"")
                  << "; it shows:\n"
                  << text();
    return false;
  }

 private:
  bool utf8_;
  std::string socket_;
  std::string socket_path_;
};

}  // namespace e2e_shell
