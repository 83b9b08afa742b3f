#include "platform/pc_hardware.h"

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/posix_lines.h"
#include "platform/services.h"

namespace platform {

pc_hardware_state pc;

namespace {

constexpr uint16_t pic_command = 0x20;
constexpr uint16_t pic_mask = 0x21;
constexpr uint8_t no_irq = 0xFF;

// Where the driver looks for COM1-COM8 when the environment says nothing.
constexpr uint16_t default_base[8] = {0x3F8, 0x2F8, 0x3E8, 0x2E8, 0, 0, 0x2E8, 0x3E8};
constexpr uint8_t default_irq[8] = {4, 3, 4, 3, 0, 0, 5, 5};

// The decimal digits of a text, every other character ignored, exactly as
// the driver reads COMBASE and COMIRQ: the machine must be where it looks.
uint16_t digits_of(const std::string& text) {
  int64_t v = 0;
  for (char c : std::string_view(text).substr(0, 128)) {
    if (c < '0' || c > '9') continue;
    v = v * 10 + (c - '0');
    if (v > INT32_MAX) return 0;
  }
  return static_cast<uint16_t>(v & 0xFFFF);
}

// The BIOS's handlers for hardware interrupts nobody claimed: like the AT
// BIOS, they mask the IRQ so it cannot come again, and end it.
template <int irq>
void unexpected_interrupt() {
  pc.pic.imr |= static_cast<uint8_t>(1 << irq);
  port_out(pic_command, 0x20);
}
constexpr interrupt_handler bios_handlers[8] = {
    unexpected_interrupt<0>, unexpected_interrupt<1>, unexpected_interrupt<2>,
    unexpected_interrupt<3>, unexpected_interrupt<4>, unexpected_interrupt<5>,
    unexpected_interrupt<6>, unexpected_interrupt<7>};

void power_up() {
  for (int i = 0; i < 8; ++i) pc.vectors[8 + i] = bios_handlers[i];
}

int index_of(const uart16550* u) {
  for (int i = 0; i < pc.uart_count; ++i)
    if (pc.uarts[i].get() == u) return i;
  return -1;
}

// After every access to UART i: its output to the 8259 as it is now.
inline void refresh_irr(int i) {
  bool asserted = pc.uarts[i]->irq_asserted();
  if (asserted == pc.irq_reported[i]) return;
  pc.irq_reported[i] = asserted;
  uint8_t irq = pc.uarts[i]->irq();
  if (irq > 7) return;
  uint8_t bit = static_cast<uint8_t>(1 << irq);
  if (asserted) {
    if (pc.irq_asserting[irq]++ == 0) pc.pic.irr |= bit;
  } else if (--pc.irq_asserting[irq] == 0) {
    pc.pic.irr &= static_cast<uint8_t>(~bit);
  }
}

void refresh_irr(uart16550* u) {
  int i = index_of(u);
  if (i >= 0) refresh_irr(i);
}

// The UART whose eight ports hold this one, or -1.
inline int find_uart(uint16_t port) {
  if (pc.last_hit >= 0 && static_cast<uint16_t>(port - pc.last_base) < 8) return pc.last_hit;
  for (int i = 0; i < pc.uart_count; ++i) {
    if (static_cast<uint16_t>(port - pc.uarts[i]->base()) < 8) {
      pc.last_hit = i;
      pc.last_base = pc.uarts[i]->base();
      return i;
    }
  }
  return -1;
}

inline void interrupt_point() {
  if (pc.interrupts_enabled && (pc.pic.irr & ~pc.pic.imr)) take_interrupts();
}

uart16550* uart_at(uint16_t base) {
  for (int i = 0; i < pc.uart_count; ++i)
    if (pc.uarts[i]->base() == base) return pc.uarts[i].get();
  return nullptr;
}

uart16550* add_uart(uint16_t base, uint8_t irq, uart_chip chip) {
  if (pc.uart_count == pc_hardware_state::max_uarts) return nullptr;
  pc.uarts[pc.uart_count] = std::make_unique<uart16550>(base, irq, chip);
  return pc.uarts[pc.uart_count++].get();
}

void finish_lines() {
  for (int i = 0; i < pc.uart_count; ++i)
    if (line_backend* line = pc.uarts[i]->line()) line->finish(2000);
}

bool exit_hook_added = false;
void finish_lines_at_exit() {
  exit_hook_added = false;
  finish_lines();
}

void before_wait() {
  for (int i = 0; i < pc.uart_count; ++i) {
    uart16550* u = pc.uarts[i].get();
    line_backend* line = u->line();
    if (!line) continue;
    // Write what is pending; what the handler sends meanwhile goes in the
    // same wait's block.
    for (int round = 0; round < 4; ++round) {
      line->flush();
      if (!u->step_transmit()) break;
      refresh_irr(i);
      take_interrupts();
    }
    line->arrange_wait();
  }
}

void after_wait() {
  for (int i = 0; i < pc.uart_count; ++i) {
    uart16550* u = pc.uarts[i].get();
    line_backend* line = u->line();
    if (!line) continue;
    line->take_in();
    line->flush();
    u->sync_modem();
    refresh_irr(i);
  }
  take_interrupts();
  // Received bytes enter the FIFO as the handler empties it; the rounds
  // end when nothing moves (all delivered, or nobody is taking them).
  for (int round = 0; round < 128; ++round) {
    bool moved = false;
    for (int i = 0; i < pc.uart_count; ++i) {
      uart16550* u = pc.uarts[i].get();
      if (!u->line()) continue;
      bool m = u->step_transmit();
      m = u->step_receive() || m;
      if (m) {
        refresh_irr(i);
        moved = true;
      }
    }
    if (!moved) break;
    take_interrupts();
  }
}

bool hooks_added = false;

void lay_out() {
  pc.laid_out = true;
  power_up();
  if (!hooks_added) {
    add_slice_hook(before_wait, after_wait);
    hooks_added = true;
  }
  uint16_t combase = digits_of(environment_value("COMBASE"));
  uint16_t comirq = digits_of(environment_value("COMIRQ"));

  line_setting settings[8];
  bool has_setting[8] = {};
  for (int n = 1; n <= 8; ++n) {
    std::string name = "TARVIK_COM" + std::to_string(n);
    std::string text = environment_value(name);
    if (text.empty()) continue;
    std::string error;
    if (parse_line_setting(text, settings[n - 1], error))
      has_setting[n - 1] = true;
    else
      std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
  }

  // Ports with a line first, so a shared address takes the IRQ of the port
  // that is in use (COM7 at 2E8 on IRQ 5 rather than COM4's IRQ 3).
  for (int pass = 0; pass < 2; ++pass) {
    for (int n = 1; n <= 8; ++n) {
      if (has_setting[n - 1] != (pass == 0)) continue;
      uint16_t base = combase ? combase : default_base[n - 1];
      uint8_t irq = static_cast<uint8_t>(comirq ? comirq : default_irq[n - 1]);
      if (base == 0) {
        if (has_setting[n - 1])
          std::fprintf(stderr, "TARVIK_COM%d: COM%d has no base address (set COMBASE)\n", n, n);
        continue;
      }
      uart16550* u = uart_at(base);
      if (!u) {
        u = add_uart(base, irq == 0 || irq > 15 ? no_irq : irq,
                     has_setting[n - 1] ? settings[n - 1].chip : uart_chip::ns16550);
        if (!u) continue;
      } else if (has_setting[n - 1]) {
        std::fprintf(stderr, "TARVIK_COM%d: the UART at %Xh already has a line\n", n, base);
        pc.com[n - 1] = u;
        pc.com_slot[n - 1] = static_cast<int8_t>(index_of(u));
        continue;
      }
      pc.com[n - 1] = u;
      pc.com_slot[n - 1] = static_cast<int8_t>(index_of(u));
      if (!has_setting[n - 1]) continue;
      std::string error;
      std::unique_ptr<line_backend> line = open_line(settings[n - 1], n, error);
      if (!line) {
        std::fprintf(stderr, "TARVIK_COM%d: %s\n", n, error.c_str());
        continue;
      }
      if (settings[n - 1].baud) u->set_divisor(static_cast<uint16_t>(115200 / settings[n - 1].baud));
      u->attach(std::move(line));
      if (!exit_hook_added) {
        add_exit_hook(finish_lines_at_exit);
        exit_hook_added = true;
      }
    }
  }
  for (int i = 0; i < pc.uart_count; ++i) refresh_irr(i);
}

inline void ensure_laid_out() {
  if (!pc.laid_out) lay_out();
}

// The slot of port index's UART (COM index + 1), or -1.
int bios_port(uint16_t index) {
  ensure_laid_out();
  return index < 8 ? pc.com_slot[index] : -1;
}

// The BIOS waits about a second for the line: by the door's clock, so a
// fast or fake clock shortens it with every other wait.
class bios_wait {
 public:
  bios_wait() {
    if (clock* c = active().time) start_ = c->tick_count();
  }
  bool expired() {
    if (clock* c = active().time) {
      constexpr uint32_t ticks_per_day = 1573040;
      uint32_t now = c->tick_count();
      uint32_t elapsed = (now + ticks_per_day - start_) % ticks_per_day;
      if (elapsed >= 18) return true;
    }
    return ++slices_ > 200;
  }

