// The parser's actions for names in expressions and statements: dotted
// names, calls with their actual parameters, the types of primaries, and the
// references that reads, writes and calls record in the current region.

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>

#include "ada/file_state.h"
#include "ada/standard.h"
#include "ada/tokens.h"
#include "kit/idents.h"
#include "langmodel/containers.h"
#include "langmodel/declarations.h"
#include "langmodel/names.h"
#include "langmodel/scopes.h"
#include "parse_context.h"

namespace {

NameRef* NameOf(const AdaAttribute& attr) { return reinterpret_cast<NameRef*>(attr.word[0]); }

// Marks, in word[0] of an expression, a lone simple name that stood before
// "=>" where names there are not recorded: the formal of a named
// association (or an aggregate's choice), whose identifier and position the
// token keeps.
constexpr intptr_t kFormalName = 1;
// Marks, in word[0] of an expression, a name alone that was recorded as read
// (the reference the context remembers in recorded): a discrete range makes
// it a type reference.
constexpr intptr_t kRecordedName = 2;
// Marks, in word[0] of a named association, a choice that is no lone simple
// name (OTHERS, a range, several choices): the association is an
// aggregate's.
constexpr intptr_t kNamedChoice = 3;
// word[3] of a name that is nothing but an operator symbol's string.
constexpr intptr_t kLoneString = 1;
// word[3] of a name of identifiers only: no call, index, attribute or
// dereference.
constexpr intptr_t kPlainName = 2;

void SetType(AdaAttribute& attr, Ident ident, ModelSymbol* type, int dimensions) {
  attr.word[1] = ident;
  attr.word[2] = reinterpret_cast<intptr_t>(type);
  attr.word[3] = dimensions;
}

Ident TypeIdentOf(const AdaAttribute& attr) { return attr.word[1] == 0 ? kNoIdent : static_cast<Ident>(attr.word[1]); }
ModelSymbol* TypeSymbolOf(const AdaAttribute& attr) { return reinterpret_cast<ModelSymbol*>(attr.word[2]); }

// Stand-ins for the type symbol in the type attribute of an aggregate (which
// has no type of its own) and of a real literal (whose type is otherwise the
// numeric literal's): an actual parameter made from it has the type it
// always had and the flag that says what it is.
ModelSymbol* AggregateMark() {
  static ModelSymbol mark(kNoIdent, EmptyPosition(), nullptr);
  return &mark;
}
ModelSymbol* RealLiteralMark() {
  static ModelSymbol mark(kNoIdent, EmptyPosition(), nullptr);
  return &mark;
}

// The type symbol of the expression an actual parameter was made from.
ModelSymbol* MarkedTypeOf(ModelSymbol* actual) {
  if (actual->Flags() & kAdaActualAggregate) return AggregateMark();
  if (actual->Flags() & kAdaActualReal) return RealLiteralMark();
  return actual->TypeOf();
}

// The type of what a name denotes: a type names itself, anything else its
// type.
void SetTypeOfFound(AdaAttribute& attr, ModelSymbol* found) {
  if (found == nullptr) {
    SetType(attr, kNoIdent, nullptr, 0);
  } else if (found->Kind() == kKindType || found->Kind() == kKindEnumType) {
    SetType(attr, found->GetIdent(), found, found->Dimensions());
  } else {
    SetType(attr, found->TypeIdent(), found->TypeOf(), found->Dimensions());
  }
}

void DeleteListWithElements(SymbolList* list) {
  if (list == nullptr) return;
  list->DeleteAll();
  delete list;
}

SourcePosition TokenPosition(const AdaAttribute& attr) {
  return PositionAt(static_cast<int>(attr.token.position.w1), static_cast<int>(attr.token.position.w2));
}

}  // namespace

NameRef* AdaParseContext::Open(const AdaAttribute& attr) {
  NameRef* name = NameOf(attr);
  if (name == nullptr) return nullptr;
  return std::find(open_names.rbegin(), open_names.rend(), name) != open_names.rend() ? name : nullptr;
}

SymbolList* AdaParseContext::TakeList(const AdaAttribute& attr) {
  auto* list = reinterpret_cast<SymbolList*>(attr.word[0]);
  if (list == nullptr) return nullptr;
  auto at = std::find(open_lists.rbegin(), open_lists.rend(), list);
  if (at == open_lists.rend()) return nullptr;
  open_lists.erase(std::next(at).base());
  return list;
}

ModelSymbol* AdaReferenceRegion(ModelSymbol* scope) {
  while (scope != nullptr && scope->Kind() == kKindRecordType) scope = scope->Parent();
  return scope;
}

