// The test host in one include: boards and their files, the door runner,
// the caller's line, the local keys and dialogues as tables.
#pragma once

#include "tests/testhost/board.h"
#include "tests/testhost/board_files.h"
#include "tests/testhost/caller_line.h"
#include "tests/testhost/descriptors.h"
#include "tests/testhost/dialogue.h"
#include "tests/testhost/door_config.h"
#include "tests/testhost/door_runner.h"
#include "tests/testhost/drop_files.h"
#include "tests/testhost/fields.h"
#include "tests/testhost/keys.h"
#include "tests/testhost/node_file.h"
#include "tests/testhost/pcboard_dat.h"
#include "tests/testhost/pcboard_sys.h"
#include "tests/testhost/stream_collector.h"
#include "tests/testhost/users_file.h"
