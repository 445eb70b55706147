// Per-request message list, sent to the environment at the end of a request.

#include <cstdlib>

#include "kit/messages.h"
#include "kit/records.h"
#include "kit_state.h"

namespace {

// The client receives at most this many texts, then "Too much errors." when
// any text was left out.
constexpr int kMaxMessages = kMaxMessageTexts;
// Room beyond that for the texts that tell that a request's work was cut
// short or its output lost: they arrive however many texts came before. At
// the end of the request they take the places of the latest ordinary texts,
// so that the client still receives at most kMaxMessages texts and the
// overflow note.
constexpr int kReservedMessages = 8;

struct Message {
  char* text;
  bool failure;  // added by pi_add_failure_message
};

Message g_messages[kMaxMessages + kReservedMessages];
int g_count = 0;
bool g_overflow = false;  // a text was refused

int add(const char* text, bool failure, int room) {
  if (g_count >= room) {
    g_overflow = true;
    return 1;
  }
  g_messages[g_count++] = {kit::CopyText(text != nullptr ? text : ""), failure};
  return 0;
}

// Drops the latest ordinary texts (then, should there be too few, the latest
// of any kind) until at most kMaxMessages are left, keeping the order of the
// others.
void make_room_for_failures() {
  int excess = g_count - kMaxMessages;
  for (bool any_kind : {false, true}) {
    for (int i = g_count - 1; i >= 0 && excess > 0; --i) {
      if (g_messages[i].text == nullptr || (g_messages[i].failure && !any_kind)) continue;
      free(g_messages[i].text);
      g_messages[i].text = nullptr;
      --excess;
    }
  }
  int kept = 0;
  for (int i = 0; i < g_count; ++i)
    if (g_messages[i].text != nullptr) g_messages[kept++] = g_messages[i];
  g_count = kept;
}

}  // namespace

int pi_add_message(const char* text) { return add(text, false, kMaxMessages); }

int pi_add_failure_message(const char* text) { return add(text, true, kMaxMessages + kReservedMessages); }

void pi_send_messages() {
  bool cut = g_overflow || g_count > kMaxMessages;
  if (g_count > kMaxMessages) make_room_for_failures();
  pi_put_code(eErrorMessages);
  pi_put_int(g_count + (cut ? 1 : 0));
  for (int i = 0; i < g_count; ++i) {
    pi_put_string(g_messages[i].text);
    free(g_messages[i].text);
    g_messages[i].text = nullptr;
  }
  if (cut) pi_put_string("Too much errors.");
  g_count = 0;
  g_overflow = false;
}