void AdaParseContext::AddRef(NameRef* name) {
  if (name == nullptr) return;
  ModelSymbol* scope = gAdaActions.scope;
  if (scope != nullptr && scope->Kind() == kKindRecordType) {
    // Looked up where it stands, among the record's discriminants and
    // components, before it joins the enclosing region's references.
    name->Resolve(nullptr);
    scope = AdaReferenceRegion(scope);
  }
  if (scope != nullptr) {
    scope->AddMember(name);
  } else {
    delete name;
  }
}

void AdaParseContext::NameStart(AdaAttribute& lhs, const AdaAttribute& token) {
  lhs = token;
  if (in_pragma && pragma_ident == kNoIdent) pragma_ident = token.token.ident;
  auto* name = new NameRef(token.token.ident, token.token.position, kAdaNameRead, gAdaActions.scope);
  lhs.word[0] = reinterpret_cast<intptr_t>(name);
  lhs.word[1] = lhs.word[2] = 0;
  lhs.word[3] = kPlainName;
  open_names.push_back(name);
}

void AdaParseContext::NameString(AdaAttribute& lhs, const AdaAttribute& token) {
  lhs = token;
  Ident op = static_cast<Ident>(token.word[1]);
  if (op != 0 && op != kNoIdent) {
    // An operator symbol; whether it is one or a plain string is for the
    // name's use to tell.
    auto* name = new NameRef(op, token.token.position, 0, gAdaActions.scope);
    lhs.word[0] = reinterpret_cast<intptr_t>(name);
    lhs.word[1] = lhs.word[2] = 0;
    lhs.word[3] = kLoneString;
    open_names.push_back(name);
    return;
  }
  lhs.word[0] = 0;
  SetType(lhs, gAdaIdents.string_lit, gAdaStringLitType, 0);
}

void AdaParseContext::NameSelect(AdaAttribute& lhs, const AdaAttribute& name, const AdaAttribute& token) {
  lhs = name;
  lhs.token.ident = token.token.ident;
  NameRef* whole = Open(name);
  if (whole == nullptr) return;
  lhs.word[3] = 0;
  Ident op = static_cast<Ident>(token.word[1]);
  if (op != 0 && op != kNoIdent) {
    lhs.token.ident = name.token.ident;
    whole->AppendSelector(new NameRef(op, token.token.position, 0, nullptr));
  } else if (token.word[1] == 0) {
    if (name.word[3] == kPlainName) lhs.word[3] = kPlainName;
    whole->AppendSelector(new NameRef(token.token.ident, token.token.position, kAdaNameRead, nullptr));
  } else {
    lhs.token.ident = name.token.ident;  // a string that names no operator
  }
}

void AdaParseContext::NameRead(AdaAttribute& lhs, const AdaAttribute& name) {
  lhs = name;
  NameRef* whole = Open(name);
  if (whole == nullptr) return;
  lhs.word[3] = 0;
  whole->LastSelector()->AddFlags(kAdaNameRead);
}

void AdaParseContext::NameCall(AdaAttribute& lhs, const AdaAttribute& name, const AdaAttribute& arguments) {
  lhs = name;
  SymbolList* list = TakeList(arguments);
  NameRef* whole = Open(name);
  if (whole == nullptr) {
    DeleteListWithElements(list);
    return;
  }
  lhs.word[3] = 0;
  NameRef* last = whole->LastSelector();
  if (list != nullptr) last->SetParameters(list, 1);
  last->AddFlags(kAdaNameRead);
}

void AdaParseContext::NumericLiteral(AdaAttribute& lhs, const AdaAttribute& literal) {
  ModelSymbol* type = literal.word[1] != 0 ? RealLiteralMark() : gAdaNumericLitType;
  lhs.word[0] = 0;
  SetType(lhs, gAdaIdents.numeric_lit, type, 0);
}

void AdaParseContext::CharacterLiteral(AdaAttribute& lhs) {
  lhs.word[0] = 0;
  SetType(lhs, gAdaIdents.character, gAdaPredefined.character, 0);
}

void AdaParseContext::NoType(AdaAttribute& lhs) {
  lhs.word[0] = 0;
  SetType(lhs, kNoIdent, nullptr, 0);
}

void AdaParseContext::Boolean(AdaAttribute& lhs) {
  lhs.word[0] = 0;
  SetType(lhs, gAdaIdents.boolean, gAdaPredefined.boolean, 0);
}

