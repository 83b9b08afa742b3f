// What a sysop installs: `cmake --install` of this build into a staging
// directory (DESTDIR) holds the door, its manual pages and the sample
// board; the staged door runs a local call on a board the staged tool lays
// out; `cpack -G DEB` packs the same files. And the sample-board tool's
// command line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/shell_session.h"
#include "tests/testhost/sample_board.h"
#include "tests/testhost/testhost.h"

using namespace testhost;
using e2e_shell::command_result;
using e2e_shell::have;
using e2e_shell::run_command;
using e2e_shell::shell_quoted;

namespace {

// Every file below root, as paths relative to it.
std::set<std::string> files_under(const std::string& root, const std::string& relative = "") {
  std::set<std::string> files;
  for (const auto& name : list_dir(root + "/" + relative)) {
    if (name.back() == '/') {
      auto below = files_under(root, relative + name);
      files.insert(below.begin(), below.end());
    } else {
      files.insert(relative + name);
    }
  }
  return files;
}

// The names of the settings the README's table documents (TARVIK_COM1 ..
// TARVIK_COM8 as one), for holding the manual page to the same list.
std::set<std::string> readme_settings() {
  std::set<std::string> names;
  const auto readme = read_file(std::string(QUILLET_SOURCE_DIR) + "/README.md");
  if (!readme) return names;
  for (std::size_t at = readme->find("| `TARVIK_"); at != std::string::npos;
       at = readme->find("| `TARVIK_", at + 1)) {
    const std::size_t start = at + 3;
    std::size_t end = start;
    while (end < readme->size() && (std::isupper(static_cast<unsigned char>((*readme)[end])) ||
                                    std::isdigit(static_cast<unsigned char>((*readme)[end])) ||
                                    (*readme)[end] == '_'))
      ++end;
    names.insert(readme->substr(start, end - start));
  }
  return names;
}

const std::vector<std::string> sections = {"NAME",  "SYNOPSIS",    "DESCRIPTION", "CONFIGURATION FILE",
                                           "ENVIRONMENT", "EXIT STATUS", "FILES", "SYSOP KEYS",
                                           "EXAMPLES"};

// A manual page renders with no warning from man or groff, and what it
// shows; empty on a warning (recorded as a failure).
std::string rendered_page(const std::string& page) {
  const command_result warnings = run_command("man --warnings -l " + shell_quoted(page) + " 2>&1 >/dev/null");
  EXPECT_EQ(warnings.output, "") << page;
  const bool compressed = page.size() > 3 && page.substr(page.size() - 3) == ".gz";
  const command_result groff = run_command(
      (compressed ? "zcat " + shell_quoted(page) + " | groff" : "groff <" + shell_quoted(page)) + " -man -ww -z 2>&1");
  EXPECT_EQ(groff.output, "") << page;
  const command_result text = run_command("MANWIDTH=80 man -l " + shell_quoted(page) + " 2>/dev/null");
  EXPECT_EQ(text.status, 0) << page;
  return warnings.output.empty() && groff.output.empty() ? text.output : std::string();
}

TEST(Install, TheStagedTreeHoldsTheDoorItsManualAndABoardItRunsACallOn) {
  ASSERT_TRUE(have("man") && have("groff")) << "man-db and groff are needed (scripts/setup.sh)";
  board stage;
  const std::string root = stage.path("root");
  const command_result install =
      run_command("DESTDIR=" + shell_quoted(root) + " " + shell_quoted(CMAKE_PROGRAM) + " --install " +
                  shell_quoted(QUILLET_BUILD_DIR) + " --prefix /usr/local 2>&1");
  ASSERT_EQ(install.status, 0) << install.output;

  const std::string prefix = root + "/usr/local/";
  const std::set<std::string> installed = files_under(prefix);
  std::set<std::string> expected = {"bin/quillet", "bin/quillet-sample-board", "share/man/man1/quillet.1.gz",
                                    "share/man/man1/quillet-sample-board.1.gz", "share/doc/quillet/README.md"};
  for (const auto& name : list_dir(sample_board_source())) expected.insert("share/quillet/board/" + name);
  EXPECT_EQ(installed, expected);
  EXPECT_EQ(::access((prefix + "bin/quillet").c_str(), X_OK), 0);

  // The manual page renders cleanly and covers the command line, every
  // setting of the README and the line options.
  const std::string page = rendered_page(prefix + "share/man/man1/quillet.1.gz");
  EXPECT_NE(page.find("quillet CONFIG_FILE SYSTEM_DIR [RUNMODE] [LOCAL]"), std::string::npos) << page;
  for (const auto& section : sections) EXPECT_NE(page.find("\n" + section + "\n"), std::string::npos) << section;
  const auto settings = readme_settings();
  EXPECT_GE(settings.size(), 9u);
  for (const auto& setting : settings) EXPECT_NE(page.find(setting), std::string::npos) << setting;
  for (const char* option : {"telnet", "utf8", "baud=N", "16450", "$door.err", "99"})
    EXPECT_NE(page.find(option), std::string::npos) << option;
  EXPECT_NE(rendered_page(prefix + "share/man/man1/quillet-sample-board.1.gz").find("quillet-sample-board"),
            std::string::npos);
  // The page in the source tree, as a reader of the repository sees it.
  EXPECT_NE(rendered_page(std::string(QUILLET_SOURCE_DIR) + "/doc/quillet.1"), "");

  // The staged tool lays the board out from the staged data, and the staged
  // door runs a local call there to its menu.
  const std::string dir = stage.path("board");
  door_runner tool;
  tool.program(prefix + "bin/quillet-sample-board").args({dir});
  ASSERT_TRUE(tool.start());
  ASSERT_EQ(tool.wait_exit().code, 0) << tool.errors();
  door_runner door;
  door.program(prefix + "bin/quillet").working_dir(dir).args({"QUILLET.CFG", "C:\\", "LOCAL"});
  ASSERT_TRUE(door.start());
  ASSERT_TRUE(door.wait_for("THE QUILLET SAMPLE BOARD"));
  ASSERT_TRUE(door.wait_for("Press (Enter) to continue: "));
  door.enter();
  ASSERT_TRUE(door.wait_for("uit ? "));
  door.type_line("Q");
  const exit_status s = door.wait_exit();
  EXPECT_TRUE(s.exited && s.code == 0) << s;

  // The Debian package holds the same files under /usr.
  if (!have("dpkg-deb")) GTEST_SKIP() << "no dpkg-deb: the Debian package is not built";
  const std::string packages = stage.path("packages");
  const command_result pack =
      run_command("cd " + shell_quoted(stage.dir()) + " && " + shell_quoted(CPACK_PROGRAM) + " --config " +
                  shell_quoted(std::string(QUILLET_BUILD_DIR) + "/CPackConfig.cmake") + " -G DEB -B " +
                  shell_quoted(packages) + " 2>&1");
  ASSERT_EQ(pack.status, 0) << pack.output;
  std::string deb;
  for (const auto& name : list_dir(packages))
    if (name.size() > 4 && name.substr(name.size() - 4) == ".deb") deb = packages + "/" + name;
  ASSERT_FALSE(deb.empty()) << pack.output;
  EXPECT_EQ(run_command("dpkg-deb -f " + shell_quoted(deb) + " Package").output, "quillet\n");
  const command_result contents = run_command("dpkg-deb -c " + shell_quoted(deb));
  ASSERT_EQ(contents.status, 0);
  std::set<std::string> packed;
  std::size_t from = 0;
  for (std::size_t end; (end = contents.output.find('\n', from)) != std::string::npos; from = end + 1) {
    const std::string line = contents.output.substr(from, end - from);
    const std::size_t at = line.find(" ./usr/");
    if (at != std::string::npos && line.back() != '/') packed.insert(line.substr(at + 7));
  }
  EXPECT_EQ(packed, expected);
}

// The tool refuses what it does not know rather than make a board named
// after a mistyped option.
TEST(SampleBoardTool, HelpIsUsageOnStandardOutputAndAnUnknownOptionIsRefused) {
  board b;
  for (const char* word : {"--help", "-h", "--remote=yes", "-"}) {
    SCOPED_TRACE(word);
    door_runner tool;
    tool.program(MAKE_SAMPLE_BOARD).working_dir(b.dir()).args({word, "DIR"});
    ASSERT_TRUE(tool.start());
    const exit_status s = tool.wait_exit();
    if (std::string(word) == "--help") {
      EXPECT_EQ(s.code, 0) << s;
      EXPECT_EQ(tool.output().rfind("usage: make-sample-board [--remote] DIR [SOURCE]\n", 0), 0u) << tool.output();
      EXPECT_EQ(tool.errors(), "");
    } else {
      EXPECT_EQ(s.code, 2) << s;
      EXPECT_EQ(tool.output(), "");
      EXPECT_EQ(tool.errors().rfind("make-sample-board: unknown option \"" + std::string(word) + "\"\nusage: ", 0),
                0u)
          << tool.errors();
    }
    EXPECT_EQ(b.list(), std::vector<std::string>{}) << "nothing is laid out";
  }
  // --remote is an option in any place.
  door_runner tool;
  tool.program(MAKE_SAMPLE_BOARD).args({b.path("remote"), "--remote"});
  ASSERT_TRUE(tool.start());
  ASSERT_EQ(tool.wait_exit().code, 0) << tool.errors();
  EXPECT_EQ(read_pcboard_sys(board::at(b.path("remote")))->user_number, 2);
}

}  // namespace
