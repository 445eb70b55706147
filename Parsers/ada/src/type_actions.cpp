// The parser's actions for declarations: types with their definitions,
// enumeration literals, records with their components and discriminants,
// subtypes, objects, named numbers, exceptions, renamings of objects and
// exceptions, loop parameters, generic formals, subtype marks, statement
// labels and exception handlers.

#include <string>

#include "ada/file_state.h"
#include "ada/standard.h"
#include "kit/idents.h"
#include "langmodel/containers.h"
#include "langmodel/declarations.h"
#include "langmodel/names.h"
#include "langmodel/scopes.h"
#include "parse_context.h"

namespace {

// A record type being defined, among the regions entered.
constexpr int kAdaRegionRecordType = 100;

// The span runs from the token's start offset (w1) to its end offset (w2), as the scanner set
// them.
SourcePosition At(const AdaTokenAttribute& token) {
  return PositionAt(static_cast<int>(token.position.w1), static_cast<int>(token.position.w2));
}

// The identifier of prefix followed by the text of over.
Ident Prefixed(const char* prefix, Ident over) {
  // For example, the prefix "_acc_" over INTEGER gives the identifier "_acc_INTEGER".
  std::string text = prefix + IdentText(over);
  return EnterIdent(text.c_str(), text.size());
}

// In a type attribute, word 0 holds the name still to be taken, word 1 the type's Ident, word 2
// its symbol and word 3 its dimensions. A zero in word 1 reads as kNoIdent.
Ident TypeIdentOf(const AdaAttribute& type) {
  return type.word[1] != 0 ? static_cast<Ident>(type.word[1]) : kNoIdent;
}
ModelSymbol* TypeSymbolOf(const AdaAttribute& type) { return reinterpret_cast<ModelSymbol*>(type.word[2]); }
int DimensionsOf(const AdaAttribute& type) { return static_cast<int>(type.word[3]); }

void ClearWords(AdaAttribute& attr) { attr.word[0] = attr.word[1] = attr.word[2] = attr.word[3] = 0; }

// Generic formals are never reference targets, and with "-nG" not written.
void MarkFormal(ModelSymbol* symbol) {
  // Formals always get kSymNotTarget; they are also hidden when the file flags include
  // kAdaFileNoGenerics.
  uint32_t hidden = (gAdaFileFlags & kAdaFileNoGenerics) != 0 ? static_cast<uint32_t>(kSymHidden) : 0u;
  symbol->AddSymbolFlags(kSymNotTarget | hidden);
}

// Into the current region.
void AddToScope(ModelSymbol* symbol) {
  // Ownership passes here: a null symbol is ignored, and with no open region the symbol is
  // deleted, so callers must not use it afterwards.
  if (symbol == nullptr) return;
  if (gAdaActions.scope != nullptr) {
    gAdaActions.scope->AddMember(symbol);
  } else {
    delete symbol;
  }
}
// A declaration, with the local mark.
void AddDeclared(ModelSymbol* symbol) {
  AdaLocalMark(symbol);
  AddToScope(symbol);
}

}  // namespace

// ------------------------------------------------------------ names

NameRef* AdaParseContext::TakeName(const AdaAttribute& attr) {
  // The caller owns the NameRef returned. A built name is taken from word 0; otherwise a fallback
  // reference is made from the token's identifier, read in the current scope.
  if (attr.word[0] != 0) return Take(attr);
  // A name that carries a type instead denotes no entity (a string literal,
  // a qualified expression).
  if (attr.word[1] != 0 || attr.word[2] != 0) return nullptr;
  // A name whose parts were not built: its last identifier stands for it.
  if (gAdaActions.scope == nullptr || attr.token.ident <= 0) return nullptr;
  return new NameRef(attr.token.ident, At(attr.token), kAdaNameRead, gAdaActions.scope);
}

