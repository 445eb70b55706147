#pragma once

// Root of the language model's symbols. Every symbol is one ModelSymbol (a
// virtual base of every facet and class, so it holds one root part however
// many facets it combines) and answers every one of the model's operations:
// a symbol without the facet that implements an operation gets the root's
// default, and an object handed to a symbol that has no place for it is
// deleted. Deletion goes through the one virtual destructor.

#include <cstddef>
#include <cstdint>
#include <string>

#include "kit/idents.h"
#include "kit/position.h"

class SymbolList;
class SymbolTable;
class StringHashTable;
class NameRef;

// Kinds of the concrete classes.
enum SymbolKind : int32_t {
  kKindPlain = 0,
  kKindWithClause = 1,
  kKindUseClause = 2,
  kKindEnumType = 3,
  kKindEnumLiteral = 4,
  kKindNameRef = 5,
  kKindParameter = 6,
  kKindObject = 7,
  kKindScope = 8,
  kKindRecordType = 9,
  kKindType = 10,
  kKindSubprogram = 11,
  kKindPackage = 12,
  kKindCompilationUnit = 13,
  kKindUserObject = 14,
  kKindComment = 18,
};

// Facet bits of the facet mask.
enum : uint32_t {
  kFacetFlags = 0x4,
  kFacetTyped = 0x8,
  kFacetExtent = 0x10,
  kFacetBaseLink = 0x40,
  kFacetParameterList = 0x80,
  kFacetReferenceList = 0x100,
  kFacetRegion = 0x200,
  kFacetAlias = 0x800,
};

// Symbol flags, per symbol.
enum : uint32_t {
  kSymAlwaysEmit = 0x1,
  kSymNeverEmit = 0x2,
  kSymHidden = 0x4,
  kSymNotTarget = 0x8,
  kSymNoCache = 0x10,
  // A declaration of a package's private part: only a name inside the
  // package, its body or its child units denotes it (NameRef::CanDenote).
  kSymPrivatePart = 0x20,
  // A name that a private part never hides: the specification a body
  // completes, which may be declared there (a subunit's stands in its
  // parent's body).
  kSymSeesPrivateParts = 0x40,
};

// Model flags, one word for the whole program.
enum : uint32_t {
  kModelEmitAll = 0x1,
  kModelNoProfiles = 0x2,
  kModelNamedParameters = 0x4,
  kModelNoCache = 0x8,
  kModelBaseFollowsParent = 0x10,
  kModelPublicByDefault = 0x20,
  kModelRecordsUnnamed = 0x40,
  kModelNoBaseSuper = 0x80,
  kModelBaseLists = 0x100,
};

// Record flags the model reads or sets besides the kit's own.
enum : uint32_t {
  kRecVisibility = 0x70,
  kRecPrivate = 0x10,
  kRecPublic = 0x20,
  kRecProtected = 0x40,
  kRecDefault = 0x400,
  kRecBody = 0x100000,
  kRecDeclaration = 0x200000,
  kRecAccess = 0xc00000,
  kRecMatched = 0x1000000,  // temporary mark of a formal during a profile match
  // Target kinds of name references.
  kTargetFunction = 0x800,
  kTargetVariable = 0x1000,
  kTargetType = 0x4000,
  kTargetEnumType = 0x8000,
  kTargetEnumLiteral = 0x10000,
  kTargetPackage = 0x20000,
  kTargetRecordType = 0x40000,
  kTargetKinds = 0xff800,
};

void SetModelFlags(uint32_t flags);
void AddModelFlags(uint32_t bits);
void ClearModelFlags(uint32_t bits);
uint32_t ModelFlags();

// {0, -1, -1, 0}: no line and column, no offsets.
SourcePosition EmptyPosition();
SourcePosition PositionAt(int start, int end);

// The lookup indexes (lookup_index.h) answer from what they saw of the
// model when they were built. A change to what they read (a marked symbol's
// ident, profile, type or links, a watched table) calls
// InvalidateLookupIndexes, after which every index starts again; the epoch
// tells an index whether it still holds.
void InvalidateLookupIndexes();
uint64_t LookupIndexEpoch();
// Searches an index has answered so far (for tests).
uint64_t LookupIndexAnswers();

