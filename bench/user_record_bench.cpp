// Start-up of a real call against a USERS file of 10 and of 100,000
// records: one record is read by its position, so the time must not grow
// with the file. The caller is the last record a user number can reach (the
// whole file for 10 records, record 65,535 of 100,000). Measured for
// load_user alone and for open_door as a whole (PCBOARD.SYS, PCBOARD.DAT,
// the configuration file's first line, the record, the exchange names).
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "host/startup.h"
#include "host/user_record.h"
#include "platform/doubles/test_machine.h"
#include "platform/state_reset.h"
#include "support/dos_file.h"
#include "support/host_data.h"

namespace {

uint16_t last_reachable(uint32_t records) { return static_cast<uint16_t>(records < 65535 ? records : 65535); }

struct users_board {
  platform::test_machine machine{platform::plain_files()};
  platform::temp_dir& dir = machine.drive;

  explicit users_board(uint32_t records) {
    platform::reset_all_state();

    std::ofstream users(dir / "USERS", std::ios::binary);
    std::string record(400, ' ');
    for (uint32_t n = 1; n <= records; ++n) {
      record[0] = static_cast<char>(n);
      users.write(record.data(), static_cast<std::streamsize>(record.size()));
    }
    users.close();

    // The host's other files, for the whole start-up.
    std::string dat;
    for (int n = 1; n <= 150; ++n) {
      switch (n) {
        case 1: dat += "*** PCBoard Version 14.5 ***"; break;
        case 29: dat += "C:\\USERS"; break;
        case 52: dat += "COM1"; break;
        case 110: dat += "37"; break;
        case 111: dat += "0"; break;
        default: dat += "0"; break;
      }
      dat += "\r\n";
    }
    std::ofstream(dir / "PCBOARD.DAT", std::ios::binary) << dat;
    std::ofstream(dir / "QUILLET.CFG", std::ios::binary) << "BIOS\r\n";
    support::pcboard_sys_rec sys;
    sys.fill(' ');
    sys.set_text(support::sys::connect_text, "2400");
    sys.set_text(support::sys::full_name_field, "JOHN DOE");
    sys.set_word(support::sys::user_number, last_reachable(records));
    std::ofstream(dir / "PCBOARD.SYS", std::ios::binary)
        .write(reinterpret_cast<const char*>(sys.bytes), sizeof sys.bytes);
    machine.env.command_words = {"C:\\QUILLET.CFG", "C:\\"};

    support::clear_host_records();
    support::savestr(support::board.dat.users_path, "C:\\USERS");
    support::board.pcb.set_text(support::sys::full_name_field, "JOHN DOE");
    support::board.pcb.set_word(support::sys::user_number, last_reachable(records));
  }
  ~users_board() { platform::reset_all_state(); }
};

void load_user_from_file(benchmark::State& state) {
  users_board board(static_cast<uint32_t>(state.range(0)));
  for (auto _ : state) {
    host::load_user();
    benchmark::DoNotOptimize(support::board.user.bytes[0]);
  }
  state.counters["records"] = static_cast<double>(state.range(0));
}
BENCHMARK(load_user_from_file)->Arg(10)->Arg(100000)->Unit(benchmark::kMicrosecond);

void open_door_real_call(benchmark::State& state) {
  users_board board(static_cast<uint32_t>(state.range(0)));
  for (auto _ : state) {
    host::init_host_defaults();
    host::open_door();
    benchmark::DoNotOptimize(support::board.user.bytes[0]);
  }
  state.counters["records"] = static_cast<double>(state.range(0));
}
BENCHMARK(open_door_real_call)->Arg(10)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