// The result copies the name's attribute with word 0 cleared, because the name has been taken.
// With no name and no type, every word is cleared and word 1 becomes kNoIdent.
void AdaParseContext::SubtypeMark(AdaAttribute& lhs, const AdaAttribute& name) {
  NameRef* mark = TakeName(name);
  lhs = name;
  lhs.word[0] = 0;
  if (mark == nullptr) {
    // A qualified expression (NEW T'(...)) has its type already.
    if (name.word[1] == 0 && name.word[2] == 0) {
      ClearWords(lhs);
      lhs.word[1] = kNoIdent;
    }
    return;
  }
  // For a mark P.T, word 1 becomes T, and the extent runs from the start of P to the end of T.
  NameRef* last = mark->LastSelector();
  last->AddFlags(kRecDeclaration);
  lhs.word[1] = last->GetIdent();
  // The mark's extent, for a record extension's base.
  lhs.token.position.w1 = mark->Start();
  lhs.token.position.w2 = last->End();
  // When the mark resolves to nothing, words 2 and 3 are both 0.
  LookupResult* resolution = mark->Resolve(nullptr);
  ModelSymbol* found = resolution != nullptr ? resolution->found : nullptr;
  lhs.word[2] = reinterpret_cast<intptr_t>(found);
  lhs.word[3] = found != nullptr ? found->Dimensions() : 0;
  // The reference is recorded only after its fields have been read.
  AddRef(mark);
}

void AdaParseContext::DiscreteRange(const AdaAttribute& name) {
  // A name used as a discrete range is marked to resolve to a type.
  NameRef* range = TakeName(name);
  if (range == nullptr) return;
  range->LastSelector()->SetFlags(kTargetType);
  AddRef(range);
}

void AdaParseContext::Renamed(const AdaAttribute& name) { AddRef(TakeName(name)); }

// ------------------------------------------------------------ types

bool AdaParseContext::InFormalPart() const { return !regions.empty() && regions.back().kind == kAdaRegionGeneric; }

void AdaParseContext::DropDiscriminants() {
  for (ModelSymbol* d : discriminants) delete d;
  discriminants.clear();
}

void AdaParseContext::DropLiterals() {
  for (ModelSymbol* l : literals) delete l;
  literals.clear();
}

// A new type declaration begins here: state left over from an earlier declaration (literals,
// record, parent, definition) is cleared.
void AdaParseContext::TypeName(const AdaAttribute& name) {
  // Discriminants that a task or protected type left are not this type's.
  DropDiscriminants();
  DropLiterals();
  record_name = name.token.ident;
  parent_record = nullptr;
  extension_parent = nullptr;
  record = nullptr;
  definition = TypeDef{};
}

void AdaParseContext::EnumerationLiteral(const AdaAttribute& literal) {
  literals.push_back(new EnumLiteralSymbol(literal.token.ident, At(literal.token)));
}

