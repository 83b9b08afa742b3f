/*
 * Renders the configuration's fields as file bytes and gives access to them by line number; both
 * methods list the fields in file order, so the two lists must stay the same.
 */
#include "tests/testhost/door_config.h"

#include <gtest/gtest.h>

namespace testhost {

std::string& door_config::line(std::size_t n) {
  std::string* lines[] = {&serial_driver, &ansi_report_path, &text_report_path,
                          &sysop_report_path, &welcome_file, &report_style,
                          &line7, &bbs_name, &line9};
  if (n < 1 || n > 9) {
    ADD_FAILURE() << "the door's configuration has lines 1 to 9, not " << n;
    n = 9;
  }
  return *lines[n - 1];
}

std::string door_config::bytes() const {
  const std::string* lines[] = {&serial_driver, &ansi_report_path, &text_report_path,
                                &sysop_report_path, &welcome_file, &report_style,
                                &line7, &bbs_name, &line9};
  std::string out;
  // With lines_written 3 and end_last_line false, three lines are joined by two line ends; 0 gives
  // an empty file.
  const std::size_t count = lines_written < 9 ? lines_written : 9;
  for (std::size_t i = 0; i < count; ++i) {
    out += *lines[i];
    if (i + 1 < count || end_last_line) out += line_end;
  }
  return out;
}

}  // namespace testhost
