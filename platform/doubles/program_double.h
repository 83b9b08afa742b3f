// A program runner that records what the door asked to run, and runs a
// test's own action in its place.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/programs.h"

namespace platform {

class recording_programs : public program_runner {
 public:
  struct call {
    std::string path;
    std::string arguments;
  };
  std::vector<call> calls;
  // The status every run returns.
  int status = 0;
  // Runs in place of the program (to change files as a program would).
  std::function<void(const call&)> action;

  int run(std::string_view path, std::string_view arguments) override;
};

// Installs a runner for the life of the object and puts back the one before.
class scoped_program_runner {
 public:
  explicit scoped_program_runner(program_runner& runner);
  ~scoped_program_runner();
  scoped_program_runner(const scoped_program_runner&) = delete;
  scoped_program_runner& operator=(const scoped_program_runner&) = delete;

 private:
  program_runner* saved_;
};

}  // namespace platform
