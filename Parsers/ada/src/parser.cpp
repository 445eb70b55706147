// ParseAda: the Ada automaton over the Ada scanner's tokens.

#include "ada/parser.h"

#include "ada/standard.h"
#include "ada/tokens.h"
#include "ada_tables.h"
#include "parse_context.h"
#include "kit/lalr_engine.h"
#include "kit/messages.h"
#include "langmodel/names.h"

namespace {

// Messages are dropped until the caller sets the routing and the handler
// back.
void DiscardMessages() {
  pi_message_routing = 0;
  pi_message_handler = DiscardMessage;
}

struct AdaTraits {
  using Attribute = AdaAttribute;
  using Context = AdaParseContext;
  // The look-ahead's attribute is kept as it was read: an action may parse
  // another file (nested) before the token is shifted, and the scanner's
  // attribute is then that file's.
  static int NextToken(Context& ctx) {
    if (ctx.regions.size() >= kAdaMaxNesting && !ctx.nesting_cut) {
      ctx.nesting_cut = true;
      MessageByText("nesting too deep", MC_ERROR, ctx.lookahead_token.position);
      Scanner_CutFile();
      // What the repair reports while it closes the open regions says
      // nothing more: ParseAda lets messages through again after the parse.
      DiscardMessages();
    }
    ctx.lookahead = Scanner_GetToken();
    ctx.lookahead_token = Scanner_Attribute();
    ctx.lookahead_operator = Scanner_OperatorSymbol();
    ctx.lookahead_real = Scanner_RealLiteral();
    return ctx.lookahead;
  }
  static void TokenAttribute(Context& ctx, Attribute& attr) {
    attr.token = ctx.lookahead_token;
    ctx.last_start = static_cast<int>(attr.token.position.w1);
    ctx.last_end = static_cast<int>(attr.token.position.w2);
    attr.word[0] = attr.word[1] = attr.word[2] = attr.word[3] = 0;
    // A string's token tells which operator it spells, if any.
    if (ctx.lookahead == kAdaCharString) attr.word[1] = ctx.lookahead_operator;
    // A numeric literal's, whether it is a real literal.
    if (ctx.lookahead == kAdaNumericLit) attr.word[1] = ctx.lookahead_real ? 1 : 0;
  }
  // A token inserted by the repair stands where the current token stands and
  // carries its value.
  static void InsertedAttribute(Context& ctx, int, Attribute& attr) {
    attr.token = ctx.lookahead_token;
    attr.word[0] = attr.word[1] = attr.word[2] = attr.word[3] = 0;
  }
  static SourcePosition Position(Context& ctx) { return ctx.lookahead_token.position; }
  static int Reduce(Context& ctx, int production, Attribute* rhs, Attribute& lhs) {
    return ada_tables::Reduce(production, rhs, lhs, ctx);
  }
  static constexpr bool kStopAtFirstError = false;
  // Reduce runs the grammar's actions and nothing else.
  static constexpr bool kActionsOnly = true;
};

}  // namespace

int ParseAda(AdaCompilationUnit* unit) {
  BeginAdaParser(unit);
  SetLooseActuals(AdaLooseActuals());
  // Without a driver the declarations go into the unit itself.
  bool own_scope = gAdaActions.scope == nullptr;
  if (own_scope) gAdaActions.scope = unit;
  AdaParseContext ctx;
  const unsigned char routing = pi_message_routing;
  const MessageHandler handler = pi_message_handler;
  int errors = kit::LalrParse<AdaTraits>(ada_tables::kTables, ctx).errors;
  if (ctx.nesting_cut) {
    pi_message_routing = routing;
    pi_message_handler = handler;
  }
  ctx.Finish();
  if (own_scope) gAdaActions.scope = nullptr;
  return errors;
}
