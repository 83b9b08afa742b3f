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

// The line reader holds one file at a time.
bool line_file_open();
// The name of the file it holds (empty when none).
std::string_view line_file_name();
// What starts a comment: '#', or ';' once a translation table was read.
char line_comment_char();
void use_table_comments();

void load_pcboard_dat();

// The keyboard time-out of a board without PCBOARD.DAT: a caller who has
// gone without hanging up holds the node five minutes, not for ever.
inline constexpr int16_t default_keyboard_timeout = 5;
// The settings of a board that has no PCBOARD.DAT (one that hands the door
// a drop file), as its sysop would expect them: no event, the keyboard
// time-out above, a caller log only where TARVIK_CALLER_LOG names one
// (a host path or a DOS name), no node numbers in the log, the default
// colour 0;37; every other setting as before any file was read (no
// function-key texts, no node file, no expiry, ".ZIP").
void load_board_defaults();
void open_line_file(std::string_view name);
support::counted_str<255> read_line_field(uint8_t max);
// A comment-stripped text field of at most max characters.
support::counted_str<255> read_stripped_field(uint8_t max);
int16_t read_number();
bool read_flag();
void read_saved_text(support::saved_text& target);
void skip_lines(uint16_t n);
bool line_file_at_end();
// The end of the data or an end-of-file mark, which stays unread: asked
// besides line_file_at_end, so that a list read field by field always ends.
bool line_file_data_ended();
// A field of the file-security list open in the line reader (up to a comma
// or a line end, blanks and comment lines before it skipped); "\x1a" at the
// end of the list.
support::counted_str<65> read_list_field(uint8_t max);
void close_line_file();

}  // namespace host
