// Environment, command line, local keyboard, console output, DOS memory and
// the process itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class environment {
 public:
  virtual ~environment() = default;
  // The value of a variable; empty when it is not set.
  virtual std::string get(std::string_view name) = 0;
  virtual bool is_set(std::string_view name) = 0;
  // The command-line words after the program's own name.
  virtual const std::vector<std::string>& words() = 0;
  // The program's own path as it was started (argv[0]).
  virtual std::string program_path() = 0;
};

// The local keyboard. An extended key arrives as 0 followed by its PC scan
// code on the next read, as from the BIOS.
class keyboard {
 public:
  virtual ~keyboard() = default;
  // Also takes in whatever has arrived on the descriptor, so a key that
  // waits to be read never keeps the descriptor ready.
  virtual bool key_pressed() = 0;
  // Only meaningful after key_pressed(); without a key it returns 0 at once.
  virtual uint8_t read_key() = 0;
  // A descriptor to wait on for the next key, or -1 (no more local keys
  // will come, or none can be waited for).
  virtual int wait_fd() = 0;
  // Whether a key can still come from here: false for a keyboard whose input
  // has ended (end of file, a hang-up) and for none at all (the caller's
  // line on standard input). A wait only a key can end is pointless then.
  virtual bool attached() { return true; }
};

// Where the local console output is shown (TARVIK_CONSOLE): "plain" copies
// every byte written, as written, to standard output; "none" shows nothing;
// "tty" (or a terminal's path) draws the virtual text screen full-screen and
// takes no notice of the bytes themselves.
class console {
 public:
  virtual ~console() = default;
  // Bytes written to the local console output, escapes and all. False when
  // the write failed (the door treats that as a fatal I/O failure).
  virtual bool write(std::string_view bytes) = 0;
  virtual void flush() = 0;
};

// DOS memory: an arena allocated in 16-byte paragraphs, so the largest free
// block and the failure messages come out exact.
class dos_memory {
 public:
  virtual ~dos_memory() = default;
  // A block of that many paragraphs (its contents unspecified), or null
  // when no free block is that large.
  virtual uint8_t* allocate(uint32_t paragraphs) = 0;
  virtual void release(uint8_t* block) = 0;
  virtual uint32_t largest_free_paragraphs() = 0;
};

class process {
 public:
  virtual ~process() = default;
  // Ends the program: runs the exit hooks (which put the terminal back),
  // flushes the console and exits with the code.
  [[noreturn]] virtual void exit(int code) = 0;
};

}  // namespace platform