// What a lookup found: the symbol and the region it was found in. Neither is owned.
struct LookupResult {
  class ModelSymbol* found = nullptr;
  class ModelSymbol* scope = nullptr;
};

class ModelSymbol {
 public:
  ModelSymbol(Ident ident, const SourcePosition& position, ModelSymbol* parent);
  // Copies ident, position, symbol flags, parent and a private copy of the
  // name text; kind and facet mask are set again by the copying classes.
  ModelSymbol(const ModelSymbol& other);
  ModelSymbol& operator=(const ModelSymbol&) = delete;
  // Symbols live in the model's small-object memory; a symbol is deleted
  // through the virtual destructor, which hands back its whole size.
  static void* operator new(size_t size);
  static void operator delete(void* block, size_t size);

  // The model's operations, in their fixed order, with the root defaults.
  virtual ~ModelSymbol();
  virtual ModelSymbol* Clone();
  virtual void SetParent(ModelSymbol* parent);
  virtual int Matches(NameRef* name);
  virtual void Emit();
  virtual void AddMember(ModelSymbol* symbol);
  virtual void SetFlags(uint32_t flags);
  virtual void AddFlags(uint32_t bits);
  virtual void ClearFlags(uint32_t bits);
  virtual uint32_t Flags();
  virtual uint32_t TestAnyFlags(uint32_t mask);
  virtual int TestAllFlags(uint32_t mask);
  virtual void SetType(Ident type_ident, ModelSymbol* type);
  virtual void Spare14();
  virtual ModelSymbol* TypeOf();
  virtual Ident TypeIdent();
  virtual void SetDimensions(int count);
  virtual int Dimensions();
  // Type text of typedef, variable, parameter and function records; none
  // (the empty text) without a type facet.
  virtual std::string TypeText();
  virtual int SameType(ModelSymbol* other);
  virtual void SetEndPosition(const SourcePosition& position);
  virtual SourcePosition EndPosition();
  virtual void SetEndStart(int offset);
  virtual int EndStart();
  virtual void SetEndEnd(int offset);
  virtual int EndEnd();
  virtual void SetBase(ModelSymbol* base);
  virtual ModelSymbol* Base();
  virtual void SetBaseStart(int offset);
  virtual int BaseStart();
  virtual void SetBaseEnd(int offset);
  virtual int BaseEnd();
  virtual void AddBase(Ident base, int start, int end);
  virtual SymbolList* BaseList();
  virtual void SetParameters(SymbolList* list, int delete_old);
  virtual SymbolList* Parameters();
  virtual void EmitParameters();
  virtual int32_t ParameterSignature();
  virtual SymbolList* References();
  virtual void SetReferences(SymbolList* list, int delete_old);
  virtual void EmitReferences();
  virtual void Declare(ModelSymbol* symbol);
  virtual SymbolTable* MemberTable();
  virtual void SetMemberTable(SymbolTable* table, int delete_old);
  virtual SymbolTable* VisibleTable();
  virtual void EmitMembers();
  virtual SymbolList* UseList();
  virtual void SetSpecification(ModelSymbol* specification);
  virtual ModelSymbol* Specification();
  virtual int Lookup(NameRef* name, LookupResult* result, int mode);
  virtual long Spare51(void* a, void* b, void* c, long fourth);
  virtual int LookupHere(NameRef* name, LookupResult* result, int mode);
  virtual int LookupIn(NameRef* name, LookupResult* result, SymbolList* list);
  virtual StringHashTable* LookupCache();
  virtual ModelSymbol* TypeRegion();
  virtual ModelSymbol* DeclareUnitPath(NameRef* dotted);
  virtual void SetAliased(ModelSymbol* symbol);
  virtual ModelSymbol* Aliased();
  virtual void AddComment(ModelSymbol* comment);
  virtual LookupResult* Resolve(ModelSymbol* scope);
  virtual void SetSelector(NameRef* part);
  virtual void AppendSelector(NameRef* part);
  virtual NameRef* Selector();
  virtual NameRef* LastSelector();
  virtual int DeleteSelectors();
  // The empty text without a name reference.
  virtual std::string DottedText();
  virtual int IsRecordable();
  virtual void AbsorbScope(ModelSymbol* inner, int keep);
  virtual void SetLiterals(SymbolList* list);
  virtual SymbolList* Literals();
  virtual int IsCompatibleWith(ModelSymbol* other);
  virtual ModelSymbol* Region();
  virtual void Spare73();
  virtual void AddParameter(ModelSymbol* symbol);
  virtual void AddReference(NameRef* reference);
  virtual void AddUse(ModelSymbol* use);
  virtual void AddEnumType(ModelSymbol* type);
  virtual void AddDeclaration(ModelSymbol* symbol);
  // The symbol as a name reference (with and use clauses are ones too), or
  // none: cheaper than a dynamic_cast through the virtual base.
  virtual NameRef* AsNameRef();

