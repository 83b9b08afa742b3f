/*
 * Reads the port settings, gives each COM number with a base address a UART on the bus, and
 * attaches the lines that can be opened. lay_out_com_ports parses all eight settings first, then
 * walks the ports twice, those with a usable setting before the rest. The first port at an address
 * plugs the UART and later ones are only wired to it. Failures go through collector, and the
 * remaining ports are still laid out.
 */
#include "platform/com_layout.h"

#include <cstdio>
#include <memory>
#include <string_view>

#include "platform/pc_bus.h"
#include "platform/pc_serial_ports.h"
#include "platform/posix_lines.h"
#include "platform/services.h"

namespace platform {

namespace {

constexpr uint8_t no_irq = 0xFF;

// The decimal digits of a text, every other character ignored: COMBASE and
// COMIRQ as the driver reads them.
uint16_t digits_of(const std::string& text) {
  // Zero digits, or a value above INT32_MAX, give 0, which the caller takes as unset. Hexadecimal
  // is not understood: "2F8" reads as 28.
  int64_t v = 0;
  for (char c : std::string_view(text).substr(0, 128)) {
    if (c < '0' || c > '9') continue;
    v = v * 10 + (c - '0');
    if (v > INT32_MAX) return 0;
  }
  return static_cast<uint16_t>(v & 0xFFFF);
}

struct collector {
  std::vector<com_line_error> errors;
  void (*as_found)(const com_line_error&);
  const std::string* sources;  // each port's implied source, empty for its setting
  void add(com_line_error::kind what, int com_number, std::string message) {
    // com_number must be 1-8, as it indexes sources. The error is stored before as_found sees it,
    // so the reference passed on holds only until the next add.
    errors.push_back({what, com_number, std::move(message), sources[com_number - 1]});
    if (as_found) as_found(errors.back());
  }
};

}  // namespace

std::string com_line_error::text() const {
  return (source.empty() ? "TARVIK_COM" + std::to_string(com_number) : source) + ": " + message;
}

std::vector<com_line_error> lay_out_com_ports(void (*as_found)(const com_line_error&),
                                              const std::vector<implied_line>& implied) {
  std::string sources[8];
  collector found{{}, as_found, sources};
  uint16_t combase = digits_of(environment_value("COMBASE"));
  uint16_t comirq = digits_of(environment_value("COMIRQ"));

  line_setting settings[8];
  bool has_setting[8] = {};
  for (int n = 1; n <= 8; ++n) {
    std::string text = environment_value("TARVIK_COM" + std::to_string(n));
    if (text.empty()) {
      for (const implied_line& line : implied) {
        // There is no break, so the last implied line for a port wins.
        if (line.com_number != n) continue;
        text = line.setting;
        sources[n - 1] = line.source;
      }
    }
    if (text.empty()) continue;
    std::string error;
    if (parse_line_setting(text, settings[n - 1], error))
      has_setting[n - 1] = true;
    else
      found.add(com_line_error::kind::bad_setting, n, error);
  }

  // Ports with a line first, so a shared address takes the IRQ of the port
  // that is in use (COM7 at 2E8 on IRQ 5 rather than COM4's IRQ 3).
  for (int pass = 0; pass < 2; ++pass) {
    for (int n = 1; n <= 8; ++n) {
      // Pass 0 takes the ports whose setting parsed. One with a bad setting waits for pass 1 and
      // is laid out like a port without a line.
      if (has_setting[n - 1] != (pass == 0)) continue;
      // A nonzero COMBASE applies to all eight ports, which then share one UART.
      uint16_t base = combase ? combase : com_defaults[n - 1].base;
      uint8_t irq = static_cast<uint8_t>(comirq ? comirq : com_defaults[n - 1].irq);
      if (base == 0) {
        if (has_setting[n - 1])
          found.add(com_line_error::kind::no_address, n,
                    "COM" + std::to_string(n) + " has no base address (set COMBASE)");
        continue;
      }
      uart16550* u = uart_at(base);
      if (!u) {
        u = plug_uart(base, irq == 0 || irq > 15 ? no_irq : irq,
                      has_setting[n - 1] ? settings[n - 1].chip : uart_chip::ns16550);
        if (!u) continue;
      } else if (has_setting[n - 1]) {
        char address[8];
        std::snprintf(address, sizeof address, "%X", base);
        found.add(com_line_error::kind::uart_has_line, n,
                  std::string("the UART at ") + address + "h already has a line");
        wire_com(n, u);
        continue;
      }
      wire_com(n, u);
      if (!has_setting[n - 1]) continue;
      std::string error;
      std::unique_ptr<line_backend> line = open_line(settings[n - 1], n, error);
      if (!line) {
        found.add(com_line_error::kind::cannot_open, n, error);
        continue;
      }
      // The divisor counts down from 115200: 9600 baud gives 12. A baud of 0 leaves the UART's
      // divisor alone.
      if (settings[n - 1].baud) u->set_divisor(static_cast<uint16_t>(115200 / settings[n - 1].baud));
      attach_found_line(*u, std::move(line));
    }
  }
  // A member of a local is not moved implicitly, hence the explicit move.
  return std::move(found.errors);
}

}  // namespace platform