// The form picks the type code and the code used inside a generic formal part. An access to T gets
// "_acc_T" and "_accT"; an access to a procedure gets "_acc__Procedure_". A derived type from T
// gets "_der_T". An unknown form leaves the definition unchanged.
void AdaParseContext::TypeDefinition(int form, const AdaAttribute& mark) {
  const AdaFixedIdents& i = gAdaIdents;
  TypeDef d;
  d.form = form;
  Ident marked = TypeIdentOf(mark);
  ModelSymbol* marked_type = TypeSymbolOf(mark);
  switch (form) {
    case kAdaTypeEnumeration: d.code = d.formal_code = i.enum_type; break;
    case kAdaTypeInteger:
      d.type = gAdaPredefined.integer;
      d.code = d.formal_code = i.integer_type;
      break;
    case kAdaTypeDiscreteBox:
    case kAdaTypeIntegerBox: d.code = d.formal_code = i.integer_type; break;
    case kAdaTypeReal:
    case kAdaTypeRealBox: d.code = d.formal_code = i.real_type; break;
    case kAdaTypeArray:
      d.code = d.formal_code = i.array_type;
      d.type = marked_type;
      break;
    case kAdaTypeAccess:
    case kAdaTypeAccessProcedure:
    case kAdaTypeAccessFunction: {
      Ident designated = form == kAdaTypeAccess ? marked : form == kAdaTypeAccessProcedure ? i.procedure : i.function;
      d.code = Prefixed("_acc_", designated);
      d.formal_code = Prefixed("_acc", designated);
      if (form == kAdaTypeAccess) d.type = marked_type;
      break;
    }
    // The record built by RecordBegin or NullRecord is handed to the definition, so the record
    // field is cleared.
    case kAdaTypeRecord:
      d.code = d.formal_code = i.record_type;
      d.type = record;
      d.parent = extension_parent;
      record = nullptr;
      parent_record = nullptr;
      break;
    case kAdaTypePrivate:
      d.code = i.forward_decl;
      d.formal_code = i.private_type;
      break;
    case kAdaTypeDerived:
      d.code = d.formal_code = Prefixed("_der_", marked);
      // A derived type keeps the parent's symbol as its own type only when the parent is a record
      // type; the parent is kept either way for inherited subprograms.
      if (marked_type != nullptr && marked_type->Kind() == kKindRecordType) d.type = marked_type;
      d.parent = marked_type;
      parent_record = nullptr;
      break;
    default: return;
  }
  // The extension parent belongs to this definition alone.
  extension_parent = nullptr;
  definition = d;
}

// The parent record is set only when the mark resolves to a type whose region is a record type.
// Its mark's extent is kept so RecordBegin can record it as the base.
void AdaParseContext::Extension(const AdaAttribute& parent) {
  parent_record = nullptr;
  ModelSymbol* type = TypeSymbolOf(parent);
  extension_parent = type;
  if (type == nullptr || type->Kind() != kKindType) return;
  ModelSymbol* parent_type = type->Region();
  if (parent_type == nullptr || parent_type->Kind() != kKindRecordType) return;
  parent_record = parent_type;
  parent_start = static_cast<int>(parent.token.position.w1);
  parent_end = static_cast<int>(parent.token.position.w2);
}

// The record joins the outer scope and then becomes the current scope, so its components enter it.
// The pending discriminants move into it and are cleared so they are not dropped later.
void AdaParseContext::RecordBegin(const AdaAttribute& keyword) {
  ModelSymbol* outer = gAdaActions.scope;
  if (outer == nullptr) return;
  auto* r = new RecordTypeSymbol(record_name > 0 ? record_name : kNoIdent, At(keyword.token), kRecProtected, outer,
                                 nullptr);
  // Added once, then entered: its components go into it.
  outer->AddMember(r);
  // Pushing the outer scope here is matched by the Pop in RecordEnd.
  if (gAdaActions.scopes != nullptr) gAdaActions.scopes->Push(outer);
  gAdaActions.scope = r;
  int start = static_cast<int>(keyword.token.position.w1);
  regions.push_back(Region{r, outer, kAdaRegionRecordType, start, nullptr});
  for (ModelSymbol* d : discriminants) r->AddMember(d);
  discriminants.clear();
  if (parent_record != nullptr) {
    r->SetBase(parent_record);
    r->SetBaseStart(parent_start);
    r->SetBaseEnd(parent_end);
  }
  record = r;
}

void AdaParseContext::RecordEnd(const AdaAttribute& last) {
  // This acts only when the innermost region is a record. The record's end extent runs from its
  // keyword to the last token, and the outer scope is restored. The record field is left set so
  // TypeDefinition can take it.
  if (regions.empty() || regions.back().kind != kAdaRegionRecordType) return;
  Region r = regions.back();
  regions.pop_back();
  r.symbol->SetEndStart(r.start);
  r.symbol->SetEndEnd(static_cast<int>(last.token.position.w2));
  if (gAdaActions.scopes != nullptr) gAdaActions.scopes->Pop();
  gAdaActions.scope = r.outer;
  record = r.symbol;
}