  // Root fields.
  int32_t Kind() const { return kind_; }
  void SetKind(int32_t kind) { kind_ = kind; }
  Ident GetIdent() const { return ident_; }
  void SetIdent(Ident ident) {
    if (watch_ & kWatchIdent) InvalidateLookupIndexes();
    ident_ = ident;
  }
  const SourcePosition& Position() const { return position_; }
  void SetPosition(const SourcePosition& position) { position_ = position; }
  int Start() const { return position_.w1; }
  int End() const { return position_.w2; }
  void SetStart(int offset) { position_.w1 = offset; }
  void SetEnd(int offset) { position_.w2 = offset; }
  ModelSymbol* Parent() const { return parent_; }
  uint32_t SymbolFlags() const { return symbol_flags_; }
  void SetSymbolFlags(uint32_t flags) { symbol_flags_ = flags; }
  void AddSymbolFlags(uint32_t bits) { symbol_flags_ |= bits; }
  uint32_t FacetMask() const { return facet_mask_; }
  bool HasFacet(uint32_t bit) const { return (facet_mask_ & bit) != 0; }
  const char* Name() const { return name_; }
  // Replaces the name text by a private copy of text (none: no name text).
  void SetName(const char* text);

  // Marks of the lookup indexes: what an index read of this symbol.
  enum : uint8_t {
    kWatchIdent = 0x1,    // its ident
    kWatchProfile = 0x2,  // its parameter list (a subprogram classified by its first formal)
    kWatchType = 0x4,     // its type, base and compatible types (a first formal, a type on its chain)
    kWatchLinks = 0x8,    // its tables, parameters, base, specification, alias, resolution (a use clause's region)
  };
  uint8_t WatchMarks() const { return watch_; }
  void AddWatchMarks(uint8_t marks) { watch_ |= marks; }
  // A changing marked symbol makes the indexes start again.
  void Touch(uint8_t marks) {
    if (watch_ & marks) InvalidateLookupIndexes();
  }
  // The pseudo-type of literals (LiteralTypeSymbol), which knows the types
  // its literals may take.
  bool IsLiteralType() const { return literal_type_; }

  // The outermost symbol reached through the parents.
  ModelSymbol* Root();
  // The emission gate.
  int ShouldEmit();

 protected:
  // For the facets: a virtual base is built by the most derived class.
  ModelSymbol();
  void AddFacet(uint32_t bit) { facet_mask_ |= bit; }
  void MarkLiteralType() { literal_type_ = true; }

 private:
  int32_t kind_ = 0;
  uint32_t facet_mask_ = 0;
  Ident ident_ = kNoIdent;
  SourcePosition position_;
  ModelSymbol* parent_ = nullptr;
  uint32_t symbol_flags_ = 0;
  uint8_t watch_ = 0;
  bool literal_type_ = false;
  char* name_ = nullptr;
};

inline bool IsNameRefKind(int32_t kind) {
  return kind == kKindNameRef || kind == kKindWithClause || kind == kKindUseClause;
}
