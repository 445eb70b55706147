#include "PrefAccess.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

struct PrefValue {
  bool is_int = false;
  int int_value = 0;
  std::string text;
};

std::map<std::string, PrefValue>& Table() {
  static std::map<std::string, PrefValue> table;
  return table;
}

// Ring of the last ten string results, so callers may hold a result briefly.
const char* Keep(const std::string& s) {
  static std::string ring[10];
  static int next = 0;
  std::string& slot = ring[next];
  next = (next + 1) % 10;
  slot = s;
  return slot.c_str();
}

}  // namespace

int GetPrefInt(const char* key, int dflt) {
  if (!key) return dflt;
  auto it = Table().find(key);
  if (it == Table().end()) return dflt;
  if (it->second.is_int) return it->second.int_value;
  return std::atoi(it->second.text.c_str());
}

const char* GetPrefString(const char* key, const char* dflt) {
  if (!key) return dflt;
  auto it = Table().find(key);
  if (it == Table().end()) return dflt;
  if (it->second.is_int) return Keep(std::to_string(it->second.int_value));
  return Keep(it->second.text);
}

void SetPrefAssignment(const char* assignment) {
  if (!assignment) return;
  std::string copy(assignment);
  std::string::size_type eq = copy.find('=');
  PrefValue v;
  if (eq == std::string::npos) {
    v.is_int = true;
    v.int_value = 1;
    Table()[copy] = v;
  } else {
    v.text = copy.substr(eq + 1);
    Table()[copy.substr(0, eq)] = v;
  }
}
