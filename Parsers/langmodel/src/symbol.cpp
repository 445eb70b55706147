// The model symbol root: fields, the root defaults of the model's operations,
// the emission gate and the member dispatch.

#include "langmodel/symbol.h"

#include <cstdlib>
#include <cstring>

#include "langmodel/containers.h"
#include "langmodel/names.h"
#include "langmodel/strings.h"
#include "model_memory.h"

namespace {

// Model-wide mode bits read by Matches, Emit and ShouldEmit, set through the functions below.
uint32_t g_model_flags = 0;

// A null name stays null. Each copy is freed with std::free by SetName or the destructor.
char* CopyName(const char* text) {
  if (text == nullptr) return nullptr;
  size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(n));
  std::memcpy(copy, text, n);
  return copy;
}

// Deletes a list (or table) together with its elements.
void DeleteListWithElements(SymbolList* list) {
  if (list == nullptr) return;
  // Elements are deleted first, then the container.
  list->DeleteAll();
  delete list;
}

}  // namespace

void SetModelFlags(uint32_t flags) { g_model_flags = flags; }
void AddModelFlags(uint32_t bits) { g_model_flags |= bits; }
void ClearModelFlags(uint32_t bits) { g_model_flags &= ~bits; }
uint32_t ModelFlags() { return g_model_flags; }

// A start and end of -1 mark no position, matching the root EndStart and EndEnd defaults.
SourcePosition EmptyPosition() { return SourcePosition{0, -1, -1, 0}; }

SourcePosition PositionAt(int start, int end) { return SourcePosition{0, start, end, 0}; }

// ------------------------------------------------------------ construction

void* ModelSymbol::operator new(size_t size) { return model_memory::Allocate(size); }

// Sized delete passes back the object's size, which model_memory::Free needs along with the block.
void ModelSymbol::operator delete(void* block, size_t size) { model_memory::Free(block, size); }

ModelSymbol::ModelSymbol() : position_(EmptyPosition()) {}

ModelSymbol::ModelSymbol(Ident ident, const SourcePosition& position, ModelSymbol* parent)
    : ident_(ident), position_(position), parent_(parent) {}

// The name is copied deeply so each symbol frees its own. The kind and the other fields not listed
// are not taken from other.
ModelSymbol::ModelSymbol(const ModelSymbol& other)
    : ident_(other.ident_),
      position_(other.position_),
      parent_(other.parent_),
      symbol_flags_(other.symbol_flags_),
      literal_type_(other.literal_type_),
      name_(CopyName(other.name_)) {}

ModelSymbol::~ModelSymbol() {
  // An index may hold this symbol.
  if (watch_ != 0) InvalidateLookupIndexes();
  std::free(name_);
}

// The copy is made before the old name is freed, so calling SetName with the symbol's own name
// still works.
void ModelSymbol::SetName(const char* text) {
  char* copy = CopyName(text);
  std::free(name_);
  name_ = copy;
}

// Follows parents up to the symbol that has none.
ModelSymbol* ModelSymbol::Root() {
  ModelSymbol* s = this;
  while (s->parent_ != nullptr) s = s->parent_;
  return s;
}

// Hidden and never-emit symbols are skipped, and otherwise subprograms and packages always pass.
// kModelEmitAll or the symbol's own always flag also passes it; failing those, the walk climbs
// through anonymous scopes and record types only.
int ModelSymbol::ShouldEmit() {
  if (symbol_flags_ & (kSymNeverEmit | kSymHidden)) return 0;
  if (kind_ == kKindSubprogram || kind_ == kKindPackage) return 1;
  if ((g_model_flags & kModelEmitAll) || (symbol_flags_ & kSymAlwaysEmit)) return 1;
  for (ModelSymbol* p = parent_; p != nullptr; p = p->parent_) {
    // An object in a record inside a package declaration passes here. One inside a subprogram
    // stops at that parent and fails.
    if (p->kind_ == kKindPackage && (p->Flags() & kRecDeclaration)) return 1;
    if (p->symbol_flags_ & kSymAlwaysEmit) return 1;
    if (p->kind_ != kKindScope && p->kind_ != kKindRecordType) break;
  }
  return 0;
}

// ------------------------------------------------------------ root defaults

ModelSymbol* ModelSymbol::Clone() { return nullptr; }
void ModelSymbol::SetParent(ModelSymbol* parent) { parent_ = parent; }
// A plain symbol never matches a name, so lookups pass over it.
int ModelSymbol::Matches(NameRef*) { return 0; }
void ModelSymbol::Emit() {}

// Takes ownership. The symbol is reparented first through the virtual SetParent, so a package may
// take the new parent as base, and is then filed by kind; a kind with no place is deleted.
void ModelSymbol::AddMember(ModelSymbol* symbol) {
  if (symbol == nullptr) return;
  symbol->SetParent(this);
  switch (symbol->Kind()) {
    case kKindUseClause: AddUse(symbol); break;
    case kKindEnumType: AddEnumType(symbol); break;
    case kKindNameRef: AddReference(symbol->AsNameRef()); break;
    case kKindParameter: AddParameter(symbol); break;
    case kKindComment: AddComment(symbol); break;
    case kKindWithClause:
    case kKindEnumLiteral:
    case kKindObject:
    case kKindRecordType:
    case kKindType:
    case kKindSubprogram:
    case kKindPackage:
    case kKindUserObject: AddDeclaration(symbol); break;
    default: delete symbol; break;  // scopes, units, plain symbols and unknown kinds
  }
}

