// The door's own nine-line configuration file.
#pragma once

#include <cstddef>
#include <string>

namespace testhost {

struct door_config {
  std::string serial_driver = "INTERRUPT";           // 1: 'I' or 'H' first picks the UART driver
  std::string ansi_report_path = "C:\\LASTCALL.ANS";  // 2
  std::string text_report_path = "C:\\LASTCALL.TXT";  // 3
  std::string sysop_report_path = "C:\\LASTSYS.TXT";  // 4
  std::string welcome_file = "C:\\QWELCOME";          // 5
  std::string report_style = "PCB";                   // 6: exactly "PCB", else SpitFire style
  std::string line7;                                  // 7: read, not used
  std::string bbs_name = "QUILLET TEST BOARD";        // 8
  std::string line9;                                  // 9: read, ignored

  // How many of the nine lines the file holds (fewer for a short file).
  std::size_t lines_written = 9;
  std::string line_end = "\r\n";
  // Whether the last line written ends with line_end too.
  bool end_last_line = true;

  // Line n (1 to 9) by number, for tests that walk the lines.
  std::string& line(std::size_t n);
  std::string bytes() const;
};

}  // namespace testhost
