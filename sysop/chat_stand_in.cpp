// Stand-in for the chat module until its own routines land: every routine
// answers with the plainest safe result, so that the layers link.
#include "sysop/chat.h"
#include "platform/services.h"

namespace sysop {

chat_state chat;

void reset_chat() { chat = chat_state{}; }
void sysop_chat() { }
void node_status_list() { }
void check_chat_request() { }

}  // namespace sysop