void AdaParseContext::Operand(AdaAttribute& lhs, const AdaAttribute& operand) {
  Signed(lhs, operand);
  if (TypeSymbolOf(lhs) == RealLiteralMark()) lhs.word[2] = reinterpret_cast<intptr_t>(gAdaNumericLitType);
  if (TypeSymbolOf(lhs) == AggregateMark()) lhs.word[2] = 0;
}

void AdaParseContext::Signed(AdaAttribute& lhs, const AdaAttribute& operand) {
  lhs = operand;
  lhs.word[0] = 0;
}

void AdaParseContext::Primary(AdaAttribute& lhs, const AdaAttribute& name) {
  lhs = name;
  lhs.word[0] = 0;
  recorded = RecordedName{};
  NameRef* n = Take(name);
  if (n == nullptr) return;  // a literal or qualified expression: typed already
  if (name.word[3] == kLoneString) {
    // A string used as a value is a literal, whatever it spells; only a
    // call or an attribute makes it an operator.
    delete n;
    SetType(lhs, gAdaIdents.string_lit, gAdaStringLitType, 0);
    return;
  }
  if (lookahead == kAdaRightShaft && (gAdaFileFlags & kAdaFileWordAfterWhen) == 0) {
    if (n->Selector() == nullptr && n->Parameters()->Count() == 0) lhs.word[0] = kFormalName;
    delete n;
    SetType(lhs, kNoIdent, nullptr, 0);
    return;
  }
  if (in_pragma && !PragmaReference(n)) {
    delete n;
    SetType(lhs, kNoIdent, nullptr, 0);
    return;
  }
  SetTypeOfFound(lhs, n->Resolve(nullptr)->found);
  ModelSymbol* scope = AdaReferenceRegion(gAdaActions.scope);
  SymbolList* references = scope != nullptr ? scope->References() : nullptr;
  int index = references != nullptr ? references->Count() : 0;
  AddRef(n);
  // A name alone may turn out to be a discrete range of its own; the region
  // keeps what it records (and frees what it does not at once).
  if (name.word[3] == kPlainName && references != nullptr && references->Count() == index + 1) {
    lhs.word[0] = kRecordedName;
    recorded = RecordedName{scope, index, static_cast<int>(lhs.token.position.w1)};
  }
}

void AdaParseContext::RangeExpression(const AdaAttribute& expression) {
  RecordedName r = recorded;
  recorded = RecordedName{};
  if (expression.word[0] != kRecordedName || r.scope == nullptr || r.scope != AdaReferenceRegion(gAdaActions.scope) ||
      static_cast<int>(expression.token.position.w1) != r.start) {
    return;
  }
  SymbolList* references = r.scope->References();
  if (references == nullptr || r.index != references->Count() - 1) return;
  NameRef* name = references->At(r.index)->AsNameRef();
  // A subtype named alone: a reference to the type, neither read nor written.
  if (name != nullptr) name->LastSelector()->SetFlags(kTargetType);
}

void AdaParseContext::Aggregate(AdaAttribute& lhs, const AdaAttribute& associations) {
  SymbolList* list = TakeList(associations);
  NullAggregate(lhs);
  if (list != nullptr && list->Count() == 1 && list->At(0)->GetIdent() == kNoIdent &&
      (list->At(0)->Flags() & kAdaActualNamedChoice) == 0) {
    // A parenthesised expression.
    ModelSymbol* only = list->At(0);
    SetType(lhs, only->TypeIdent(), MarkedTypeOf(only), 0);
  }
  DeleteListWithElements(list);
}

void AdaParseContext::DropAssociations(AdaAttribute& lhs, const AdaAttribute& associations) {
  DeleteListWithElements(TakeList(associations));
  NoType(lhs);
}

void AdaParseContext::ExtensionAggregate(AdaAttribute& lhs, const AdaAttribute& associations) {
  DeleteListWithElements(TakeList(associations));
  NullAggregate(lhs);
}

void AdaParseContext::NullAggregate(AdaAttribute& lhs) {
  lhs.word[0] = 0;
  SetType(lhs, kNoIdent, AggregateMark(), 0);
}

void AdaParseContext::Choice(AdaAttribute& lhs, const AdaAttribute& expression) {
  lhs = expression;
  if (expression.word[0] != kFormalName || lookahead != kAdaRightShaft) lhs.word[0] = 0;
}

void AdaParseContext::SubtypeChoice(AdaAttribute& lhs, const AdaAttribute& name) {
  DiscreteRange(name);
  NoType(lhs);
}

void AdaParseContext::MoreChoices(AdaAttribute& lhs, const AdaAttribute& choices) {
  lhs = choices;
  lhs.word[0] = 0;
}

