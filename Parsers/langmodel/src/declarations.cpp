// Declaration symbols: types, enumerations, parameters, objects, user objects
// and comments.

#include "langmodel/declarations.h"

#include "langmodel/names.h"
#include "langmodel/writers.h"
#include "lookup_index.h"

namespace {

// Same Identifier and none of the name's target kinds in the exclusion mask.
int MatchesKind(ModelSymbol* self, NameRef* name, uint32_t exclusion) {
  // Each symbol class passes its own mask of name flags that rule it out. A name carrying any of
  // those flags never matches, whatever its Identifier.
  return name->GetIdent() == self->GetIdent() && (name->Flags() & exclusion) == 0 && name->CanDenote(self) ? 1 : 0;
}

// The record of a declaration with a type text, through one of the writers
// that take start, end, name, flags and type.
void EmitTyped(ModelSymbol* self, void (*writer)(int, int, const char*, uint32_t, const char*)) {
  // Both the name and the type text are kept in buffers that live until the writer returns, since
  // the writer receives only pointers.
  IdentTextBuffer buffer;
  // Without dimensions the type text is the type's name.
  IdentTextBuffer type_name;
  std::string type;
  const char* type_text;
  // A typed symbol with no dimensions is written with its type's name. Any other symbol is written
  // with TypeText, which for dimensions builds an "ARRAY ... OF" text.
  if (self->HasFacet(kFacetTyped) && self->Dimensions() == 0) {
    type_text = IdentText(self->TypeIdent(), &type_name);
  } else {
    type = self->TypeText();
    type_text = type.c_str();
  }
  writer(self->Start(), self->End(), IdentText(self->GetIdent(), &buffer), self->Flags(), type_text);
}

}  // namespace

// ------------------------------------------------------------ TypeSymbol

TypeSymbol::TypeSymbol(Ident ident, const SourcePosition& position, uint32_t flags, Ident type_ident,
                       ModelSymbol* type, ModelSymbol* base_type)
    : ModelSymbol(ident, position, nullptr), FlagsFacet(flags), BaseLinkFacet(base_type), TypedFacet(type_ident, type) {
  SetKind(kKindType);
}

int TypeSymbol::Matches(NameRef* name) { return MatchesKind(this, name, 0xfb800); }

void TypeSymbol::Emit() {
  // Symbols for which ShouldEmit says no produce no record.
  if (!ShouldEmit()) return;
  EmitTyped(this, EmitTypedef);
}

// Climbs the base chain, comparing Identifiers at each step. For type A based on B based on C, a
// symbol named C is found after two hops. ChainWalk ends the climb with 0 when a base repeats.
int TypeSymbol::IsCompatibleWith(ModelSymbol* other) {
  if (other == nullptr) return 0;
  ModelSymbol* t = this;
  ChainWalk walk(t);
  for (;;) {
    if (other->GetIdent() == t->GetIdent()) return 1;
    ModelSymbol* base = t->Base();
    if (base == nullptr || !walk.Next(base)) return 0;
    // A base that is not a plain type or enumeration answers for itself.
    if ((base->Kind() != kKindType && base->Kind() != kKindEnumType) || base->IsLiteralType())
      return base->IsCompatibleWith(other);
    t = base;
  }
}

// Follows TypeOf until a symbol with a region facet is reached. A symbol that is neither a type
// nor an enumeration answers for itself. A chain that ends or repeats gives null.
ModelSymbol* TypeSymbol::Region() {
  ModelSymbol* t = TypeOf();
  ChainWalk walk(this);
  while (t != nullptr && walk.Next(t)) {
    if (t->HasFacet(kFacetRegion)) return t;
    if (t->Kind() != kKindType && t->Kind() != kKindEnumType) return t->Region();
    t = t->TypeOf();
  }
  return nullptr;
}

// ------------------------------------------------------------ EnumTypeSymbol

EnumTypeSymbol::EnumTypeSymbol(Ident ident, const SourcePosition& position, uint32_t flags, Ident type_ident)
    : ModelSymbol(ident, position, nullptr),
      TypeSymbol(ident, position, flags, type_ident, nullptr, nullptr),
      literals_(new SymbolList) {
  SetKind(kKindEnumType);
}

// Takes over the Identifier, position, flags and type Identifier of `type`. The result starts with
// an empty literal list of its own.
EnumTypeSymbol::EnumTypeSymbol(ModelSymbol* type)
    : EnumTypeSymbol(type->GetIdent(), type->Position(), type->Flags(), type->TypeIdent()) {}

EnumTypeSymbol::~EnumTypeSymbol() {
  // Literals still on the list were never handed to a region: nobody else
  // owns them.
  if (literals_ != nullptr) literals_->DeleteAll();
  delete literals_;
}

void EnumTypeSymbol::Emit() {
  if (!ShouldEmit()) return;
  IdentTextBuffer buffer;
  EmitEnum(Start(), End(), IdentText(GetIdent(), &buffer), Flags());
}

