// PCBOARD.DAT, the host's configuration, read line by line in its fixed
// order; the same line reader reads $DOOR.CMD and the file-security list.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/counted_str.h"
#include "support/dos_file.h"
#include "support/memory.h"
#include "support/strings.h"

namespace host {

struct line_reader_state {
  bool opened = false;
  support::counted_str<50> open_name;
  support::text_file file;
  support::dos_block buffer = nullptr;
  uint16_t line_number = 0;
  // Once a translation table has been read the comment character becomes ';'.
  char comment_char = '#';
};
extern line_reader_state line_reader;
void reset_line_reader();

void load_pcboard_dat();
void open_line_file(std::string_view name);
support::counted_str<255> read_line_field(uint8_t max);
// A comment-stripped text field of at most max characters.
support::counted_str<255> read_stripped_field(uint8_t max);
int16_t read_number();
bool read_flag();
void read_saved_text(support::saved_text& target);
void skip_lines(uint16_t n);
bool line_file_at_end();
void close_line_file();

}  // namespace host