void AdaParseContext::Named(AdaAttribute& lhs, const AdaAttribute& choices, const AdaAttribute& expression) {
  lhs = expression;
  lhs.token = choices.token;
  lhs.word[0] = choices.word[0] == kFormalName ? kFormalName : kNamedChoice;
}

void AdaParseContext::Positional(AdaAttribute& lhs, const AdaAttribute& choice) {
  lhs = choice;
  lhs.word[0] = 0;
}

namespace {

// The actual parameter an association gives: named, it carries its formal's
// name; positional, none. An aggregate has no type, a real literal the
// numeric literal's: their flags say what they are.
ModelSymbol* Argument(const AdaAttribute& association) {
  ModelSymbol* type = TypeSymbolOf(association);
  uint32_t flags = 0;
  if (type == AggregateMark()) {
    type = nullptr;
    flags = kAdaActualAggregate;
  } else if (type == RealLiteralMark()) {
    type = gAdaNumericLitType;
    flags = kAdaActualReal;
  }
  if (association.word[0] == kFormalName) {
    auto* p = new ParameterSymbol(association.token.ident, TokenPosition(association), flags, kNoIdent, nullptr);
    p->SetType(TypeIdentOf(association), type);
    return p;
  }
  if (association.word[0] == kNamedChoice) flags |= kAdaActualNamedChoice;
  return new ParameterSymbol(kNoIdent, EmptyPosition(), flags, TypeIdentOf(association), type);
}

}  // namespace

void AdaParseContext::FirstArgument(AdaAttribute& lhs, const AdaAttribute& association) {
  lhs = association;
  auto* list = new SymbolList;
  list->Append(Argument(association));
  open_lists.push_back(list);
  lhs.word[0] = reinterpret_cast<intptr_t>(list);
}

void AdaParseContext::NextArgument(AdaAttribute& lhs, const AdaAttribute& arguments,
                                   const AdaAttribute& association) {
  lhs = arguments;
  auto* list = reinterpret_cast<SymbolList*>(arguments.word[0]);
  if (list == nullptr || std::find(open_lists.rbegin(), open_lists.rend(), list) == open_lists.rend()) return;
  list->Append(Argument(association));
}

// The scanner marks only a list that begins with a word (WHEN 0 | MAX does
// not); a case alternative's or variant's choices are names all the same.
void AdaParseContext::BeginChoices() { gAdaFileFlags |= kAdaFileWordAfterWhen; }

void AdaParseContext::EndChoices() { gAdaFileFlags &= ~kAdaFileWordAfterWhen; }

void AdaParseContext::Assign(const AdaAttribute& target) {
  NameRef* n = Take(target);
  if (n == nullptr) return;
  NameRef* last = n->LastSelector();
  last->ClearFlags(kAdaNameRead);
  last->AddFlags(kAdaNameWritten);
  AddRef(n);
}

void AdaParseContext::CallStatement(const AdaAttribute& name) {
  NameRef* n = Take(name);
  if (n == nullptr) return;
  n->LastSelector()->AddFlags(kAdaNameRead | kAdaNameCall);
  AddRef(n);
}

void AdaParseContext::Reference(const AdaAttribute& name) { AddRef(Take(name)); }

void AdaParseContext::Unreferenced(const AdaAttribute& name) { delete Take(name); }

void AdaParseContext::Pragma() {
  in_pragma = true;
  pragma_ident = kNoIdent;
  pragma_names = 0;
}

void AdaParseContext::EndPragma() {
  in_pragma = false;
  pragma_ident = kNoIdent;
}

bool AdaParseContext::PragmaReference(NameRef* name) {
  if (pragma_names++ == 0 && pragma_ident != kNoIdent) {
    std::string pragma = IdentText(pragma_ident);
    for (char& c : pragma) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (pragma == "IMPORT" || pragma == "EXPORT" || pragma == "CONVENTION" || pragma == "INTERFACE") return false;
  }
  // Found as it stands, or by name alone (pragma Inline (P) names P without
  // its parameters).
  {
    NameRef copy(*name);
    if (copy.Resolve(nullptr)->found != nullptr) return true;
  }
  NameRef copy(*name);
  copy.AddSymbolFlags(kSymNoCache);
  uint32_t model_flags = ModelFlags();
  SetModelFlags(model_flags | kModelNoProfiles);
  bool found = copy.Resolve(nullptr)->found != nullptr;
  SetModelFlags(model_flags);
  return found;
}