// Only the list object is deleted, not the literals it held. AddEnumType depends on this when it
// passes null after moving the literals to a member table.
void EnumTypeSymbol::SetLiterals(SymbolList* list) {
  if (list == literals_) return;
  delete literals_;
  literals_ = list;
}

void EnumTypeSymbol::AddLiteral(ModelSymbol* literal) {
  if (literal == nullptr) return;
  // A literal is given the enumeration's parent and typed by the enumeration. The list is
  // recreated if SetLiterals(nullptr) dropped it.
  literal->SetParent(Parent());
  literal->SetType(GetIdent(), this);
  if (literals_ == nullptr) literals_ = new SymbolList;
  literals_->Append(literal);
}

// ------------------------------------------------------------ LiteralTypeSymbol

LiteralTypeSymbol::LiteralTypeSymbol(Ident ident)
    : ModelSymbol(ident, EmptyPosition(), nullptr),
      TypeSymbol(ident, EmptyPosition(), 0, kNoIdent, nullptr, nullptr),
      compatible_(new SymbolTable(31)) {
  MarkLiteralType();
}

LiteralTypeSymbol::~LiteralTypeSymbol() { delete compatible_; }

// Compatibility here is by name: a probe with the other's Identifier is looked for among the
// registered types, not the other symbol itself.
int LiteralTypeSymbol::IsCompatibleWith(ModelSymbol* other) {
  if (other == nullptr) return 0;
  NameRef probe(other->GetIdent(), EmptyPosition(), 0, nullptr);
  return compatible_->FindMatching(&probe) != nullptr ? 1 : 0;
}

void LiteralTypeSymbol::AddCompatibleType(ModelSymbol* type) {
  // The table only refers to the types it is given. Its destructor frees the nodes but not the
  // types.
  Touch(kWatchType);
  compatible_->Append(type);
}

// ------------------------------------------------------------ EnumLiteralSymbol

EnumLiteralSymbol::EnumLiteralSymbol(Ident ident, const SourcePosition& position)
    : ModelSymbol(ident, position, nullptr), TypedFacet(kNoIdent, nullptr) {
  SetKind(kKindEnumLiteral);
}

int EnumLiteralSymbol::Matches(NameRef* name) { return MatchesKind(this, name, 0xef800); }

void EnumLiteralSymbol::Emit() {
  if (!ShouldEmit()) return;
  IdentTextBuffer buffer;
  EmitEnumItem(Start(), End(), IdentText(GetIdent(), &buffer));
}

// ------------------------------------------------------------ ParameterSymbol

ParameterSymbol::ParameterSymbol(Ident ident, const SourcePosition& position, uint32_t flags, Ident type_ident,
                                 ModelSymbol* type)
    : ModelSymbol(ident, position, nullptr), FlagsFacet(flags), TypedFacet(type_ident, type) {
  SetKind(kKindParameter);
}

// Copies every facet and then sets the parameter kind again.
ParameterSymbol::ParameterSymbol(const ParameterSymbol& other)
    : ModelSymbol(other), FlagsFacet(other), TypedFacet(other) {
  SetKind(kKindParameter);
}

// MatchProfile uses clones from here when it hands the formals back in place of the actuals.
ModelSymbol* ParameterSymbol::Clone() { return new ParameterSymbol(*this); }

int ParameterSymbol::Matches(NameRef* name) { return MatchesKind(this, name, 0xfe800); }

// Unlike the other Emit methods, this one skips the ShouldEmit check. Parameters are written
// through their subprogram's EmitParameters.
void ParameterSymbol::Emit() {
  EmitTyped(this, EmitParameter);
}

// ------------------------------------------------------------ ObjectSymbol

ObjectSymbol::ObjectSymbol(Ident ident, const SourcePosition& position, uint32_t flags, Ident type_ident,
                           ModelSymbol* type)
    : ModelSymbol(ident, position, nullptr), FlagsFacet(flags), TypedFacet(type_ident, type) {
  SetKind(kKindObject);
}

int ObjectSymbol::Matches(NameRef* name) { return MatchesKind(this, name, 0xfe800); }

void ObjectSymbol::Emit() {
  if (!ShouldEmit()) return;
  EmitTyped(this, EmitVariable);
}

// ------------------------------------------------------------ UserObjectSymbol

UserObjectSymbol::UserObjectSymbol(Ident ident, const SourcePosition& position, Ident type_code)
    : ModelSymbol(ident, position, nullptr), type_code_(type_code) {
  SetKind(kKindUserObject);
}

void UserObjectSymbol::Emit() {
  if (!ShouldEmit()) return;
  IdentTextBuffer name;
  IdentTextBuffer code;
  // The type code is an Identifier and is written as its text, in its own buffer.
  EmitUserObject(Start(), End(), IdentText(GetIdent(), &name), IdentText(type_code_, &code));
}

// ------------------------------------------------------------ CommentSymbol

CommentSymbol::CommentSymbol(int start, int end) : ModelSymbol(kNoIdent, PositionAt(start, end), nullptr) {
  SetKind(kKindComment);
}

// Always written, with no ShouldEmit check and no name.
void CommentSymbol::Emit() { EmitComment(Start(), End()); }
