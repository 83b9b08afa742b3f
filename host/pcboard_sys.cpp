// PCBOARD.SYS: read with its real length, checked for a caller, and written
// back with exactly the bytes that were read, replaced whole.
#include "host/pcboard_sys.h"

#include <cstring>
#include <vector>

#include "host/errors.h"
#include "platform/state_reset.h"
#include "serial/com.h"
#include "support/dos_file.h"
#include "support/host_data.h"
#include "support/macro_params.h"
#include "support/run_state.h"
#include "support/strings.h"

namespace host {

namespace {

sys_paths paths;

[[maybe_unused]] const bool registered =
    platform::register_reset(platform::layer::host, [] { paths = sys_paths{}; });

using support::board;
namespace sys = support::sys;

constexpr uint16_t image_size = sizeof(support::pcboard_sys_rec::bytes);
constexpr uint16_t tail_size = sizeof(support::pcboard_sys_rec::tail);
// The longest PCBOARD.SYS the door carries through: all a 16-bit DOS count
// moves in one call, far beyond any host's record. A longer file is no
// PCBOARD.SYS the door can hand back whole, and it says so.
constexpr uint32_t longest_file = 65535;

// Bytes a host put beyond the record and its tail, carried through as read.
std::vector<uint8_t> beyond_tail;
[[maybe_unused]] const bool tail_registered =
    platform::register_reset(platform::layer::host, [] { beyond_tail = {}; });

// Reads up to count bytes; a read that fails outright (the file opened but
// cannot be read) ends the door as a read failure rather than passing for a
// short file.
uint16_t read_part(int16_t handle, uint8_t* into, uint16_t count) {
  int32_t n = support::file_read(handle, into, count);
  if (n >= 0) return static_cast<uint16_t>(n);
  name_of_handle(handle);
  support::params.p5w = count;
  support::params.p6w = 65535;
  support::params.p7l = support::file_position();
  error_stop("READ FAILURE, FN=$4$ B=$5W$ N=$6W$ P=$7L$");
}

support::counted_str<255> trimmed(std::string_view field) {
  support::counted_str<255> text = field;
  support::trim_right(text);
  return text;
}

// The rest of a file longer than the record and its tail; more than the
// door can carry through ends the run before anything is written back.
void read_beyond_tail(int16_t handle) {
  constexpr uint32_t room = longest_file - image_size - tail_size;
  beyond_tail.resize(room + 1);
  uint32_t got = 0;
  while (got <= room) {
    uint32_t want = room + 1 - got;
    uint16_t n = read_part(handle, beyond_tail.data() + got, static_cast<uint16_t>(want > 65535 ? 65535 : want));
    if (n == 0) break;
    got += n;
  }
  if (got > room) {
    name_of_handle(handle);
    support::params.p6w = static_cast<uint16_t>(longest_file);
    error_stop("FILE TOO LONG, FN=$4$ MAX=$6W$");
  }
  beyond_tail.resize(got);
}

// Writes the record back, replacing the file whole: a write that comes up
// short (a full disk, a file-size limit) ends the run with the host's file
// as the host left it.
void write_back(int16_t handle) {
  support::pcboard_sys_rec& pcb = board.pcb;
  write_checked(handle, pcb.bytes, pcb.bytes_read);
  write_checked(handle, pcb.tail, pcb.tail_read);
  if (!beyond_tail.empty()) write_checked(handle, beyond_tail.data(), static_cast<uint16_t>(beyond_tail.size()));
  if (support::file_commit(handle)) return;
  name_of_handle(handle);
  support::params.p5w = 65535;
  support::params.p6w = static_cast<uint16_t>(pcb.bytes_read + pcb.tail_read + beyond_tail.size());
  error_stop("WRITE FAILURE, FN=$4$ AX=$5W$ CX=$6W$");
}

}  // namespace

const sys_paths& system_file_paths() { return paths; }

void set_system_paths(std::string_view system_dir) {
  paths.door_bat = support::join_path(system_dir, "$DOOR.BAT");
  paths.pcboard_sys = support::join_path(system_dir, "PCBOARD.SYS");
}

void read_pcboard_sys() {
  support::pcboard_sys_rec& pcb = board.pcb;
  pcb.fill(0);
  beyond_tail.clear();
  int16_t handle = open_or_fail(paths.pcboard_sys, 0, 9990);
  pcb.bytes_read = read_part(handle, pcb.bytes, image_size);
  pcb.tail_read = read_part(handle, pcb.tail, tail_size);
  if (pcb.tail_read == tail_size) read_beyond_tail(handle);
  support::file_close(handle);
}

void load_pcboard_sys() {
  read_pcboard_sys();
  const support::pcboard_sys_rec& pcb = board.pcb;
  std::string_view number = pcb.text(sys::user_number);
  if (pcb.byte(sys::full_name_field) <= ' ' || number == "  " || number == "-1") {
    if (support::invalid_caller_deletes_door_bat(support::run.run_mode)) support::file_delete(paths.door_bat);
    support::params.p6w = pcb.word(sys::user_number);
    error_stop("Not Logged In or Invalid User Number in PCBOARD.SYS! U=$6W$");
  }
  support::run_state& run = support::run;
  run.local_caller = pcb.ch(sys::connect_text) == 'L';
  run.caller_speed = trimmed(pcb.text(sys::connect_text));
  run.graphics_on = pcb.ch(sys::graphics_mode) == 'Y';
  serial::com_set_strip_high_bit(pcb.ch(sys::graphics_mode) == '7');
  run.caller_first_name = trimmed(pcb.text(sys::first_name_field));
  run.caller_language = trimmed(pcb.text(sys::language_field));
}

void write_pcboard_sys() {
  support::pcboard_sys_rec& pcb = board.pcb;
  int16_t handle = support::file_create_replacement(paths.pcboard_sys);
  if (handle == -1) cant_open(112);
  pcb.set_byte(sys::conference_byte, board.user.byte(support::usr::last_conference));
  pcb.set_word(sys::conference_word, board.user.word(support::usr::conference_word));
  write_back(handle);
}

void clear_pcboard_sys() {
  // Offsets 9 to 127: the caller is gone (the name is blank); the sysop's
  // toggles and sysop_flag before them stay.
  std::memset(board.pcb.bytes + 9, ' ', 119);
  write_pcboard_sys();
}

void set_fixed_field(uint8_t* field, uint16_t width, std::string_view text) {
  text = text.substr(0, 128);
  std::memset(field, ' ', width);
  std::size_t n = text.size() < width ? text.size() : width;
  if (n) std::memcpy(field, text.data(), n);
}

}  // namespace host