// The flag defaults store nothing and report 0, so a symbol without flags fails every flag test,
// such as ShouldEmit's kRecDeclaration check on a parent.
void ModelSymbol::SetFlags(uint32_t) {}
void ModelSymbol::AddFlags(uint32_t) {}
void ModelSymbol::ClearFlags(uint32_t) {}
uint32_t ModelSymbol::Flags() { return 0; }
uint32_t ModelSymbol::TestAnyFlags(uint32_t) { return 0; }
int ModelSymbol::TestAllFlags(uint32_t) { return 0; }
void ModelSymbol::SetType(Ident, ModelSymbol*) {}
void ModelSymbol::Spare14() {}
ModelSymbol* ModelSymbol::TypeOf() { return nullptr; }
Ident ModelSymbol::TypeIdent() { return kNoIdent; }
void ModelSymbol::SetDimensions(int) {}
int ModelSymbol::Dimensions() { return 0; }
std::string ModelSymbol::TypeText() { return std::string(); }
int ModelSymbol::SameType(ModelSymbol*) { return 0; }
void ModelSymbol::SetEndPosition(const SourcePosition&) {}
SourcePosition ModelSymbol::EndPosition() { return EmptyPosition(); }
void ModelSymbol::SetEndStart(int) {}
int ModelSymbol::EndStart() { return -1; }
void ModelSymbol::SetEndEnd(int) {}
int ModelSymbol::EndEnd() { return -1; }
void ModelSymbol::SetBase(ModelSymbol*) {}
ModelSymbol* ModelSymbol::Base() { return nullptr; }
void ModelSymbol::SetBaseStart(int) {}
int ModelSymbol::BaseStart() { return -1; }
void ModelSymbol::SetBaseEnd(int) {}
int ModelSymbol::BaseEnd() { return -1; }
void ModelSymbol::AddBase(Ident, int, int) {}
SymbolList* ModelSymbol::BaseList() { return nullptr; }
// The root's setters and adders take ownership of what they are given and delete it, since the
// root has nowhere to keep it.
void ModelSymbol::SetParameters(SymbolList* list, int) { DeleteListWithElements(list); }
SymbolList* ModelSymbol::Parameters() { return nullptr; }
void ModelSymbol::EmitParameters() {}
int32_t ModelSymbol::ParameterSignature() { return 0; }
SymbolList* ModelSymbol::References() { return nullptr; }
void ModelSymbol::SetReferences(SymbolList* list, int) { DeleteListWithElements(list); }
void ModelSymbol::EmitReferences() {}
void ModelSymbol::Declare(ModelSymbol* symbol) { delete symbol; }
SymbolTable* ModelSymbol::MemberTable() { return nullptr; }
void ModelSymbol::SetMemberTable(SymbolTable* table, int) { DeleteListWithElements(table); }
SymbolTable* ModelSymbol::VisibleTable() { return nullptr; }
void ModelSymbol::EmitMembers() {}
SymbolList* ModelSymbol::UseList() { return nullptr; }
void ModelSymbol::SetSpecification(ModelSymbol*) {}
ModelSymbol* ModelSymbol::Specification() { return nullptr; }
// Lookups the root cannot perform hand back mode unchanged.
int ModelSymbol::Lookup(NameRef*, LookupResult*, int mode) { return mode; }
long ModelSymbol::Spare51(void*, void*, void*, long fourth) { return fourth; }
int ModelSymbol::LookupHere(NameRef*, LookupResult*, int mode) { return mode; }
// The root LookupIn answers 1 without searching.
int ModelSymbol::LookupIn(NameRef*, LookupResult*, SymbolList*) { return 1; }
StringHashTable* ModelSymbol::LookupCache() { return nullptr; }
ModelSymbol* ModelSymbol::TypeRegion() { return nullptr; }
ModelSymbol* ModelSymbol::DeclareUnitPath(NameRef*) { return nullptr; }
void ModelSymbol::SetAliased(ModelSymbol*) {}
ModelSymbol* ModelSymbol::Aliased() { return nullptr; }
void ModelSymbol::AddComment(ModelSymbol* comment) { delete comment; }
LookupResult* ModelSymbol::Resolve(ModelSymbol*) { return nullptr; }
void ModelSymbol::SetSelector(NameRef* part) { delete part; }
void ModelSymbol::AppendSelector(NameRef* part) { delete part; }
NameRef* ModelSymbol::Selector() { return nullptr; }
NameRef* ModelSymbol::LastSelector() { return nullptr; }
int ModelSymbol::DeleteSelectors() { return 0; }
std::string ModelSymbol::DottedText() { return std::string(); }
int ModelSymbol::IsRecordable() { return 1; }
// Deletes inner without moving anything out of it; ScopeSymbol overrides this.
void ModelSymbol::AbsorbScope(ModelSymbol* inner, int) { delete inner; }
void ModelSymbol::SetLiterals(SymbolList* list) { DeleteListWithElements(list); }
SymbolList* ModelSymbol::Literals() { return nullptr; }
int ModelSymbol::IsCompatibleWith(ModelSymbol*) { return 0; }
ModelSymbol* ModelSymbol::Region() { return nullptr; }
void ModelSymbol::Spare73() {}
void ModelSymbol::AddParameter(ModelSymbol* symbol) { delete symbol; }
void ModelSymbol::AddReference(NameRef* reference) { delete reference; }
void ModelSymbol::AddUse(ModelSymbol* use) { delete use; }
void ModelSymbol::AddEnumType(ModelSymbol* type) { delete type; }
void ModelSymbol::AddDeclaration(ModelSymbol* symbol) { delete symbol; }
NameRef* ModelSymbol::AsNameRef() { return nullptr; }
