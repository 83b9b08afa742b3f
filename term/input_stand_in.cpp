// Stand-in for the input module until its own routines land: every routine
// answers with the plainest safe result, so that the layers link.
#include "term/input.h"
#include "platform/services.h"

namespace term {

input_state in;

void reset_input() { in = input_state{}; }
uint8_t wait_key() { return 0; }
void input_timed_out() { }
void line_input(counted_ref, uint8_t, bool) { }
void get_line(counted_ref, uint8_t) { }
void request_redisplay() { }
counted_str<128> take_word(counted_ref) { return {}; }
void next_word() { }
void push_back_word() { }
uint8_t key_filter(uint8_t) { return 0; }

}  // namespace term
