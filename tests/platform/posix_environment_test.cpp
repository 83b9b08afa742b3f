/*
 * Checks the command line and environment variables as the POSIX environment object gives them.
 * The command line is passed in as argc and argv, while variables are looked up in the live
 * process environment.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/posix.h"

namespace platform {
namespace {

TEST(PosixEnvironment, WordsAfterTheProgramAndItsPath) {
  char program[] = "/opt/bbs/quillet";
  char first[] = "quillet.cnf";
  char second[] = "c:\\pcb";
  char third[] = "";
  char* argv[] = {program, first, second, third, nullptr};
  auto env = make_posix_environment(4, argv);
  EXPECT_EQ(env->program_path(), "/opt/bbs/quillet");
  ASSERT_EQ(env->words().size(), 3u);
  EXPECT_EQ(env->words()[0], "quillet.cnf");
  EXPECT_EQ(env->words()[1], "c:\\pcb");
  EXPECT_EQ(env->words()[2], "");  // an empty word is still a word

  // A count of zero goes with a null argv, and gives an empty path and no words.
  auto none = make_posix_environment(0, nullptr);
  EXPECT_EQ(none->program_path(), "");
  EXPECT_TRUE(none->words().empty());
}

TEST(PosixEnvironment, VariablesSetEmptyAndUnset) {
  // Made before the variables are set, so values copied at construction would fail the checks
  // below.
  auto env = make_posix_environment(0, nullptr);
  setenv("TARVIK_TEST_SET", "On", 1);
  setenv("TARVIK_TEST_EMPTY", "", 1);
  unsetenv("TARVIK_TEST_UNSET");
  EXPECT_EQ(env->get("TARVIK_TEST_SET"), "On");
  EXPECT_TRUE(env->is_set("TARVIK_TEST_EMPTY"));
  EXPECT_EQ(env->get("TARVIK_TEST_EMPTY"), "");
  EXPECT_FALSE(env->is_set("TARVIK_TEST_UNSET"));
  EXPECT_EQ(env->get("TARVIK_TEST_UNSET"), "");
  // Read at each call, not once.
  setenv("TARVIK_TEST_SET", "OFF", 1);
  EXPECT_EQ(env->get("TARVIK_TEST_SET"), "OFF");
  // Variables belong to the whole process and would otherwise reach later tests.
  unsetenv("TARVIK_TEST_SET");
  unsetenv("TARVIK_TEST_EMPTY");
}

}  // namespace
}  // namespace platform
