// Text, number, date, time, path and pattern routines.
//
// The output formats here (dates in logs and on the status rows, grouped
// numbers in macros, paths handed to the host) are part of the door's look
// and must come out exactly as the host's own programs print them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/counted_str.h"

namespace support {

// ---- text handling ----
void to_upper(counted_ref text);
void trim_right(counted_ref text);  // removes trailing bytes 0-32
void trim_left(counted_ref text);   // removes leading bytes 0-32
uint16_t char_pos(char ch, std::string_view text);  // 1-based, 0 when absent
// Up to 10 times: the first occurrence of search, looked for from the start
// each time, becomes replacement (search and replacement cut to 128).
void replace_all(counted_ref text, std::string_view search, std::string_view replacement);
counted_str<80> pad_to(std::string_view text, int16_t width);
bool bits_any(uint8_t a, uint8_t b);
bool env_switch_on(std::string_view variable);
bool is_expert();

// ---- numbers to text ----
counted_str<8> int_to_text(int16_t value);
counted_str<8> word_to_text(uint16_t value);
counted_str<8> long_to_text(int32_t value);
counted_str<2> two_digits(int16_t value);
counted_str<4> hex_word(uint16_t value);
counted_str<128> group_thousands(std::string_view digits);

// ---- text to numbers ----
int32_t digits_value(std::string_view text);
int16_t digits_int(std::string_view text);
uint16_t digits_word(std::string_view text);

// ---- MBF reals (the host's byte counters) ----
int32_t mbf_single_to_long(const uint8_t value[4]);
counted_str<10> mbf_single_to_text(const uint8_t value[4]);
int32_t mbf_double_to_long(const uint8_t value[8]);
counted_str<8> mbf_kbytes(const uint8_t value[8]);

// ---- date and time, read from the clock at each call ----
counted_str<8> today_mmddyy();
counted_str<8> today_yymmdd();
counted_str<8> now_hhmm();
counted_str<8> yymmdd_to_mmddyy(std::string_view yymmdd);
int32_t secs_since_midnight();
uint16_t mins_since_midnight();
int32_t ms_since_midnight();

// ---- waiting ----
// The multitasker found: 3 until the first wait looks, then 0 DESQview, 1
// DoubleDOS, 2 none (always 2 here).
uint8_t multitasker();
// Gives the processor up until something can happen (a key, a byte on the
// line), for at most clock_ms of the door's clock: a caller that waits for
// a moment passes the time until it.
void give_up_slice(double clock_ms = 10.0);
// The same until the clock's next second at the latest: for waits that
// act once a second.
void give_up_slice_to_next_second();
void delay_ms(int32_t ms);

// ---- paths ----
// Paths from outside (the command line, PCBOARD.DAT, the configuration, the
// settings) are host paths of any length: these keep them whole, where a
// DOS program cut them at 50 characters.
std::string join_path(std::string_view directory, std::string_view name);
std::string concat3_upper(std::string_view a, std::string_view b, std::string_view c);
std::string path_dir(std::string_view path);
std::string path_stem(std::string_view path);
std::string path_base_name(std::string_view path);

// ---- file-name patterns ----
bool wild_match(std::string_view pattern, std::string_view name);

// ---- heap texts ----
// A text kept on the heap in exactly its length plus its length byte; null
// when none.
class saved_text {
 public:
  saved_text() = default;
  saved_text(const saved_text&) = delete;
  saved_text& operator=(const saved_text&) = delete;
  ~saved_text();
  bool is_null() const { return bytes_ == nullptr; }
  std::string_view view() const;  // empty when null

 private:
  friend void savestr(saved_text&, std::string_view);
  friend void freestr(saved_text&);
  unsigned char* bytes_ = nullptr;  // length byte, then the characters
};
void savestr(saved_text& saved, std::string_view text);
void freestr(saved_text& saved);
void appendstr(saved_text& saved, std::string_view text);

// The saved texts' heap. The host's own heap has no small limit, so the
// texts get a heap of a fixed size, as a DOS program is linked with one:
// the largest free heap block is what the saved texts leave of it (the
// host heap has no fragmentation to show). Going beyond it only brings the
// warning of savestr; a host that truly cannot supply the bytes ends the
// door through the run-time failure path (203).
struct heap_text_state {
  uint32_t heap_size = 65536;
  uint32_t in_use = 0;  // bytes held by saved texts: length + 1 each
};
const heap_text_state& heap_texts();
uint32_t largest_free_heap_block();

}  // namespace support
