/*
 * Passes received bytes through a ring of 16-bit entries and shortens the linear transmit buffer
 * from its front as the line writes it.
 */
#include "platform/line_backend.h"

#include <cstring>

namespace platform {

line_backend::line_backend(uint32_t out_capacity)
    : out_cap(out_capacity ? out_capacity : 1), out_(new uint8_t[out_capacity ? out_capacity : 1]) {}

uint16_t line_backend::pop_input() {
  if (in_count_ == 0) return 0;
  uint16_t entry = in_[in_head_];
  in_head_ = (in_head_ + 1) % in_capacity;
  --in_count_;
  return entry;
}

bool line_backend::push_input(uint8_t value, uint8_t errors) {
  if (in_count_ == in_capacity) return false;
  // The error bits go in the high byte: 41h with errors 04h is stored as 0441h.
  in_[(in_head_ + in_count_) % in_capacity] = static_cast<uint16_t>(value | errors << 8);
  ++in_count_;
  return true;
}

void line_backend::consume_out(uint32_t n) {
  if (n >= out_len) {
    out_len = 0;
    return;
  }
  std::memmove(out_.get(), out_.get() + n, out_len - n);
  out_len -= n;
}

}  // namespace platform
