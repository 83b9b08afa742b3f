/*
 * Logs each requested program run and calls the test's action instead, while a guard swaps the
 * installed runner and later restores the previous one.
 */
#include "platform/doubles/program_double.h"

namespace platform {

int recording_programs::run(std::string_view path, std::string_view arguments) {
  calls.push_back({std::string(path), std::string(arguments)});
  if (action) action(calls.back());
  // Read after the action, so the action can set the status of its own run.
  return status;
}

scoped_program_runner::scoped_program_runner(program_runner& runner)
    : saved_(install_program_runner(&runner)) {}

scoped_program_runner::~scoped_program_runner() { install_program_runner(saved_); }

}  // namespace platform
