// Environment variables and the command line, as the process received them.
#include <cstdlib>
#include <string>

#include "platform/posix.h"

namespace platform {

namespace {

// Copies the command line once, at construction, but asks the process environment anew on each
// lookup, so a later setenv shows in get and is_set.
class posix_environment : public environment {
 public:
  posix_environment(int argc, char** argv) {
    if (argc > 0 && argv && argv[0]) program_ = argv[0];
    // Starts at 1 because argv[0] went to program_: "door a b" gives "a", "b". A null entry ends
    // the list early.
    for (int i = 1; i < argc && argv && argv[i]; ++i) words_.emplace_back(argv[i]);
  }

  std::string get(std::string_view name) override {
    // getenv needs a terminating NUL, which a string_view does not promise, hence the temporary
    // string.
    const char* value = std::getenv(std::string(name).c_str());
    // An unset variable and one set to nothing both come back empty; is_set tells them apart.
    return value ? std::string(value) : std::string();
  }

  bool is_set(std::string_view name) override {
    return std::getenv(std::string(name).c_str()) != nullptr;
  }

  const std::vector<std::string>& words() override { return words_; }
  std::string program_path() override { return program_; }

 private:
  std::string program_;
  std::vector<std::string> words_;
};

}  // namespace

std::unique_ptr<environment> make_posix_environment(int argc, char** argv) {
  return std::make_unique<posix_environment>(argc, argv);
}

}  // namespace platform
