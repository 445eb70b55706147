/*
 * Defines the process-wide request-cycle state declared in kit_state.h, starting with no request
 * open and cross-reference writing on, plus a text copier.
 */
#include "kit_state.h"

#include <cstdlib>
#include <cstring>

namespace kit {

FILE* g_out = nullptr;
int g_no_request_open = 1;
unsigned char g_member_ref = 0;
unsigned char g_comment_reporting = 0;
unsigned char g_xref_switch = 1;
int g_class_depth = 0;
RefEntry* g_pending = nullptr;
std::vector<int>* g_comments = nullptr;
RefTable* g_ref_table = nullptr;
int* g_id_counter = nullptr;
bool g_conn_lost = false;

char* CopyText(const char* text) {
  if (text == nullptr) return nullptr;
  // Counts the terminating NUL so the copy stays terminated; a failed malloc also yields nullptr,
  // so callers cannot tell that failure from a null input.
  size_t n = strlen(text) + 1;
  char* copy = static_cast<char*>(malloc(n));
  if (copy != nullptr) memcpy(copy, text, n);
  return copy;
}

}  // namespace kit
