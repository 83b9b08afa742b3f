// The virtual PC's serial ports laid out from the environment: COM n's UART
// sits where the driver looks for it (COMBASE, else com_defaults) on the
// IRQ it expects (COMIRQ, else com_defaults), and its line is the backend
// TARVIK_COM<n> names (platform/posix_lines.h). Ports that share an address
// share the UART. A port with no backend has no carrier.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// A line the host's own files imply for COM n, taken where TARVIK_COM<n> is
// not set: the descriptor a drop file hands over, say. setting is in
// TARVIK_COM<n>'s form ("fd:5,telnet"); source names it in messages
// ("DOOR32.SYS").
struct implied_line {
  int com_number = 0;  // 1-8
  std::string setting;
  std::string source;
};

// A TARVIK_COM<n> (or an implied line) that gave its port no line.
struct com_line_error {
  enum class kind : uint8_t {
    bad_setting,    // the text is not a line setting
    no_address,     // COM n has no base address
    uart_has_line,  // COM n shares its address with a port that has a line
    cannot_open,    // the line was named but could not be opened
  };
  kind what;
  int com_number;       // 1-8
  std::string message;  // the reason
  std::string source = {};  // an implied line's source; empty for TARVIK_COM<n>
  // "TARVIK_COM<n>: " (or the source and ": ") and the reason, as standard
  // error shows it.
  std::string text() const;
};

// Plugs COM1-COM8's UARTs into the bus and opens their lines; the machine
// calls it once, at its first use (platform/pc_bus.h). Returns what it could
// not parse or open, in the order found; as_found, when given, gets each
// one at that moment, before a later line is opened (a listen: line waits
// for its caller). An implied line is used for its port only where
// TARVIK_COM<n> is not set: a setting always overrides it.
std::vector<com_line_error> lay_out_com_ports(void (*as_found)(const com_line_error&) = nullptr,
                                              const std::vector<implied_line>& implied = {});

}  // namespace platform
