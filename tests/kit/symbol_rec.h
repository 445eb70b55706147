#pragma once

// A symbol record for the record writers in one expression, shared by the
// kit's tests and the end-to-end test server.

#include <cstdint>

#include "kit/records.h"

namespace kittest {

inline SymbolRecord Rec(const char* name, int begin = -1, int end = -1, uint32_t flags = 0,
                        const char* type = nullptr, const char* cls = nullptr,
                        const char* tmpl = nullptr) {
  SymbolRecord r;
  pi_init_symbol(&r);
  r.name = name;
  r.begin = begin;
  r.end = end;
  r.flags = flags;
  r.type_text = type;
  r.class_text = cls;
  r.template_text = tmpl;
  return r;
}

}  // namespace kittest
