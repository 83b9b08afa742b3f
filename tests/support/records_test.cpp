/*
 * Checks reading fixed-size records through a buffer from DOS memory: rf_open takes it, rf_read
 * hands out one record at a time and refills it from the file as needed, rf_close gives it back.
 * Success or the end of the file is told through record_status, which the calls share, so it has
 * to be asked right after the call it is about. The tests also count file calls on the
 * fault-injecting double and watch the free memory.
 */
#include "support/records.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "file_layer_fixture.h"

namespace {

using namespace support;
using platform::file_call;

// The record buffers come from the machine's DOS memory.
class records : public file_layer_test {
 protected:
  // Record n (from 0) is 53 bytes of the letter 'A' + n % 26, the last one
  // the number n.
  void write_node_file(int count, std::size_t extra_bytes = 0) {
    std::string bytes;
    for (int n = 0; n < count; ++n) {
      std::string record(53, static_cast<char>('A' + n % 26));
      // The number replaces the last of the 53 letters, so read_all finds it at index 52.
      record.back() = static_cast<char>(n);
      bytes += record;
    }
    bytes.append(extra_bytes, '?');
    board.write("NODES.DAT", bytes);
  }

  // Reads until the end; the record number in each record, and rf_current
  // after each read.
  std::vector<int> read_all(record_file& f, std::vector<int>* current = nullptr) {
    std::vector<int> numbers;
    char record[53];
    for (;;) {
      rf_read(f, record);
      // Asked before the record is used, since a read past the end delivers none.
      if (record_status()) break;
      numbers.push_back(record[52]);
      if (current) current->push_back(rf_current(f));
    }
    return numbers;
  }
};

TEST_F(records, SevenRecordsComeInOneFill) {
  write_node_file(7);
  record_file f;
  rf_open(f, "NODES.DAT", 20, 53);
  ASSERT_FALSE(record_status());
  EXPECT_EQ(f.buffer_size, 20 * 53);
  std::vector<int> current;
  EXPECT_EQ(read_all(f, &current), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(current, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_TRUE(record_status());
  rf_close(f);
  // All 512K are free again, so the close gave the buffer back.
  EXPECT_EQ(largest_free_block(), 524288u);
}

TEST_F(records, TheSecondFillComesWithTheTwentyFirstRead) {
  write_node_file(25);
  record_file f;
  rf_open(f, "NODES.DAT", 20, 53);
  char record[53];
  for (int n = 0; n < 20; ++n) rf_read(f, record);
  // 20 records fit the buffer, so 20 reads cost one file read; the next record needs another.
  EXPECT_EQ(faults->calls(file_call::read), 1);
  rf_read(f, record);
  EXPECT_EQ(faults->calls(file_call::read), 2);
  EXPECT_FALSE(record_status());
  EXPECT_EQ(record[52], 20);
  EXPECT_EQ(record[0], 'A' + 20);
  EXPECT_EQ(rf_current(f), 21);
  EXPECT_EQ(read_all(f), (std::vector<int>{21, 22, 23, 24}));
  // The failed read at the end does not move the count.
  EXPECT_EQ(rf_current(f), 25);
  rf_close(f);
}

TEST_F(records, ATrailingPartialRecordIsNeverDelivered) {
  write_node_file(3, 52);
  record_file f;
  rf_open(f, "NODES.DAT", 20, 53);
  EXPECT_EQ(read_all(f), (std::vector<int>{0, 1, 2}));
  rf_close(f);

  // Also where the partial record falls at the end of a later fill.
  write_node_file(5, 20);
  // Fills of 106 bytes over a file of 285: the third brings 73, the fifth record and the 20 stray
  // bytes.
  rf_open(f, "NODES.DAT", 2, 53);
  EXPECT_EQ(read_all(f), (std::vector<int>{0, 1, 2, 3, 4}));
  rf_close(f);
}

TEST_F(records, TheBufferStaysWithin65024Bytes) {
  write_node_file(1);
  record_file f;
  rf_open(f, "NODES.DAT", 2000, 53);
  // 65024 / 53 gives 1226 whole records, or 64978 bytes; rounded up to paragraphs that is 4062 *
  // 16 = 64992.
  EXPECT_EQ(f.records_per_buffer, 1226);
  EXPECT_EQ(f.buffer_size, 1226 * 53);
  EXPECT_EQ(largest_free_block(), 524288u - 64992u);  // 4062 paragraphs
  rf_close(f);
  EXPECT_EQ(largest_free_block(), 524288u);
}

TEST_F(records, AMissingFileTakesNoBufferAndSaysNothing) {
  record_file f;
  rf_open(f, "NONE.DAT", 20, 53);
  EXPECT_TRUE(record_status());
  EXPECT_EQ(f.handle, -1);
  EXPECT_EQ(f.buffer, nullptr);
  EXPECT_EQ(largest_free_block(), 524288u);
  // Closing a file that did not open has to stay silent too.
  rf_close(f);
  EXPECT_EQ(console.written, "");
}

TEST_F(records, AReadErrorIsReportedAndEndsTheFile) {
  write_node_file(3);
  // The last value is the error number that the message shows in brackets.
  faults->inject({file_call::read, "NODES.DAT", 1, 1, 6});
  record_file f;
  rf_open(f, "NODES.DAT", 20, 53);
  char record[53];
  rf_read(f, record);
  EXPECT_TRUE(record_status());
  EXPECT_EQ(console_lines(), std::vector<std::string>{" DOS error [6] on file [NODES.DAT] during [READ]"});
  rf_close(f);
}

TEST_F(records, RecordFilesOpenForReadingAndWritingWithTheRetries) {
  write_node_file(1);
  faults->inject({file_call::open, "NODES.DAT", 1, 1, 32});
  record_file f;
  rf_open(f, "NODES.DAT", 20, 53);
  EXPECT_FALSE(record_status());
  // The first open fails with error 32 and the second succeeds after one pause of the fake clock.
  // The open further down asks the POSIX layer directly, so its error is seen at once.
  EXPECT_EQ(faults->calls(file_call::open), 2);
  EXPECT_EQ(pauses(), 1);
  // Read and write: another node's read-only use keeps it out.
  EXPECT_EQ(machine.posix_files().open("NODES.DAT", platform::open_access::read).error,
            platform::dos_sharing_violation);
  rf_close(f);
}

TEST_F(records, MakeEmptyFileCreatesOrTruncates) {
  board.write("ENDPCB", "old");
  make_empty_file("ENDPCB");
  make_empty_file("NEW.FLG");
  EXPECT_EQ(board.read("ENDPCB"), "");
  EXPECT_TRUE(board.exists("NEW.FLG"));
  make_empty_file("NODIR\\X");  // reported, and nothing closed that was not opened
  EXPECT_EQ(faults->calls(file_call::close), 2);
}

}  // namespace