// No region is entered here, and the end extent is the keyword itself.
void AdaParseContext::NullRecord(const AdaAttribute& keyword) {
  ModelSymbol* outer = gAdaActions.scope;
  if (outer == nullptr) return;
  // A null record takes neither discriminants nor a parent record.
  auto* r = new RecordTypeSymbol(record_name > 0 ? record_name : kNoIdent, At(keyword.token), kRecProtected, outer,
                                 nullptr);
  r->SetEndStart(static_cast<int>(keyword.token.position.w1));
  r->SetEndEnd(static_cast<int>(keyword.token.position.w2));
  outer->AddMember(r);
  record = r;
}

// The partial view is declared at once; discriminants given with it are dropped.
void AdaParseContext::IncompleteType(const AdaAttribute& name) {
  AddDeclared(new TypeSymbol(name.token.ident, At(name.token), 0, kNoIdent, nullptr, nullptr));
  DropDiscriminants();
}

// The pending definition is taken and reset. Without a definition or an open scope nothing is
// declared, and any pending literals are freed.
void AdaParseContext::FullType(const AdaAttribute& name) {
  TypeDef d = definition;
  definition = TypeDef{};
  DropDiscriminants();
  parent_record = nullptr;
  extension_parent = nullptr;
  record = nullptr;
  ModelSymbol* scope = gAdaActions.scope;
  if (d.form == 0 || scope == nullptr) {
    DropLiterals();
    return;
  }
  Ident ident = name.token.ident;
  SourcePosition position = At(name.token);
  // Inside a generic formal part the type is a formal whose code gets "_gen" in front, for example
  // "_gen_PrivateType_" for a formal private type.
  if (InFormalPart()) {
    DropLiterals();
    auto* formal = new TypeSymbol(ident, position, kRecProtected, Prefixed("_gen", d.formal_code), nullptr, nullptr);
    MarkFormal(formal);
    scope->AddMember(formal);
    return;
  }
  ModelSymbol* type;
  // The pending literals move into the enumeration type, which then owns them.
  if (d.form == kAdaTypeEnumeration) {
    auto* enumeration = new EnumTypeSymbol(ident, position, AdaVisibility(), kNoIdent);
    for (ModelSymbol* l : literals) enumeration->AddLiteral(l);
    literals.clear();
    type = enumeration;
  } else {
    DropLiterals();
    uint32_t flags = d.form == kAdaTypePrivate ? kRecProtected : AdaVisibility();
    type = new TypeSymbol(ident, position, flags, d.code, d.type, nullptr);
    // Integer and real types declared here become compatible with the unit's numeric literal type.
    if (d.code == gAdaIdents.integer_type || d.code == gAdaIdents.real_type) {
      if (auto* numeric = dynamic_cast<LiteralTypeSymbol*>(gAdaNumericLitType)) numeric->AddCompatibleType(type);
    }
  }
  // A full type in a private part completes the private type of that name
  // declared earlier in the same package, and only there: a type of an
  // enclosing unit or of STANDARD is never rewritten.
  if ((gAdaFileFlags & kAdaStatePrivate) != 0 && scope->MemberTable() != nullptr) {
    // The lookup uses only the current scope's own member table, so a type of the same name in an
    // enclosing scope is never matched.
    NameRef probe(ident, position, kTargetType | kRecProtected, scope);
    if (ModelSymbol* view = scope->MemberTable()->FindMatching(&probe)) {
      if ((gAdaFileFlags & kAdaFileNoFunctions) != 0) view->AddSymbolFlags(kSymHidden);
      view->SetType(d.code, type);
    }
  }
  // The subprograms a derived type inherits are its package's too.
  if (d.parent != nullptr) {
    if (auto* package = dynamic_cast<PackageSymbol*>(scope)) package->AddDerivation(type, d.parent);
  }
  AddDeclared(type);
}

