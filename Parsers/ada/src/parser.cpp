// ParseAda: the Ada automaton over the Ada scanner's tokens.

#include "ada/parser.h"

#include "ada/standard.h"
#include "ada/tokens.h"
#include "ada_tables.h"
#include "parse_context.h"
#include "kit/lalr_engine.h"

namespace {

struct AdaTraits {
  using Attribute = AdaAttribute;
  using Context = AdaParseContext;
  static int NextToken(Context& ctx) { return ctx.lookahead = Scanner_GetToken(); }
  static void TokenAttribute(Context& ctx, Attribute& attr) {
    attr.token = Scanner_Attribute();
    ctx.last_start = static_cast<int>(attr.token.position.w1);
    ctx.last_end = static_cast<int>(attr.token.position.w2);
    attr.word[0] = attr.word[1] = attr.word[2] = attr.word[3] = 0;
    // A string's token tells which operator it spells, if any.
    if (ctx.lookahead == kAdaCharString) attr.word[1] = Scanner_OperatorSymbol();
  }
  // A token inserted by the repair stands where the current token stands and
  // carries its value.
  static void InsertedAttribute(Context&, int terminal, Attribute& attr) {
    ErrorAttribute(terminal, &attr.token);
    attr.word[0] = attr.word[1] = attr.word[2] = attr.word[3] = 0;
  }
  static SourcePosition Position(Context&) { return Scanner_Attribute().position; }
  static int Reduce(Context& ctx, int production, Attribute* rhs, Attribute& lhs) {
    return ada_tables::Reduce(production, rhs, lhs, ctx);
  }
  static constexpr bool kStopAtFirstError = false;
};

}  // namespace

int ParseAda(AdaCompilationUnit* unit) {
  BeginAdaParser(unit);
  // Without a driver the declarations go into the unit itself.
  bool own_scope = gAdaActions.scope == nullptr;
  if (own_scope) gAdaActions.scope = unit;
  AdaParseContext ctx;
  int errors = kit::LalrParse<AdaTraits>(ada_tables::kTables, ctx).errors;
  ctx.Finish();
  if (own_scope) gAdaActions.scope = nullptr;
  return errors;
}