 private:
  uint32_t start_ = 0;
  int slices_ = 0;
};

}  // namespace

uint8_t port_in(uint16_t port) {
  ensure_laid_out();
  uint8_t v = 0xFF;  // nothing on the bus
  if ((port & 0xFFFE) == pic_command) {
    v = port == pic_mask ? pc.pic.imr : pc.pic.read_isr ? pc.pic.isr : pc.pic.irr;
  } else {
    int i = find_uart(port);
    if (i >= 0) {
      v = pc.uarts[i]->read(static_cast<uint8_t>(port - pc.uarts[i]->base()));
      refresh_irr(i);
    }
  }
  interrupt_point();
  return v;
}

void port_out(uint16_t port, uint8_t value) {
  ensure_laid_out();
  if (port == pic_mask) {
    pc.pic.imr = value;
  } else if (port == pic_command) {
    if ((value & 0x18) == 0) {  // OCW2
      uint8_t command = value & 0xE0;
      if (command == 0x20) {  // non-specific EOI: the highest priority in service
        for (int n = 0; n < 8; ++n)
          if (pc.pic.isr & (1 << n)) {
            pc.pic.isr &= static_cast<uint8_t>(~(1 << n));
            break;
          }
      } else if (command == 0x60) {  // specific EOI
        pc.pic.isr &= static_cast<uint8_t>(~(1 << (value & 7)));
      }
    } else if ((value & 0x18) == 0x08) {  // OCW3
      if (value & 0x02) pc.pic.read_isr = value & 0x01;
    } else if (value & 0x10) {  // ICW1: initialisation starts afresh
      pc.pic.isr = 0;
      pc.pic.imr = 0;
      pc.pic.read_isr = false;
    }
  } else {
    int i = find_uart(port);
    if (i >= 0) {
      pc.uarts[i]->write(static_cast<uint8_t>(port - pc.uarts[i]->base()), value);
      refresh_irr(i);
    }
  }
  interrupt_point();
}

interrupt_handler get_vector(uint8_t number) {
  ensure_laid_out();
  return pc.vectors[number];
}

void set_vector(uint8_t number, interrupt_handler handler) {
  ensure_laid_out();
  pc.vectors[number] = handler;
}

void interrupts_off() { pc.interrupts_enabled = false; }

void interrupts_on() {
  pc.interrupts_enabled = true;
  interrupt_point();
}

void take_interrupts() {
  if (!pc.interrupts_enabled) return;
  // A handler that never clears its cause would be taken again for ever;
  // the next interrupt point goes on with it.
  for (int taken = 0; taken < 64; ++taken) {
    uint8_t ready = pc.pic.irr & static_cast<uint8_t>(~pc.pic.imr);
    if (!ready) return;
    int irq = -1;
    for (int n = 0; n < 8; ++n) {
      uint8_t bit = static_cast<uint8_t>(1 << n);
      if (pc.pic.isr & bit) break;  // this one or a higher priority is still in service
      if (ready & bit) {
        irq = n;
        break;
      }
    }
    if (irq < 0) return;
    interrupt_handler handler = pc.vectors[8 + irq];
    if (!handler) return;
    pc.pic.isr |= static_cast<uint8_t>(1 << irq);
    pc.interrupts_enabled = false;
    handler();
    pc.interrupts_enabled = true;  // the return from the interrupt restores the flag
  }
}

void step_lines() {
  ensure_laid_out();
  before_wait();
  after_wait();
}

void send_held_output(int timeout_ms) {
  if (!pc.laid_out) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    bool held = false;
    for (int i = 0; i < pc.uart_count; ++i) {
      uart16550* u = pc.uarts[i].get();
      line_backend* line = u->line();
      if (!line) continue;
      // The handler refills the FIFO as it empties, as during a slice.
      do {
        line->flush();
        refresh_irr(i);
        take_interrupts();
      } while (u->step_transmit());
      line->flush();
      if (line->out_len != 0 || u->tx_held() != 0) held = true;
    }
    if (!held || std::chrono::steady_clock::now() >= deadline) return;
    poll(nullptr, 0, 1);
  }
}

