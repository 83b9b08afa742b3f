// Any translation table (VEXXMORE) and any command line the caller typed
// through macros::translate, over the real macros, terminal and host, with
// the programs it asks for recorded instead of run. What must hold: it
// ends, without a fatal ending; and what the caller typed after the
// command word never becomes part of the sysop's command: the line the
// program gets is the sysop's command, exactly as it is run without any
// words of the caller's, followed by the caller's words (split at blanks
// and control characters, without < > |), each one a single-quoted shell
// word with nothing of it left to the shell. Where the table has no
// macros the length of the sysop's command is known, and so is the cut of
// the caller's part at the line's 128 characters: the words are exactly
// those that fit.
//
// Bytes: the caller's security, the length of the typed line; the line
// (upper-cased, as the prompt gives it), and the table, which is the rest.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_ending.h"
#include "fuzz_hooks.h"
#include "host/hooks.h"
#include "macros/macros.h"
#include "macros/translate.h"
#include "platform/doubles/program_double.h"
#include "platform/doubles/test_machine.h"
#include "platform/state_reset.h"
#include "support/host_data.h"
#include "support/run_state.h"
#include "support/strings.h"
#include "term/input.h"

namespace {

using words = std::vector<std::string>;

words split(std::string_view text) {
  words out;
  std::string word;
  for (char c : text) {
    if (static_cast<uint8_t>(c) <= ' ') {
      if (!word.empty()) out.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) out.push_back(word);
  return out;
}

// The words a POSIX shell finds in the text when every one of them is
// quoted whole: a blank, then runs of '...' and \' only, to the end. None
// when anything in it would be the shell's own.
std::optional<words> quoted_words(std::string_view text) {
  words out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != ' ' || i + 1 == text.size()) return std::nullopt;
    ++i;
    std::string word;
    bool any = false;
    while (i < text.size() && text[i] != ' ') {
      if (text[i] == '\'') {
        std::size_t close = text.find('\'', i + 1);
        if (close == std::string_view::npos) return std::nullopt;
        word.append(text.substr(i + 1, close - i - 1));
        i = close + 1;
      } else if (text.substr(i, 2) == "\\'") {
        word += '\'';
        i += 2;
      } else {
        return std::nullopt;
      }
      any = true;
    }
    if (!any) return std::nullopt;
    out.push_back(word);
  }
  return out;
}

struct setting {
  platform::test_machine machine{platform::plain_files()};
  platform::recording_programs programs;
  platform::scoped_program_runner runner{programs};
};

// The program lines one translation ran.
std::vector<std::string> translate(setting& board, std::string_view typed, int16_t security) {
  platform::reset_all_state();
  board.machine.console.written.clear();
  board.machine.at(10, 0);
  board.programs.calls.clear();
  fuzz_ending::install(board.machine);
  fuzz_hooks::install();
  host::install_hooks({.expand_command_macros = macros::expand_command_macros});
  board.machine.env.variables["NOSAVE"] = "1";
  support::run.local_caller = true;
  support::run.caller_security = security;
  support::run.system_dir = "C:\\";
  // A caller's record is outside text too; a macro naming it gives one word.
  support::run.caller_full_name = "JO 'X' $(TOUCH Y);Z";
  support::run.caller_first_name = "JO`Y`";
  support::savestr(support::board.dat.file_security_list, "C:\\FSEC");
  term::set_command_line(typed);
  try {
    macros::translate("VEXXMORE");
  } catch (const fuzz_ending::door_ended&) {
    FUZZ_CHECK(!"a translation never ends the door");
  }
  std::vector<std::string> lines;
  for (const auto& call : board.programs.calls) lines.push_back(call.arguments);
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static setting board;
  if (size < 2) return 0;
  const auto security = static_cast<int16_t>(data[0]);
  std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
  std::size_t typed_length = data[1] % (rest.size() + 1);
  support::counted_str<255> typed = rest.substr(0, typed_length);
  support::to_upper(typed);
  const std::string_view table = rest.substr(typed_length);
  board.machine.drive.write("VEXXMORE", table);
  board.machine.drive.write("FSEC", "");

  const std::vector<std::string> with_words = translate(board, typed, security);
  if (with_words.empty()) return 0;
  FUZZ_CHECK(with_words.size() == 1);
  const std::string& line = with_words[0];

  // The same command word alone: the sysop's command as it runs.
  support::counted_str<255> rest_of_line = typed;
  const support::counted_str<128> word = term::take_word(rest_of_line);
  const std::vector<std::string> alone = translate(board, word, security);
  FUZZ_CHECK(alone.size() == 1);
  const std::string& sysop = alone[0];
  FUZZ_CHECK(line.compare(0, sysop.size(), sysop) == 0);

  std::optional<words> got = quoted_words(std::string_view(line).substr(sysop.size()));
  FUZZ_CHECK(got.has_value());
  std::string callers;
  for (char c : rest_of_line.view())
    if (c != '<' && c != '>' && c != '|') callers += c;
  const words typed_words = split(callers);
  FUZZ_CHECK(got->size() <= typed_words.size());
  for (std::size_t i = 0; i < got->size(); ++i) {
    const std::string& expected = typed_words[i];
    const std::string& arrived = (*got)[i];
    FUZZ_CHECK(i + 1 == got->size() ? expected.compare(0, arrived.size(), arrived) == 0 : arrived == expected);
  }

  // Without macros in the table the sysop's command is the table's text
  // after "EXEC-", behind "/e:1000 /c ": the 128 characters of the
  // translation, a blank and the caller's part hold the rest.
  if (table.find_first_of("$@") == std::string_view::npos) {
    std::size_t translation = sysop.size() - std::string_view("/e:1000 /c ").size() + 5;
    std::size_t room = translation + 1 < 128 ? 128 - translation - 1 : 0;
    FUZZ_CHECK(*got == split(std::string_view(callers).substr(0, room)));
  }
  return 0;
}
