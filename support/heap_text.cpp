// Saved texts: copies of texts on the heap, each in exactly its length plus
// its length byte.
#include <cstring>
#include <new>

#include "platform/state_reset.h"
#include "support/dos_file.h"
#include "support/hooks.h"
#include "support/strings.h"

namespace support {

namespace {

heap_text_state heap;

[[maybe_unused]] const bool registered =
    platform::register_reset(platform::layer::support, [] { heap = heap_text_state{}; });

// How much room savestr wants beyond the text before it warns.
constexpr uint32_t heap_margin = 100;
// The run-time failure number of exhausted memory.
constexpr uint16_t heap_overflow = 203;

}  // namespace

saved_text::~saved_text() { freestr(*this); }

std::string_view saved_text::view() const {
  if (!bytes_) return {};
  return {reinterpret_cast<const char*>(bytes_ + 1), bytes_[0]};
}

const heap_text_state& heap_texts() { return heap; }

uint32_t largest_free_heap_block() { return heap.in_use < heap.heap_size ? heap.heap_size - heap.in_use : 0; }

void freestr(saved_text& saved) {
  if (!saved.bytes_) return;
  uint32_t bytes = saved.bytes_[0] + 1u;
  heap.in_use = heap.in_use > bytes ? heap.in_use - bytes : 0;
  delete[] saved.bytes_;
  saved.bytes_ = nullptr;
}

void savestr(saved_text& saved, std::string_view text) {
  // Copied first: the text may be the one about to be freed.
  counted_str<255> copy = text;
  freestr(saved);
  if (largest_free_heap_block() < copy.size() + heap_margin) {
    text_file& diag = file_layer().diag_out ? *file_layer().diag_out : console_text();
    text_write_line(diag, "out of heap, savestr: [" + copy.str() + "]");
  }
  auto* bytes = new (std::nothrow) unsigned char[copy.size() + 1];
  if (!bytes) runtime_failure(heap_overflow);
  bytes[0] = static_cast<unsigned char>(copy.size());
  std::memcpy(bytes + 1, copy.data(), copy.size());
  saved.bytes_ = bytes;
  heap.in_use += static_cast<uint32_t>(copy.size() + 1);
}

void appendstr(saved_text& saved, std::string_view text) {
  counted_str<255> joined = saved.view();
  joined.append(text.substr(0, 128));
  savestr(saved, joined);
}

}  // namespace support
