/*
 * Turns the named fields of each drop file into the file's bytes. The header's line tables are
 * expanded in two ways here: into the cases of line(), which gives a writable reference to a field
 * by its number, and into the list that bytes() hands to text_of(). Both therefore follow the same
 * table, and text_of() adds the layout chosen in drop_file_form.
 */
#include "tests/testhost/drop_files.h"

#include <gtest/gtest.h>

#include "support/false_alarms.h"

namespace testhost {

std::string drop_file_form::text_of(const std::vector<std::string>& lines) const {
  if (raw_bytes) return *raw_bytes;
  std::vector<std::string> written(lines.begin(), lines.begin() + std::min(lines_written, lines.size()));
  written.insert(written.end(), extra_lines.begin(), extra_lines.end());
  std::string out;
  for (std::size_t i = 0; i < written.size(); ++i) {
    out += written[i];
    if (i + 1 < written.size() || end_last_line) out += line_end;
  }
  if (end_with_ctrl_z) out += '\x1A';
  return out;
}

#define TESTHOST_CASE(line, name, init) \
  case line:                            \
    return name;
#define TESTHOST_VALUE(line, name, init) name,

door32_sys& door32_sys::local_caller() {
  FALSE_ALARM_GCC_STRING_RESTRICT_BEGIN
  comm_type = "0";
  handle = "0";
  FALSE_ALARM_GCC_STRING_RESTRICT_END
  return *this;
}

std::string& door32_sys::line(std::size_t n) {
  switch (n) { TESTHOST_DOOR32_SYS_LINES(TESTHOST_CASE) }
  // A number outside the table records a test failure but still returns a real field, so a write
  // through the result lands in comm_type.
  ADD_FAILURE() << "DOOR32.SYS has lines 1 to " << line_total << ", not " << n;
  return comm_type;
}

std::string door32_sys::bytes() const { return text_of({TESTHOST_DOOR32_SYS_LINES(TESTHOST_VALUE)}); }

door_sys& door_sys::local_caller() {
  com_port = "COM0:";
  return *this;
}

std::string& door_sys::line(std::size_t n) {
  switch (n) { TESTHOST_DOOR_SYS_LINES(TESTHOST_CASE) }
  ADD_FAILURE() << "DOOR.SYS has lines 1 to " << line_total << ", not " << n;
  return com_port;
}

std::string door_sys::bytes() const { return text_of({TESTHOST_DOOR_SYS_LINES(TESTHOST_VALUE)}); }

dorinfo_def& dorinfo_def::local_caller() {
  com_port = "COM0";
  baud = "0 BAUD,N,8,1";
  return *this;
}

std::string& dorinfo_def::line(std::size_t n) {
  switch (n) { TESTHOST_DORINFO_LINES(TESTHOST_CASE) }
  ADD_FAILURE() << "DORINFO1.DEF has lines 1 to " << line_total << ", not " << n;
  return bbs_name;
}

std::string dorinfo_def::bytes() const { return text_of({TESTHOST_DORINFO_LINES(TESTHOST_VALUE)}); }

#undef TESTHOST_CASE
#undef TESTHOST_VALUE

}  // namespace testhost
