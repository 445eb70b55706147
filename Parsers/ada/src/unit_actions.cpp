// The parser's actions for context clauses.

#include <algorithm>

#include "langmodel/names.h"
#include "parse_context.h"

AdaActionState gAdaActions;

namespace {

NameRef* NameOf(const AdaAttribute& attr) { return reinterpret_cast<NameRef*>(attr.word[0]); }

}  // namespace

void AdaParseContext::UnitName(AdaAttribute& lhs, const AdaAttribute& token) {
  lhs = token;
  auto* name = new NameRef(token.token.ident, token.token.position, 0, gAdaActions.scope);
  lhs.word[0] = reinterpret_cast<intptr_t>(name);
  open_names.push_back(name);
}

void AdaParseContext::UnitSelect(AdaAttribute& lhs, const AdaAttribute& name, const AdaAttribute& token) {
  lhs = name;
  NameRef* whole = NameOf(name);
  if (whole == nullptr) return;
  whole->AppendSelector(new NameRef(token.token.ident, token.token.position, 0, nullptr));
}

void AdaParseContext::With(const AdaAttribute& attr) {
  NameRef* name = NameOf(attr);
  if (name == nullptr) return;
  open_names.erase(std::remove(open_names.begin(), open_names.end(), name), open_names.end());
  // Every name of the clause gets its include record, known to the project
  // or not.
  name->LastSelector()->AddFlags(kAdaNameDeclared | kAdaNameWithClause);
  ModelSymbol* unit = gAdaActions.resolve_unit != nullptr ? gAdaActions.resolve_unit(name) : nullptr;
  if (unit != nullptr && gAdaActions.scope != nullptr) gAdaActions.scope->Declare(unit);
  delete name;
}

void AdaParseContext::Finish() {
  for (NameRef* name : open_names) delete name;
  open_names.clear();
}