void AdaParseContext::Use(const AdaAttribute& name) {
  NameRef* n = Take(name);
  if (n == nullptr) return;
  if (gAdaActions.scope != nullptr) gAdaActions.scope->AddMember(new UseClauseSymbol(n));
  AddRef(n);
}

void AdaParseContext::FinishReferences() {
  for (SymbolList* list : open_lists) DeleteListWithElements(list);
  open_lists.clear();
  EndPragma();
}

// ------------------------------------------------------------ loose actuals

namespace {

// What a formal parameter's type may take of an aggregate or a real literal.
enum class TypeClass { kOther, kReal, kComposite, kUnknown };

// The class of a type of package STANDARD that the model does not declare,
// by its name (upper case); a name of none of them tells nothing.
TypeClass ClassOfStandardName(const std::string& name) {
  static const char* const kReal[] = {"FLOAT", "SHORT_FLOAT", "LONG_FLOAT", "LONG_LONG_FLOAT", "DURATION"};
  static const char* const kComposite[] = {"STRING", "WIDE_STRING", "WIDE_WIDE_STRING"};
  static const char* const kOther[] = {"INTEGER",       "NATURAL",        "POSITIVE",
                                       "SHORT_INTEGER", "SHORT_SHORT_INTEGER", "LONG_INTEGER",
                                       "LONG_LONG_INTEGER", "BOOLEAN",    "CHARACTER",
                                       "WIDE_CHARACTER", "WIDE_WIDE_CHARACTER"};
  for (const char* n : kReal)
    if (name == n) return TypeClass::kReal;
  for (const char* n : kComposite)
    if (name == n) return TypeClass::kComposite;
  for (const char* n : kOther)
    if (name == n) return TypeClass::kOther;
  return TypeClass::kUnknown;
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The class of the type named ident that resolved to type (none when it did
// not), by the type code at the end of its chain of subtypes.
TypeClass ClassOf(Ident ident, ModelSymbol* type) {
  const AdaFixedIdents& i = gAdaIdents;
  std::string name = IdentText(ident);
  // Chains of subtypes are short; a longer one has met a cycle that
  // erroneous source can build.
  for (int hops = 0; hops < 1000; ++hops) {
    if (type == nullptr) return ClassOfStandardName(name);
    if (type->Kind() == kKindRecordType) return TypeClass::kComposite;
    if (type->Kind() == kKindEnumType) return TypeClass::kOther;
    if (type->Kind() != kKindType || type->IsLiteralType()) return TypeClass::kUnknown;
    const Ident code = type->TypeIdent();
    if (code == i.real_type) return TypeClass::kReal;
    if (code == i.record_type || code == i.array_type || code == i.string_type) return TypeClass::kComposite;
    if (code == i.integer_type || code == i.natural_type || code == i.positive_type || code == i.char_type ||
        code == i.forward_decl)
      return TypeClass::kOther;
    if (code == kNoIdent) return TypeClass::kUnknown;  // an incomplete type
    const std::string text = IdentText(code);
    if (StartsWith(text, "_sub_")) {
      // A subtype: of the type found for its mark, or by the mark's name.
      name = text.substr(5);
      type = type->Base();
    } else if (StartsWith(text, "_der_")) {
      // A derived type: a record's parent is known, another by its name.
      name = text.substr(5);
      type = type->TypeOf();
    } else if (StartsWith(text, "_gen")) {
      // A generic formal type: private ones take neither.
      const std::string formal = text.substr(4);
      if (formal == "_RealType_") return TypeClass::kReal;
      if (formal == "_ArrayType_") return TypeClass::kComposite;
      if (formal == "_IntegerType_" || formal == "_PrivateType_" || StartsWith(formal, "_acc")) return TypeClass::kOther;
      return TypeClass::kUnknown;
    } else if (StartsWith(text, "_acc_")) {
      return TypeClass::kOther;
    } else {
      return TypeClass::kUnknown;
    }
  }
  return TypeClass::kUnknown;
}

class AdaActuals : public LooseActuals {
 public:
  bool Loose(ModelSymbol* actual) override { return (actual->Flags() & (kAdaActualAggregate | kAdaActualReal)) != 0; }
  // A formal whose type is not known may take either.
  bool Takes(ModelSymbol* formal, ModelSymbol* actual) override {
    TypeClass c = ClassOf(formal->TypeIdent(), formal->TypeOf());
    if (c == TypeClass::kUnknown) return true;
    return (actual->Flags() & kAdaActualAggregate) != 0 ? c == TypeClass::kComposite : c == TypeClass::kReal;
  }
};

}  // namespace

LooseActuals* AdaLooseActuals() {
  static AdaActuals actuals;
  return &actuals;
}
