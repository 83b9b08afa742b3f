/*
 * Tests a wrapper that passes file calls on to the POSIX file system but makes chosen ones fail or
 * fall short. The files are real, in a temporary directory that an environment variable maps to
 * drive C. A fault names a kind of call, a file, the matching call it starts at and how many it
 * hits.
 */
#include <memory>

#include <gtest/gtest.h>

#include "platform/doubles/fakes.h"
#include "platform/doubles/file_faults.h"
#include "platform/doubles/temp_dir.h"
#include "platform/posix.h"

namespace {

using namespace platform;

class file_faults : public ::testing::Test {
 protected:
  temp_dir dir;
  fake_environment env;
  std::unique_ptr<file_system> posix;
  // Declared after posix, on which it is built, so it is destroyed first.
  std::unique_ptr<fault_injecting_files> fs;

  void SetUp() override {
    env.variables["TARVIK_DRIVE_C"] = dir.path();
    dir.write("PCB/PCBOARD.DAT", "0123456789");
    // Ends in the same letters as PCBOARD.DAT, so matching by bare suffix would wrongly include
    // it.
    dir.write("PCB/XPCBOARD.DAT", "");
    posix = make_posix_file_system(env);
    fs = std::make_unique<fault_injecting_files>(*posix);
  }
};

TEST_F(file_faults, TheNthMatchingCallFailsForAsManyTimesAsAsked) {
  // Starts at the second match and lasts for two: opens 2 and 3 fail with 32, while 1, 4 and 5
  // succeed. The name matches in any case.
  fs->inject({file_call::open, "pcboard.dat", 2, 2, dos_sharing_violation});
  std::vector<uint16_t> errors;
  for (int i = 0; i < 5; ++i) {
    // Calls for other files neither fail nor count towards the fault.
    dos_result other = fs->open("C:\\PCB\\XPCBOARD.DAT", open_access::read);
    EXPECT_TRUE(other.ok());
    fs->close(static_cast<int16_t>(other.value));
    dos_result r = fs->open("C:\\PCB\\PCBOARD.DAT", open_access::read);
    errors.push_back(r.error);
    if (r.ok()) fs->close(static_cast<int16_t>(r.value));
  }
  EXPECT_EQ(errors, (std::vector<uint16_t>{0, 32, 32, 0, 0}));
  EXPECT_EQ(fs->calls(file_call::open), 10);
  EXPECT_EQ(fs->calls(file_call::open, "PCBOARD.DAT"), 5);
  // Two of the five opens failed and left nothing to close. The open counts above do include
  // failed calls.
  EXPECT_EQ(fs->calls(file_call::close, "PCB\\PCBOARD.DAT"), 3);
}

TEST_F(file_faults, HandleCallsAreMatchedByTheNameTheHandleWasOpenedWith) {
  fs->inject({file_call::read, "PCBOARD.DAT", 1, 0, dos_access_denied});
  // Error 0 with a length of 3 makes the second write succeed but take only "ghi" of its six
  // bytes, and those do reach the file.
  fs->inject({file_call::write, "NEW.DAT", 2, 1, 0, 3});
  auto in = static_cast<int16_t>(fs->open("C:\\PCB\\PCBOARD.DAT", open_access::read).value);
  char buffer[4];
  EXPECT_EQ(fs->read(in, buffer, 4).error, dos_access_denied);
  EXPECT_EQ(fs->read(in, buffer, 4).error, dos_access_denied);

  auto out = static_cast<int16_t>(fs->create("C:\\PCB\\NEW.DAT").value);
  EXPECT_EQ(fs->write(out, "abcdef", 6).value, 6);
  dos_result short_write = fs->write(out, "ghijkl", 6);
  EXPECT_TRUE(short_write.ok());
  EXPECT_EQ(short_write.value, 3);
  fs->close(out);
  EXPECT_EQ(dir.read("PCB/NEW.DAT"), "abcdefghi");
}

}  // namespace
