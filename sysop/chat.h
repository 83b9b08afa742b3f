// Talking across the console and the nodes: the sysop chat, the node status
// list and chat requests from other nodes.
#pragma once

#include <cstdint>

namespace sysop {

// Chat requests are looked for until the sysop has been told of one.
bool chat_requests_on();

void sysop_chat();
void node_status_list();
void check_chat_request();

}  // namespace sysop
