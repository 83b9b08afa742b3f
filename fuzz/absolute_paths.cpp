// Linked into every target. A target runs on a test machine, whose drive
// C: becomes the current directory at the first input; libFuzzer reads
// and writes its corpus and artifacts long after that, so every path the
// command line gives is made absolute before libFuzzer reads it.
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

std::string absolute(std::string_view path, const std::string& cwd) {
  if (path.empty() || path.front() == '/') return std::string(path);
  return cwd + "/" + std::string(path);
}

// -seed_inputs= is a comma-separated list of files, or @ and a file that
// holds the list.
std::string absolute_list(std::string_view list, const std::string& cwd) {
  if (!list.empty() && list.front() == '@') return "@" + absolute(list.substr(1), cwd);
  std::string out;
  while (true) {
    std::size_t comma = list.find(',');
    out += absolute(list.substr(0, comma), cwd);
    if (comma == std::string_view::npos) break;
    out += ',';
    list.remove_prefix(comma + 1);
  }
  return out;
}

constexpr std::string_view artifact_prefix = "-artifact_prefix=";
constexpr std::string_view exact_artifact_path = "-exact_artifact_path=";

bool starts_with(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

std::string rewritten(std::string_view arg, const std::string& cwd) {
  if (arg.empty()) return std::string(arg);
  if (arg.front() != '-') return absolute(arg, cwd);
  // An artifact prefix may name a directory ("out/") or the start of a
  // file name ("out/crash-"): both are paths to put the directory in front
  // of.
  for (std::string_view flag : {artifact_prefix, exact_artifact_path, std::string_view("-dict=")}) {
    if (starts_with(arg, flag)) return std::string(flag) + absolute(arg.substr(flag.size()), cwd);
  }
  constexpr std::string_view seeds = "-seed_inputs=";
  if (starts_with(arg, seeds)) return std::string(seeds) + absolute_list(arg.substr(seeds.size()), cwd);
  return std::string(arg);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  std::vector<char> buffer(4096);
  while (!getcwd(buffer.data(), buffer.size())) {
    if (buffer.size() > (1u << 20)) return 0;
    buffer.resize(buffer.size() * 2);
  }
  const std::string cwd(buffer.data());
  // libFuzzer keeps the pointers for the whole run.
  static std::vector<std::string> words;
  static std::vector<char*> pointers;
  words.clear();
  bool artifacts_placed = false;
  for (int i = 0; i < *argc; ++i) {
    std::string_view arg = (*argv)[i];
    if (i > 0 && (starts_with(arg, artifact_prefix) || starts_with(arg, exact_artifact_path))) artifacts_placed = true;
    words.push_back(i == 0 ? std::string(arg) : rewritten(arg, cwd));
  }
  // Without a prefix of its own, a crash is written to the directory the
  // target was started in, not into the drive that goes with the machine.
  if (!artifacts_placed) words.push_back(std::string(artifact_prefix) + cwd + "/");
  pointers.clear();
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  *argc = static_cast<int>(words.size());
  *argv = pointers.data();
  return 0;
}
