// ParseAdaPrescan: the prescan automaton over the prescan scanner's tokens,
// keeping the dotted name of the enclosing declarations.

#include "ada/parser.h"
#include "ada_prescan_tables.h"
#include "kit/lalr_engine.h"
#include "kit/messages.h"
#include "langmodel/names.h"
#include "langmodel/strings.h"

void PrescanContext::Name(PrescanAttribute& lhs, const PrescanAttribute& token) {
  lhs = token;
  lhs.name = new NameRef(token.token.ident, token.token.position, 0, nullptr);
}

void PrescanContext::Select(PrescanAttribute& lhs, const PrescanAttribute& name, const PrescanAttribute& token) {
  lhs = name;
  if (lhs.name != nullptr) lhs.name->AppendSelector(new NameRef(token.token.ident, token.token.position, 0, nullptr));
}

void PrescanContext::Enter(const PrescanAttribute& name) {
  if (name.name == nullptr) return;
  ++depth;
  if (current == nullptr) {
    current = name.name;
    return;
  }
  NameRef* last = current->LastSelector();
  saved.Push(last);
  last->AppendSelector(name.name);
}

void PrescanContext::Record() {
  if (current != nullptr) names->Append(current->DottedText().c_str(), 0);
}

void PrescanContext::End() {
  if (current == nullptr) return;
  if (depth > 0) --depth;
  ModelSymbol* last = saved.Pop();
  if (last != nullptr) {
    last->DeleteSelectors();
  } else {
    delete current;
    current = nullptr;
  }
}

void PrescanContext::Drop(const PrescanAttribute& name) { delete name.name; }

void PrescanContext::Clear() {
  delete current;
  current = nullptr;
  saved.Clear();
  depth = 0;
}

namespace {

struct PrescanTraits {
  using Attribute = PrescanAttribute;
  using Context = PrescanContext;
  // A file nested deeper than the parser reads ends at that depth here too:
  // the dotted names of deeper declarations would take memory that grows
  // with the square of the nesting.
  static int NextToken(Context& ctx) {
    if (ctx.depth >= kAdaMaxNesting && !ctx.nesting_cut) {
      ctx.nesting_cut = true;
      adaPS_CutFile();
      // The repair that closes the open declarations reports nothing of
      // use: messages are dropped until the prescan ends.
      pi_message_routing = 0;
      pi_message_handler = DiscardMessage;
    }
    return adaPS_GetToken();
  }
  static void TokenAttribute(Context&, Attribute& attr) {
    attr.token = adaPS_Attribute();
    attr.name = nullptr;
  }
  // A token inserted by the repair stands where the current token stands.
  static void InsertedAttribute(Context&, int, Attribute& attr) {
    attr.token = adaPS_Attribute();
    attr.name = nullptr;
  }
  static SourcePosition Position(Context&) { return adaPS_Attribute().position; }
  static int Reduce(Context& ctx, int production, Attribute* rhs, Attribute& lhs) {
    return ada_prescan_tables::Reduce(production, rhs, lhs, ctx);
  }
  static constexpr bool kStopAtFirstError = false;
  // Reduce runs the grammar's actions and nothing else.
  static constexpr bool kActionsOnly = true;
};

}  // namespace

int ParseAdaPrescan(StringList* names) {
  PrescanContext ctx;
  ctx.names = names;
  const unsigned char routing = pi_message_routing;
  const MessageHandler handler = pi_message_handler;
  int errors = kit::LalrParse<PrescanTraits>(ada_prescan_tables::kTables, ctx).errors;
  if (ctx.nesting_cut) {
    pi_message_routing = routing;
    pi_message_handler = handler;
  }
  ctx.Clear();
  return errors;
}

StringList* PrescanFile(const char* path) {
  StringList* names = new StringList;
  if (adaPS_BeginFile(path) != kAdaBegun) return names;
  // A file is prescanned in whichever request first lists it (or lists it
  // changed), and the request's own file is prescanned before it is parsed:
  // its reports would stand, without the file's name, in another file's
  // message list, or twice in its own. Dropped, they cost nothing to make.
  const unsigned char routing = pi_message_routing;
  const MessageHandler handler = pi_message_handler;
  pi_message_routing = 0;
  pi_message_handler = DiscardMessage;
  ParseAdaPrescan(names);
  pi_message_routing = routing;
  pi_message_handler = handler;
  return names;
}
