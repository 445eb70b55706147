#pragma once

// The Ada parser's attribute record and the context its actions run in.

#include <cstdint>

#include "ada/scanner.h"

// One entry of the attribute stack: the token's attribute and four words
// for what the actions build.
struct AdaAttribute {
  AdaTokenAttribute token;
  intptr_t word[4];
};

// The hooks that the syntax's actions call (see ada_syntax.grammar). The
// model is not built here yet: names pass their first token on.
struct AdaParseContext {
  void Name(AdaAttribute& lhs, const AdaAttribute& token) { lhs = token; }
  void Select(AdaAttribute& lhs, const AdaAttribute& name, const AdaAttribute&) { lhs = name; }
  void Enter(const AdaAttribute&) {}
  void Record() {}
  void End() {}
  void Drop(const AdaAttribute&) {}
};
