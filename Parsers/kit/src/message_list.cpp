// Per-request message list, sent to the environment at the end of a request.

#include <cstdlib>

#include "kit/messages.h"
#include "kit/records.h"
#include "kit_state.h"

namespace {
constexpr int kMaxMessages = 999;
char* g_messages[kMaxMessages + 1];
int g_count = 0;
}  // namespace

int pi_add_message(const char* text) {
  if (g_count < kMaxMessages) {
    g_messages[g_count++] = kit::CopyText(text != nullptr ? text : "");
    return 0;
  }
  if (g_count == kMaxMessages) g_messages[g_count++] = kit::CopyText("Too much errors.");
  return 1;
}

void pi_send_messages() {
  pi_put_code(eErrorMessages);
  pi_put_int(g_count);
  for (int i = 0; i < g_count; ++i) {
    pi_put_string(g_messages[i]);
    free(g_messages[i]);
    g_messages[i] = nullptr;
  }
  g_count = 0;
}