serial_status serial_bios_status(uint16_t index) {
  int i = bios_port(index);
  if (i < 0) return {0x80, 0};
  uart16550* u = pc.uarts[i].get();
  u->step_transmit();
  u->step_receive();
  serial_status s;
  s.line_status = u->read(uart_reg::lsr);
  s.modem_status = u->read(uart_reg::msr);
  refresh_irr(i);
  interrupt_point();
  return s;
}

uint8_t serial_bios_receive(uint16_t index) {
  int i = bios_port(index);
  if (i < 0) return 0;
  uart16550* u = pc.uarts[i].get();
  bios_wait wait;
  for (;;) {
    u->step_receive();
    if (u->rx_count()) {
      uint8_t v = u->read(uart_reg::data);
      refresh_irr(i);
      return v;
    }
    if (wait.expired()) return 0;
    give_up_slice();
  }
}

uint8_t serial_bios_send(uint16_t index, uint8_t value) {
  int i = bios_port(index);
  if (i < 0) return 0x80;
  uart16550* u = pc.uarts[i].get();
  if (u->tx_held()) u->step_transmit();
  if (u->tx_held() == 0) {  // the common case: the line has room
    u->write(uart_reg::data, value);
    refresh_irr(i);
    return u->peek_lsr();
  }
  bios_wait wait;
  for (;;) {
    if (line_backend* line = u->line()) line->flush();
    u->step_transmit();
    if (u->tx_held() == 0) {
      u->write(uart_reg::data, value);
      refresh_irr(i);
      return u->peek_lsr();
    }
    if (wait.expired()) return static_cast<uint8_t>(u->peek_lsr() | 0x80);
    give_up_slice();
  }
}

void reset_pc_hardware() {
  for (int i = 0; i < pc.uart_count; ++i)
    if (line_backend* line = pc.uarts[i]->line()) line->finish(0);
  pc = pc_hardware_state{};
}

void prepare_pc_hardware() { ensure_laid_out(); }

bool attach_line(int com_number, std::unique_ptr<line_backend> line) {
  ensure_laid_out();
  if (com_number < 1 || com_number > 8) return false;
  uart16550* u = pc.com[com_number - 1];
  if (!u) return false;
  if (line_backend* old = u->line()) old->finish(0);
  u->attach(std::move(line));
  refresh_irr(u);
  return true;
}

uart16550* com_uart(int com_number) {
  ensure_laid_out();
  if (com_number < 1 || com_number > 8) return nullptr;
  return pc.com[com_number - 1];
}

}  // namespace platform
