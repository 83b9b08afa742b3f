// Talking across the console and the nodes: the sysop chat, the node status
// list and chat requests from other nodes.
#pragma once

#include <cstdint>

namespace sysop {

struct chat_state {
  bool chat_requests_on = true;
  int32_t last_request_check = 0;
};
extern chat_state chat;
void reset_chat();

void sysop_chat();
void node_status_list();
void check_chat_request();

}  // namespace sysop
