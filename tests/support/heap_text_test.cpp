/*
 * Checks how the saved texts' heap counts its bytes, joins and cuts texts at 255 characters, and
 * warns when little room is left. The tests share the program-wide heap state: the fixture puts a
 * fake console in place and sets the heap size back after a test that changed it. Warnings are
 * read from that console or, once diagnostics go to a capture file, from the string its output
 * function fills.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/doubles/fakes.h"
#include "platform/state_reset.h"
#include "support/dos_file.h"
#include "support/strings.h"
#include "tests/support/heap_size_setter.h"

namespace {

using namespace support;

std::string captured;
// Serves as both of the capture file's output functions. Setting the position back to 0 marks the
// bytes as taken; otherwise the next call would append them again.
uint16_t keep_in_captured(text_file& f) {
  captured.append(f.buffer, f.buffer_pos);
  f.buffer_pos = 0;
  return 0;
}

class heap_text : public ::testing::Test {
 protected:
  platform::fake_console console;
  std::unique_ptr<platform::scoped_services> installed;
  // Read while the fixture is built, so before a test can shrink the heap.
  uint32_t saved_heap_size = heap_texts().heap_size;

  void SetUp() override {
    platform::services s;
    s.screen_out = &console;
    installed = std::make_unique<platform::scoped_services>(s);
    platform::reset_all_state();
  }
  void TearDown() override { set_heap_size(saved_heap_size); }
};

TEST_F(heap_text, SavedTextsTakeExactlyTheirLengthPlusOne) {
  uint32_t before = heap_texts().in_use;
  {
    saved_text name;
    EXPECT_TRUE(name.is_null());
    EXPECT_EQ(name.view(), "");
    savestr(name, "C:\\PCB\\CALLER.LOG");
    EXPECT_EQ(name.view(), "C:\\PCB\\CALLER.LOG");
    // 17 characters and one byte more make 18.
    EXPECT_EQ(heap_texts().in_use, before + 18);
    savestr(name, "X");  // the old text is given back first
    EXPECT_EQ(heap_texts().in_use, before + 2);
    savestr(name, "");
    EXPECT_FALSE(name.is_null());
    EXPECT_EQ(heap_texts().in_use, before + 1);
    freestr(name);
    EXPECT_TRUE(name.is_null());
    freestr(name);
    EXPECT_EQ(heap_texts().in_use, before);
    savestr(name, "kept until the end of the scope");
  }
  EXPECT_EQ(heap_texts().in_use, before);
  EXPECT_EQ(largest_free_heap_block(), heap_texts().heap_size - before);
}

TEST_F(heap_text, AppendingJoinsAndCutsAt255) {
  saved_text t;
  appendstr(t, "abc");
  appendstr(t, "def");
  EXPECT_EQ(t.view(), "abcdef");
  savestr(t, t.view());  // the text itself, freed on the way
  EXPECT_EQ(t.view(), "abcdef");
  appendstr(t, std::string(200, 'x'));  // only 128 are taken
  EXPECT_EQ(t.view(), "abcdef" + std::string(128, 'x'));
  // 134 + 128 would be 262 characters, so the text stops at 255.
  appendstr(t, std::string(128, 'y'));
  EXPECT_EQ(t.view().size(), 255u);
  savestr(t, std::string(300, 'z'));
  EXPECT_EQ(t.view(), std::string(255, 'z'));
}

TEST_F(heap_text, ANearlyFullHeapIsWarnedAboutOnDiagOut) {
  struct {
    std::size_t length;
    bool warned;
  } cases[] = {{40, false}, {50, false}, {51, true}, {60, true}};
  for (const auto& c : cases) {
    console.written.clear();
    // The bytes in use are read afresh, so 150 are free in each round: at 50 characters the length
    // plus 100 still fits, at 51 it does not.
    set_heap_size(heap_texts().in_use + 150);
    saved_text t;
    std::string text(c.length, 'w');
    savestr(t, text);
    EXPECT_EQ(t.view(), text);  // saved all the same
    EXPECT_EQ(console.written, c.warned ? "out of heap, savestr: [" + text + "]\r\n" : "") << c.length;
  }

  // Into a capture file when one is open.
  text_file capture;
  capture.mode = text_mode::output;
  capture.inout_op = capture.flush_op = keep_in_captured;
  send_diagnostics_to(&capture);
  console.written.clear();
  set_heap_size(0);
  saved_text t;
  savestr(t, "to the capture file");
  EXPECT_EQ(captured, "out of heap, savestr: [to the capture file]\r\n");
  EXPECT_EQ(console.written, "");
  // The capture file is a local of this test, so the diagnostics must stop pointing at it before
  // it goes.
  send_diagnostics_to(nullptr);
}

}  // namespace