// The discriminants' type is named by the dotted text of its mark, prefixed for an access
// discriminant, for example "ACCESS P.T". The discriminants wait until RecordBegin adopts them or
// a drop frees them.
void AdaParseContext::Discriminants(const AdaAttribute& type, bool access) {
  NameRef* name = TakeName(type);
  Ident type_ident = kNoIdent;
  if (name != nullptr) {
    std::string text = name->DottedText();
    if (access) text = "ACCESS " + text;
    type_ident = EnterIdent(text.c_str(), text.size());
  }
  AddRef(name);
  for (const AdaTokenAttribute& id : identifiers) {
    discriminants.push_back(new ObjectSymbol(id.ident, At(id), AdaVisibility(), type_ident, nullptr));
  }
  // The identifier list is gathered afresh for each declaration, so it is cleared after every use.
  identifiers.clear();
}

// Between RecordBegin and RecordEnd the current scope is the record, so the components go into it.
void AdaParseContext::Components(const AdaAttribute& type) {
  for (const AdaTokenAttribute& id : identifiers) {
    auto* component = new ObjectSymbol(id.ident, At(id), AdaVisibility(), TypeIdentOf(type), TypeSymbolOf(type));
    component->SetDimensions(DimensionsOf(type));
    AddToScope(component);
  }
  identifiers.clear();
}

// Word 3 counts the index ranges. For "array (1..N, 1..M) of T", FirstIndex gives 1, NextIndex
// gives 2, and ArrayType gives T's attribute with 2 dimensions.
void AdaParseContext::FirstIndex(AdaAttribute& lhs) {
  ClearWords(lhs);
  lhs.word[3] = 1;
}

void AdaParseContext::NextIndex(AdaAttribute& lhs, const AdaAttribute& indexes) {
  lhs = indexes;
  lhs.word[3] = indexes.word[3] + 1;
}

void AdaParseContext::ArrayType(AdaAttribute& lhs, const AdaAttribute& indexes, const AdaAttribute& component) {
  intptr_t dimensions = indexes.word[3];
  lhs = component;
  // Word 0 is cleared so the component type's name is not taken a second time through the array's
  // attribute.
  lhs.word[0] = 0;
  lhs.word[3] = dimensions;
}

void AdaParseContext::Subtype(const AdaAttribute& name, const AdaAttribute& type) {
  // The subtype's code is "_sub_" followed by its mark, for example "_sub_INTEGER", and its base
  // is the mark's symbol.
  AddDeclared(new TypeSymbol(name.token.ident, At(name.token), AdaVisibility(), Prefixed("_sub_", TypeIdentOf(type)),
                             nullptr, TypeSymbolOf(type)));
}

// ------------------------------------------------------------ objects

void AdaParseContext::ObjectOption(AdaAttribute& lhs, uint32_t flags) {
  // Here word 1 carries object flags rather than a type; Objects reads it back as such.
  ClearWords(lhs);
  lhs.word[1] = static_cast<intptr_t>(flags);
}

// A name held from an earlier declaration is freed before the new one replaces it.
void AdaParseContext::RenamedName(const AdaAttribute& name) {
  delete renamed;
  renamed = TakeName(name);
}

void AdaParseContext::Objects(AdaAttribute& lhs, const AdaAttribute& option, const AdaAttribute& type) {
  // Each object gets the option's flags together with the current visibility.
  uint32_t flags = static_cast<uint32_t>(option.word[1]) | AdaVisibility();
  for (const AdaTokenAttribute& id : identifiers) {
    auto* object = new ObjectSymbol(id.ident, At(id), flags, TypeIdentOf(type), TypeSymbolOf(type));
    object->SetDimensions(DimensionsOf(type));
    AddDeclared(object);
  }
  identifiers.clear();
  // A renaming's name is referenced after the objects are declared.
  AddRef(renamed);
  renamed = nullptr;
  ClearWords(lhs);
}

// Each named number is a constant typed by the named-number code, with the expression's
// dimensions.
void AdaParseContext::Numbers(AdaAttribute& lhs, const AdaAttribute& expression) {
  for (const AdaTokenAttribute& id : identifiers) {
    auto* number = new ObjectSymbol(id.ident, At(id), kAdaObjectConstant | AdaVisibility(), gAdaIdents.named_number,
                                    nullptr);
    number->SetDimensions(DimensionsOf(expression));
    AddDeclared(number);
  }
  identifiers.clear();
  ClearWords(lhs);
}

