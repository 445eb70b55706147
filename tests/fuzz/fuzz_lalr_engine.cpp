// The LALR(1) engine with error repair on, fed arbitrary token codes (some out
// of range) over the statement grammar of the engine's tests. Every stream
// must parse to its end, with each syntax error reported once.

#include <cstddef>
#include <cstdint>

#include "kit/lalr_engine.h"
#include "kit/messages.h"
#include "stmt.h"

namespace {

int g_syntax_errors = 0;

void CountErrors(int by_code, int code, int, SourcePosition, int, const void*) {
  if (by_code && code == MSG_SYNTAX_ERROR) ++g_syntax_errors;
}

struct Traits {
  using Attribute = stmt_test::Attr;
  using Context = stmt_test::Context;
  static constexpr bool kStopAtFirstError = false;
  static int NextToken(Context& c) {
    c.current_index = static_cast<int>(c.next);
    c.current = c.next < c.tokens.size() ? c.tokens[c.next] : 0;
    if (c.next <= c.tokens.size()) ++c.next;
    return c.current;
  }
  static SourcePosition Position(Context& c) { return MakePosition(1, static_cast<unsigned>(c.current_index + 1)); }
  static void TokenAttribute(Context& c, Attribute& a) { a = Attribute{Position(c), c.current, 0}; }
  static void InsertedAttribute(Context& c, int terminal, Attribute& a) { a = Attribute{Position(c), terminal, 1}; }
  static int Reduce(Context& c, int production, Attribute* rhs, Attribute& lhs) {
    return stmt::Reduce(production, rhs, lhs, c);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pi_message_routing = 0;
  pi_message_handler = CountErrors;
  const kit::LalrTables& tables = stmt::kTables;
  stmt_test::Context ctx;
  // Codes 1 .. last_terminal + 1: every terminal but the end of input, and one
  // code past the last.
  for (size_t i = 0; i < size; ++i) ctx.tokens.push_back(1 + data[i] % (tables.last_terminal + 1));
  g_syntax_errors = 0;
  kit::LalrResult r = kit::LalrParse<Traits>(tables, ctx);
  if (r.end != kit::kLalrStopState) __builtin_trap();
  if (ctx.next != ctx.tokens.size() + 1) __builtin_trap();  // every token was read
  if (r.errors != g_syntax_errors) __builtin_trap();
  return 0;
}
