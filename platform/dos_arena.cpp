// The DOS memory arena: TARVIK_DOS_MEMORY bytes handed out in 16-byte
// paragraphs, first fit, with freed blocks merged with their neighbours.
//
// The figures the door shows and its failure messages depend on exact
// sizes, so a block costs exactly its paragraphs: there is no hidden header
// (the bookkeeping lives outside the arena). The arena is the setting
// rounded down to whole paragraphs; the largest free block is the longest
// run of free paragraphs.
#include <cctype>
#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "platform/posix.h"

namespace platform {

namespace {

constexpr uint32_t paragraph_bytes = 16;
// Comfortably more than every buffer the door holds at once (a 32768-byte
// copy buffer, the 8704-byte line reader, a 4096-byte display buffer and a
// record reader of up to 65024 bytes).
constexpr uint32_t default_bytes = 512 * 1024;
// Keeps paragraphs x 16 within 32 bits, as the door computes it.
constexpr uint64_t max_bytes = 1024ull * 1024 * 1024;

struct alignas(paragraph_bytes) paragraph {
  uint8_t bytes[paragraph_bytes];
};

// "524288", "512K" or "512k"; spaces around the figure are allowed.
std::optional<uint32_t> parse_size(std::string_view setting) {
  while (!setting.empty() && setting.front() == ' ') setting.remove_prefix(1);
  while (!setting.empty() && setting.back() == ' ') setting.remove_suffix(1);
  uint64_t unit = 1;
  if (!setting.empty() && (setting.back() == 'K' || setting.back() == 'k')) {
    unit = 1024;
    setting.remove_suffix(1);
  }
  if (setting.empty() || setting.size() > 10) return std::nullopt;
  uint64_t value = 0;
  for (char c : setting) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  value *= unit;
  if (value > max_bytes) return std::nullopt;
  return static_cast<uint32_t>(value);
}

class dos_arena final : public dos_memory {
 public:
  explicit dos_arena(uint32_t bytes)
      : size_(bytes / paragraph_bytes),
        // One paragraph more than the arena: the address of every block of
        // no paragraphs, which is never handed out otherwise.
        memory_(new paragraph[size_ + 1]) {
    if (size_) free_[0] = size_;
  }

  uint8_t* allocate(uint32_t paragraphs) override {
    // DOS grants a block of no paragraphs; it holds nothing and costs
    // nothing.
    if (paragraphs == 0) return empty_block();
    for (auto it = free_.begin(); it != free_.end(); ++it) {
      if (it->second < paragraphs) continue;
      uint32_t start = it->first;
      uint32_t left = it->second - paragraphs;
      free_.erase(it);
      if (left) free_[start + paragraphs] = left;
      used_[start] = paragraphs;
      return memory_[start].bytes;
    }
    return nullptr;
  }

  void release(uint8_t* block) override {
    if (!block || block == empty_block()) return;
    const uint8_t* base = memory_[0].bytes;
    if (block < base || block >= empty_block()) return;  // not ours: DOS refuses it too
    auto offset = static_cast<std::size_t>(block - base);
    if (offset % paragraph_bytes) return;
    auto used = used_.find(static_cast<uint32_t>(offset / paragraph_bytes));
    if (used == used_.end()) return;
    uint32_t start = used->first;
    uint32_t length = used->second;
    used_.erase(used);

    auto next = free_.lower_bound(start);
    if (next != free_.end() && next->first == start + length) {
      length += next->second;
      next = free_.erase(next);
    }
    if (next != free_.begin()) {
      auto before = std::prev(next);
      if (before->first + before->second == start) {
        before->second += length;
        return;
      }
    }
    free_[start] = length;
  }

  uint32_t largest_free_paragraphs() override {
    uint32_t largest = 0;
    for (const auto& [start, length] : free_)
      if (length > largest) largest = length;
    return largest;
  }

 private:
  uint8_t* empty_block() { return memory_[size_].bytes; }

  uint32_t size_;  // paragraphs
  std::unique_ptr<paragraph[]> memory_;
  std::map<uint32_t, uint32_t> free_;  // first paragraph -> length, by address
  std::map<uint32_t, uint32_t> used_;
};

}  // namespace

std::unique_ptr<dos_memory> make_dos_memory(std::string_view setting) {
  uint32_t bytes = default_bytes;
  if (!setting.empty()) {
    if (auto parsed = parse_size(setting)) {
      bytes = *parsed;
    } else {
      std::fprintf(stderr, "TARVIK_DOS_MEMORY=%.*s cannot be read (a number of bytes, or K); using 512K\n",
                   static_cast<int>(setting.size()), setting.data());
    }
  }
  return std::make_unique<dos_arena>(bytes);
}

}  // namespace platform
