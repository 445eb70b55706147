#pragma once

#include <string>
#include <vector>

#include "kit/position.h"

namespace stmt_test {

struct Attr {
  SourcePosition pos;
  int code;
  int inserted;
};

struct Context {
  std::vector<int> tokens;   // terminal codes; token i is at line 1, column i + 1
  size_t next = 0;
  int current = 0;
  int current_index = -1;
  std::vector<std::string> trace;
  void Trace(const char* what) { trace.push_back(what); }
};

}  // namespace stmt_test
