// The sample board: the text files of examples/board/ and the binary files
// a host would leave, laid out so a local call can be run on it.
#pragma once

#include <string>

#include "tests/testhost/node_file.h"
#include "tests/testhost/pcboard_sys.h"
#include "tests/testhost/users_file.h"

namespace testhost {

// examples/board/ in the source tree.
std::string sample_board_source();

// The sysop at the local console (connect speed "Local"), on record 1,
// logged on at the given time with two hours allowed; or, remote, the guest
// of record 2 connected at 38400 on the board's COM1.
pcboard_sys sample_pcboard_sys(int logon_hour, int logon_minute, bool remote = false);
// Record 1 the sysop, record 2 a guest caller.
users_file sample_users();
// Node 1 running a door, with the sysop on it.
std::vector<node_record> sample_nodes();

// Copies every file of `source` into `dir` (made when missing) with DOS line
// ends, then writes PCBOARD.SYS, USERS and NODES. On failure `error` says why.
bool lay_out_sample_board(const std::string& dir, const std::string& source, int logon_hour,
                          int logon_minute, std::string& error, bool remote = false);

}  // namespace testhost
