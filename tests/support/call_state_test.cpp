/*
 * Checks two translations: the mode letter of the command line into a run_mode, and a received
 * byte into a key_press. A table row sends its letter through run_mode_of_letter, and the mode
 * that comes back goes to six predicates whose answers must match the row. A letter with no mode
 * of its own, lower case included, must give run_mode::other.
 */
#include "support/call_state.h"

#include <gtest/gtest.h>

namespace support {
namespace {

// Every letter of the command line's third word, and what its mode changes
// in the other layers.
TEST(RunMode, EachLetterAndWhatItChanges) {
  struct mode_case {
    char letter;
    run_mode mode;
    bool time_limit, carrier_loss, disconnect_warning, deletes_door_bat, time_status, goodbye;
  };
  const mode_case cases[] = {
      {'-', run_mode::standard, true, true, true, true, true, false},
      {'N', run_mode::no_warning, true, true, false, true, true, false},
      {'R', run_mode::unlimited, false, false, false, true, true, false},
      {'K', run_mode::local, false, false, false, false, false, false},
      {'G', run_mode::goodbye, false, false, false, false, true, true},
      {'X', run_mode::other, false, false, false, false, true, false},
      {'L', run_mode::other, false, false, false, false, true, false},  // the L of LOCAL
      {'n', run_mode::other, false, false, false, false, true, false},  // letters are taken as given
      {'g', run_mode::other, false, false, false, false, true, false},
  };
  for (const mode_case& c : cases) {
    SCOPED_TRACE(c.letter);
    run_mode mode = run_mode_of_letter(c.letter);
    EXPECT_EQ(mode, c.mode);
    EXPECT_EQ(time_limit_enforced(mode), c.time_limit);
    EXPECT_EQ(carrier_loss_reported(mode), c.carrier_loss);
    EXPECT_EQ(disconnect_warning_shown(mode), c.disconnect_warning);
    EXPECT_EQ(invalid_caller_deletes_door_bat(mode), c.deletes_door_bat);
    EXPECT_EQ(time_status_at_more(mode), c.time_status);
    EXPECT_EQ(logoff_is_goodbye(mode), c.goodbye);
  }
}

TEST(KeyPress, TheHostCodesAreStatesEveryOtherByteAKey) {
  // Bytes 227, 255 and 11 stand for states. The loop below tries their neighbours (226, 228, 254,
  // 10, 12) as well, so a range test in place of an exact match would fail.
  EXPECT_EQ(key_of_byte(227), no_more_input_key);
  EXPECT_EQ(key_of_byte(255), nothing_key);
  EXPECT_EQ(key_of_byte(11), output_aborted_key);
  EXPECT_EQ(key_of_byte(11).byte, 11) << "an abort still shows as Ctrl-K";
  for (int code : {0, 1, 10, 12, 13, 27, int{'a'}, 226, 228, 254}) {
    auto byte = static_cast<uint8_t>(code);
    EXPECT_EQ(key_of_byte(byte), key_press::typed(byte)) << int(byte);
    EXPECT_TRUE(key_of_byte(byte).is(byte));
  }
  // The constant carries byte 11 and still answers false to is(11), so code that waits for an
  // abort has to compare with output_aborted_key itself.
  EXPECT_FALSE(output_aborted_key.is(11)) << "an abort is no typed key";
}

}  // namespace
}  // namespace support