void AdaParseContext::Exceptions(AdaAttribute& lhs) {
  for (const AdaTokenAttribute& id : identifiers) {
    AddDeclared(new ObjectSymbol(id.ident, At(id), AdaVisibility(), gAdaIdents.exception, nullptr));
  }
  identifiers.clear();
  ClearWords(lhs);
}

void AdaParseContext::LoopParameter(const AdaAttribute& identifier) {
  // Not written, and no reference to it is recorded.
  auto* parameter = new ObjectSymbol(identifier.token.ident, At(identifier.token), 0, gAdaIdents.integer, nullptr);
  parameter->AddSymbolFlags(kSymHidden);
  AddToScope(parameter);
}

// ------------------------------------------------------------ generic formals

void AdaParseContext::FormalObjects(const AdaAttribute& type) {
  // Formal objects carry no flags of their own beyond the formal marking.
  for (const AdaTokenAttribute& id : identifiers) {
    auto* formal = new ObjectSymbol(id.ident, At(id), 0, TypeIdentOf(type), TypeSymbolOf(type));
    MarkFormal(formal);
    AddToScope(formal);
  }
  identifiers.clear();
}

void AdaParseContext::FormalSubprogram() {
  // This acts only when the innermost region is a subprogram. Its visibility flags are replaced by
  // the declaration and protected flags.
  if (regions.empty() || regions.back().kind != kAdaRegionSubprogram) return;
  ModelSymbol* formal = regions.back().symbol;
  formal->ClearFlags(kRecVisibility);
  formal->AddFlags(kRecDeclaration | kRecProtected);
  // Unlike the other formals it is a reference target: the generic unit's
  // body calls it as it calls any subprogram (with "-nG" it is hidden, and
  // its calls are not recorded).
  if ((gAdaFileFlags & kAdaFileNoGenerics) != 0) formal->AddSymbolFlags(kSymHidden);
}

void AdaParseContext::FormalPackage(const AdaAttribute& name, const AdaAttribute& generic) {
  // Take is used here, not TakeName, so only a built name makes a formal. The formal is named by
  // the name's last selector; the name itself is then freed, not recorded as a reference.
  head_kind = kAdaRegionNone;
  NameRef* package = Take(name);
  if (package != nullptr && gAdaActions.scope != nullptr) {
    NameRef* last = package->LastSelector();
    auto* formal = new SubprogramSymbol(last->GetIdent(), last->Position(), kRecDeclaration | kRecProtected, nullptr);
    MarkFormal(formal);
    AddToScope(formal);
  }
  delete package;
  // The generic it instantiates is referenced as an instantiation's is.
  AddRef(TakeName(generic));
}

// ------------------------------------------------------------ statements

void AdaParseContext::Label(const AdaAttribute& identifier) {
  AddToScope(new UserObjectSymbol(identifier.token.ident, At(identifier.token), gAdaIdents.label));
}

// The handler symbol takes the exception name's last selector; the name is freed without being
// recorded as a reference.
void AdaParseContext::HandlerChoice(const AdaAttribute& name) {
  NameRef* exception = TakeName(name);
  if (exception == nullptr) return;
  NameRef* last = exception->LastSelector();
  auto* handler = new UserObjectSymbol(last->GetIdent(), last->Position(), gAdaIdents.exception_handler);
  delete exception;
  AddToScope(handler);
}

// Anything still pending when declarations end is freed or cleared, so no discriminant, literal or
// renamed name carries over into the next declarative part.
void AdaParseContext::FinishDeclarations() {
  DropDiscriminants();
  DropLiterals();
  delete renamed;
  renamed = nullptr;
  record = nullptr;
  parent_record = nullptr;
  extension_parent = nullptr;
}
