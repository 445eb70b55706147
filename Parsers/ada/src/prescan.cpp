// ParseAdaPrescan: the prescan automaton over the prescan scanner's tokens,
// keeping the dotted name of the enclosing declarations.

#include "ada/parser.h"
#include "ada_prescan_tables.h"
#include "kit/lalr_engine.h"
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
}

namespace {

struct PrescanTraits {
  using Attribute = PrescanAttribute;
  using Context = PrescanContext;
  static int NextToken(Context&) { return adaPS_GetToken(); }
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
};

}  // namespace

int ParseAdaPrescan(StringList* names) {
  PrescanContext ctx;
  ctx.names = names;
  int errors = kit::LalrParse<PrescanTraits>(ada_prescan_tables::kTables, ctx).errors;
  ctx.Clear();
  return errors;
}

StringList* PrescanFile(const char* path) {
  StringList* names = new StringList;
  if (adaPS_BeginFile(path) != kAdaBegun) return names;
  ParseAdaPrescan(names);
  return names;
}
