// The facets: fields and operations shared by the symbol classes, with the
// lookup operations of a declarative region.

#include "langmodel/facets.h"

#include "langmodel/declarations.h"
#include "langmodel/names.h"
#include "langmodel/scopes.h"
#include "lookup_index.h"
#include "loose_search.h"

namespace {

const int kShiftCycle[8] = {1, 2, 3, 4, 3, 2, 1, 0};

// Chains of types are short; a longer walk has met a cycle that erroneous
// source can build.
const int kMaxTypeChain = 10000;

// A lookup searches a region, then (one call deeper each) the regions it
// leads to: the enclosing ones, bases, specifications, aliases, used
// packages, and for a dotted name the region of each further part. Real
// names are found a few dozen calls deep; a chain that the input makes
// longer (a type extended, or a record type nested as a component, a
// hundred thousand times) is searched no further than this, so that no
// input exhausts the stack.
const int kMaxLookupDepth = 3000;
int g_lookup_depth = 0;

void DeleteListWithElements(SymbolList* list) {
  if (list == nullptr) return;
  list->DeleteAll();
  delete list;
}

// The regions whose declarations the selector of an expanded name P.X
// denotes, P a package: P's own, and nothing around P or above it (not the
// parent of a child unit, not an enclosing package). Those of the package a
// renaming renames, a body's and then its specification's, and, for a
// hidden package that stands for a parent unit, its own (the children it
// holds) and then those of what its base is: the unit it stands for, or,
// where that is unknown, the region it is declared in (another such
// package, or the compilation unit, which holds the children this file
// declares). An instance's are those of the generic it instantiates. A
// library unit's base is its compilation unit, whose members are the unit's
// where a syntax error ended the unit early: of a compilation unit only the
// members count (not the units its file withs). Returns their number.
constexpr int kMaxPackageRegions = 8;
int PackageRegions(ModelSymbol* package, ModelSymbol* (&regions)[kMaxPackageRegions]) {
  int n = 0;
  ModelSymbol* p = package;
  for (int hops = 0; p != nullptr && hops < kMaxPackageRegions && n < kMaxPackageRegions; ++hops) {
    if (ModelSymbol* aliased = p->Aliased()) {
      p = aliased;
      continue;
    }
    if (p->Kind() != kKindPackage && !(p->Kind() == kKindCompilationUnit && n > 0)) break;
    bool known = false;
    for (int i = 0; i < n && !known; ++i) known = regions[i] == p;
    if (known) break;
    regions[n++] = p;
    if (p->Kind() == kKindCompilationUnit) {
      p = nullptr;
    } else if ((p->Flags() & kRecBody) != 0) {
      p = p->Specification();
    } else if ((p->SymbolFlags() & kSymHidden) != 0 && p->Start() == -1) {
      p = p->Base();
    } else if (auto* instance = dynamic_cast<PackageSymbol*>(p); instance != nullptr && instance->Generic()) {
      p = instance->Generic();
    } else {
      p = p->Base();
      if (p != nullptr && p->Kind() != kKindCompilationUnit) p = nullptr;
    }
  }
  return n;
}

// The subprogram of the name's identifier that the package's regions declare
// first (newest first), whatever its profile; none when they declare none.
ModelSymbol* AnySubprogram(ModelSymbol* const* regions, int n, NameRef* name, ModelSymbol** where) {
  const Ident ident = name->GetIdent();
  for (int i = 0; i < n; ++i) {
    for (SymbolTable* table : {regions[i]->MemberTable(), regions[i]->VisibleTable()}) {
      if (table == regions[i]->VisibleTable() && regions[i]->Kind() == kKindCompilationUnit) break;
      ModelSymbol* found = nullptr;
      table->ForEachInBucket(table->BucketOf(ident), [&](ModelSymbol* s) {
        if (found == nullptr && s->GetIdent() == ident && s->Kind() == kKindSubprogram && name->CanDenote(s))
          found = s;
      });
      if (found != nullptr) {
        *where = regions[i];
        return found;
      }
    }
  }
  return nullptr;
}

// Derivations and subtypes chain a few types; a longer chain has met a
// cycle that erroneous source can build.
constexpr int kMaxDerivations = 16;

// Whether the type, or the type it is a subtype of, is `type` or another
// view of it (a private type and its full declaration: one name in one
// package).
bool OfType(ModelSymbol* x, ModelSymbol* type) {
  for (int hops = 0; x != nullptr && hops < kMaxDerivations; ++hops, x = x->Base()) {
    if (x == type || (x->GetIdent() == type->GetIdent() && x->Parent() == type->Parent())) return true;
    if (x->Kind() != kKindType) break;
  }
  return false;
}

// Whether the subprogram is a primitive subprogram of the type: one with a
// formal or a result of that type.
bool PrimitiveOf(ModelSymbol* subprogram, ModelSymbol* type) {
  if (OfType(subprogram->TypeOf(), type)) return true;
  SymbolList* formals = subprogram->Parameters();
  for (int i = 0; formals != nullptr && i <= formals->LastIndex(); ++i) {
    if (OfType(formals->At(i)->TypeOf(), type)) return true;
  }
  return false;
}

// The subprogram named s that a derived type of the package's regions
// inherits: a primitive subprogram of its parent type (an enumeration
// literal among them), declared with that type in a package declaration,
// or one that the parent type inherits in turn. One whose profile takes s's
// actuals, or with any_profile the first found. The result names the
// package that declares it.
bool InheritedSubprogram(ModelSymbol* const* regions, int n, NameRef* s, bool any_profile, LookupResult* result) {
  const Ident ident = s->GetIdent();
  for (int i = 0; i < n; ++i) {
    auto* package = regions[i]->Kind() == kKindPackage ? dynamic_cast<PackageSymbol*>(regions[i]) : nullptr;
    if (package == nullptr) continue;
    for (const PackageSymbol::Derivation& d : package->Derivations()) {
      if (!s->CanDenote(d.type)) continue;
      ModelSymbol* parent = d.parent;
      for (int hops = 0; parent != nullptr && hops < kMaxDerivations; ++hops) {
        // A subtype's primitive subprograms are its type's.
        for (int k = 0; k < kMaxDerivations && parent->Kind() == kKindType && parent->Base() != nullptr; ++k)
          parent = parent->Base();
        auto* declarer = dynamic_cast<PackageSymbol*>(parent->Parent());
        if (declarer == nullptr || (declarer->Flags() & kRecBody) != 0) break;
        SymbolTable* table = declarer->MemberTable();
        ModelSymbol* found = nullptr;
        table->ForEachInBucket(table->BucketOf(ident), [&](ModelSymbol* f) {
          if (found == nullptr && f->GetIdent() == ident &&
              (f->Kind() == kKindSubprogram || f->Kind() == kKindEnumLiteral) && (f->Flags() & kRecBody) == 0 &&
              s->CanDenote(f) && PrimitiveOf(f, parent) && (any_profile || f->Matches(s) == 1))
            found = f;
        });
        if (found != nullptr) {
          result->found = found;
          result->scope = declarer;
          return true;
        }
        // What the parent type inherits from its own parent.
        ModelSymbol* next = nullptr;
        for (const PackageSymbol::Derivation& e : declarer->Derivations()) {
          if (e.type->GetIdent() == parent->GetIdent()) next = e.parent;
        }
        parent = next;
      }
    }
  }
  return false;
}

// Whether the package is a hidden one that stands for a parent unit on the
// path of a child unit's name.
bool IsUnitPathPackage(ModelSymbol* p) {
  return p->Kind() == kKindPackage && (p->SymbolFlags() & kSymHidden) != 0 && (p->Flags() & kRecBody) == 0 &&
         p->Start() == -1;
}

// The hidden package of the compilation unit that stands for the library
// unit (its declaration, or the body the file holds): the children of the
// unit that the file withs are declared there. None when the file names no
// child of the unit, or the unit is itself such a package.
ModelSymbol* UnitPathPackage(ModelSymbol* compilation_unit, ModelSymbol* unit) {
  if (IsUnitPathPackage(unit)) return nullptr;
  unit = DeclarationOf(unit);
  // The unit's expanded name, innermost first: a child unit's base is its
  // parent.
  Ident path[kMaxPackageRegions];
  int n = 0;
  for (ModelSymbol* p = unit; p != nullptr && p->Kind() == kKindPackage && !IsUnitPathPackage(p); p = p->Base()) {
    if (n == kMaxPackageRegions) return nullptr;
    path[n++] = p->GetIdent();
  }
  ModelSymbol* owner = compilation_unit;
  while (n > 0 && owner != nullptr) {
    const Ident ident = path[--n];
    SymbolTable* members = owner->MemberTable();
    ModelSymbol* next = nullptr;
    members->ForEachInBucket(members->BucketOf(ident), [&](ModelSymbol* m) {
      if (next == nullptr && m->GetIdent() == ident && IsUnitPathPackage(m)) next = m;
    });
    owner = next;
  }
  return owner == compilation_unit ? nullptr : owner;
}

// Looks the selector s of an expanded name up in the package its prefix
// denotes (where packages follow their parents: a nested package's base is
// the package around it, which the selector must not reach): the package's
// own declarations; for a library unit P (its body, where its name denotes
// the body) the children of P that its file withs, which are declared in
// the hidden package that stands for P in the file's compilation unit; then
// the subprograms its derived types inherit. A call whose actuals match
// none of those of its name (the model cannot tell them by every type Ada
// can) still denotes one of them, the package's own first, never a
// declaration elsewhere.
void LookupSelected(ModelSymbol* package, NameRef* s, LookupResult* result) {
  ModelSymbol* regions[kMaxPackageRegions];
  const int n = PackageRegions(package, regions);
  auto* instance = dynamic_cast<PackageSymbol*>(n > 0 ? regions[0] : nullptr);
  if (n == 0 || (instance != nullptr && instance->IsInstance() && instance->Generic() == nullptr)) {
    // A renaming of something that is no package, or an instance of a
    // generic not found: what it declares is unknown, the search goes on
    // around it.
    package->LookupHere(s, result, 0);
    return;
  }
  for (int i = 0; i < n && result->found == nullptr; ++i) {
    regions[i]->LookupIn(s, result, regions[i]->MemberTable());
    if (result->found == nullptr && regions[i]->Kind() != kKindCompilationUnit)
      regions[i]->LookupIn(s, result, regions[i]->VisibleTable());
  }
  ModelSymbol* file = package->Parent();
  if (result->found == nullptr && file != nullptr && file->Kind() == kKindCompilationUnit) {
    if (ModelSymbol* children = UnitPathPackage(file, package)) {
      children->LookupIn(s, result, children->MemberTable());
      if (result->found == nullptr) children->LookupIn(s, result, children->VisibleTable());
    }
  }
  if (result->found != nullptr || s->Selector() != nullptr) return;
  if (InheritedSubprogram(regions, n, s, false, result) || ActiveLooseSearch() != nullptr) return;
  const uint32_t flags = s->Flags();
  if ((flags & (kRecBody | kRecDeclaration)) != 0 || (flags & kTargetKinds & ~kTargetFunction) != 0) return;
  ModelSymbol* where = nullptr;
  if (ModelSymbol* subprogram = AnySubprogram(regions, n, s, &where)) {
    result->found = subprogram;
    result->scope = where;
    return;
  }
  InheritedSubprogram(regions, n, s, true, result);
}

}  // namespace

// ------------------------------------------------------------ FlagsFacet

FlagsFacet::FlagsFacet(uint32_t flags) : flags_(flags) { AddFacet(kFacetFlags); }

FlagsFacet::FlagsFacet(const FlagsFacet& other) : ModelSymbol(other), flags_(other.flags_) {
  AddFacet(kFacetFlags);
}

// ------------------------------------------------------------ TypedFacet

TypedFacet::TypedFacet(Ident type_ident, ModelSymbol* type) : type_(type), type_ident_(type_ident) {
  AddFacet(kFacetTyped);
}

TypedFacet::TypedFacet(const TypedFacet& other)
    : ModelSymbol(other), type_(other.type_), type_ident_(other.type_ident_), dimensions_(other.dimensions_) {
  AddFacet(kFacetTyped);
}

void TypedFacet::SetType(Ident type_ident, ModelSymbol* type) {
  Touch(kWatchType);
  type_ident_ = type_ident;
  type_ = type;
}

std::string TypedFacet::TypeText() {
  std::string name = IdentText(type_ident_);
  int n = dimensions_;
  if (n > 100) return "ARRAY (#, #, #, #, #, #, #, #, #, #, ...) OF " + name;
  if (n >= 1) {
    std::string text = "ARRAY (";
    for (int i = 0; i < n; ++i) text += i == 0 ? "#" : ", #";
    return text + ") OF " + name;
  }
  if (n == -1) return "ARRAY OF " + name;
  return name;
}

int TypedFacet::SameType(ModelSymbol* other) {
  if (other == nullptr || !other->HasFacet(kFacetTyped)) return 0;
  if (other->TypeIdent() == type_ident_) return 1;
  if (type_ != nullptr && type_->IsCompatibleWith(other->TypeOf()) == 1) return 1;
  // A subtype of a type is of that type: so is the other whose type is a
  // subtype (of a subtype...) of this one's.
  ModelSymbol* other_type = other->TypeOf();
  if (type_ != nullptr && other_type != nullptr && !other_type->IsLiteralType() &&
      other_type->IsCompatibleWith(type_) == 1)
    return 1;
  // A literal has a pseudo-type that knows the types its literals may take:
  // asked the other way round, no type would take a literal.
  ModelSymbol* literal = other->TypeOf();
  if (literal != nullptr && literal->IsLiteralType()) {
    ModelSymbol* t = type_;
    for (int hops = 0; t != nullptr && hops < kMaxTypeChain; ++hops, t = t->Base()) {
      if (literal->IsCompatibleWith(t) == 1) return 1;
    }
  }
  return 0;
}

ModelSymbol* TypedFacet::TypeRegion() { return type_ != nullptr ? type_->Region() : nullptr; }

void TypedFacet::SetTypeFromName(NameRef* name) {
  if (name == nullptr) return;
  LookupResult* r = name->Resolve(nullptr);
  Touch(kWatchType);
  type_ = r != nullptr ? r->found : nullptr;
  type_ident_ = name->LastSelector()->GetIdent();
}

// ------------------------------------------------------------ ExtentFacet

ExtentFacet::ExtentFacet(int start, int end) : end_position_(PositionAt(start, end)) { AddFacet(kFacetExtent); }

// ------------------------------------------------------------ BaseLinkFacet

BaseLinkFacet::BaseLinkFacet(ModelSymbol* base) : base_(base), base_position_(EmptyPosition()) {
  AddFacet(kFacetBaseLink);
  if (ModelFlags() & kModelBaseLists) base_list_ = new SymbolList;
}

BaseLinkFacet::~BaseLinkFacet() { DeleteListWithElements(base_list_); }

void BaseLinkFacet::AddBase(Ident base, int start, int end) {
  if (base_list_ == nullptr) return;
  ModelSymbol* name = new ModelSymbol(base, EmptyPosition(), nullptr);
  name->SetStart(start);
  name->SetEnd(end);
  base_list_->Append(name);
}

// ------------------------------------------------------------ ParameterListFacet

ParameterListFacet::ParameterListFacet(SymbolList* list) : list_(list != nullptr ? list : new SymbolList) {
  AddFacet(kFacetParameterList);
}

ParameterListFacet::ParameterListFacet(const ParameterListFacet& other)
    : ModelSymbol(other), list_(new SymbolList(other.list_)) {
  AddFacet(kFacetParameterList);
}

ParameterListFacet::~ParameterListFacet() { DeleteListWithElements(list_); }

void ParameterListFacet::SetParameters(SymbolList* list, int delete_old) {
  if (list == list_) return;  // taking over the list it already holds
  Touch(kWatchProfile | kWatchLinks);
  if (delete_old == 1) DeleteListWithElements(list_);
  list_ = list != nullptr ? list : new SymbolList;
}

void ParameterListFacet::AddParameter(ModelSymbol* symbol) {
  Touch(kWatchProfile | kWatchLinks);
  list_->Append(symbol);
}

void ParameterListFacet::EmitParameters() {
  for (int i = 0; i <= list_->LastIndex(); ++i) list_->At(i)->Emit();
}

int32_t ParameterListFacet::ParameterSignature() {
  uint32_t sum = 0;
  for (int i = 0; i <= list_->LastIndex(); ++i)
    sum += static_cast<uint32_t>(list_->At(i)->TypeIdent()) << kShiftCycle[i % 8];
  return static_cast<int32_t>(sum);
}

int ParameterListFacet::MatchProfile(SymbolList* actuals, LooseActuals* loose, bool take_formals) {
  if (actuals == nullptr) return 0;
  SymbolList* formals = list_;
  int ok = 1;
  bool named = false;
  for (int i = 0; i <= actuals->LastIndex() && ok; ++i) {
    ModelSymbol* a = actuals->At(i);
    if (!named && (ModelFlags() & kModelNamedParameters) && a->GetIdent() != kNoIdent) named = true;
    const bool loosely = loose != nullptr && loose->Loose(a);
    auto takes = [&](ModelSymbol* formal) { return loosely ? loose->Takes(formal, a) : formal->SameType(a) == 1; };
    ModelSymbol* f = nullptr;
    if (named) {
      for (int j = 0; j <= formals->LastIndex(); ++j) {
        ModelSymbol* c = formals->At(j);
        if (!(c->Flags() & kRecMatched) && c->GetIdent() == a->GetIdent() && takes(c)) {
          f = c;
          break;
        }
      }
    } else {
      f = formals->At(i);
      if (f != nullptr && !takes(f)) f = nullptr;
    }
    if (f == nullptr) {
      ok = 0;
    } else {
      f->AddFlags(kRecMatched);
    }
  }
  if (ok) {
    for (int j = 0; j <= formals->LastIndex(); ++j)
      if (!(formals->At(j)->Flags() & (kRecMatched | kRecDefault))) ok = 0;
  }
  for (int j = 0; j <= formals->LastIndex(); ++j) formals->At(j)->ClearFlags(kRecMatched);
  if (ok && take_formals) {
    actuals->DeleteAll();
    for (int j = 0; j <= formals->LastIndex(); ++j) actuals->Append(formals->At(j)->Clone());
  }
  return ok;
}

// ------------------------------------------------------------ ReferenceListFacet

ReferenceListFacet::ReferenceListFacet() : list_(new SymbolList) { AddFacet(kFacetReferenceList); }

ReferenceListFacet::~ReferenceListFacet() { DeleteListWithElements(list_); }

void ReferenceListFacet::SetReferences(SymbolList* list, int delete_old) {
  if (list == list_) return;
  if (delete_old == 1) DeleteListWithElements(list_);
  list_ = list != nullptr ? list : new SymbolList;
}

void ReferenceListFacet::AddReference(NameRef* reference) {
  if (reference == nullptr) return;
  if (reference->IsRecordable() == 1) {
    list_->Append(reference);
  } else {
    delete reference;
  }
}

void ReferenceListFacet::EmitReferences() {
  for (int i = 0; i <= list_->LastIndex(); ++i) {
    ModelSymbol* r = list_->At(i);
    if (IsNameRefKind(r->Kind())) {
      r->AsNameRef()->EmitAt(r->Start() - Start());
    } else {
      r->Emit();
    }
  }
}

// ------------------------------------------------------------ RegionFacet

RegionFacet::RegionFacet()
    : members_(new SymbolTable(31)),
      visible_(new SymbolTable(31)),
      uses_(new SymbolList),
      cache_(new StringHashTable(31, true)) {
  AddFacet(kFacetRegion);
}

RegionFacet::~RegionFacet() {
  delete use_index_;
  delete visible_;
  DeleteListWithElements(uses_);
  DeleteListWithElements(members_);
  delete cache_;  // its LookupResults live in its entries
}

void RegionFacet::SetMemberTable(SymbolTable* table, int delete_old) {
  if (table == members_) return;
  Touch(kWatchLinks);
  if (delete_old == 1) DeleteListWithElements(members_);
  members_ = table != nullptr ? table : new SymbolTable(31);
}

void RegionFacet::AddDeclaration(ModelSymbol* symbol) {
  if (symbol == nullptr) return;
  if ((Kind() == kKindPackage || Kind() == kKindRecordType) && (symbol->Flags() & kRecVisibility) == 0)
    symbol->AddFlags((ModelFlags() & kModelPublicByDefault) ? kRecPublic : kRecPrivate);
  members_->Append(symbol);
}

void RegionFacet::AddEnumType(ModelSymbol* type) {
  if (type == nullptr) return;
  SymbolList* literals = type->Literals();
  members_->Append(type);
  if (literals != nullptr) {
    for (int i = 0; i <= literals->LastIndex(); ++i) {
      literals->At(i)->SetParent(this);
      members_->Append(literals->At(i));
    }
  }
  // The literals now belong to the member table; only the list object goes.
  type->SetLiterals(nullptr);
}

void RegionFacet::AddUse(ModelSymbol* use) { uses_->Append(use); }

void RegionFacet::Declare(ModelSymbol* symbol) {
  if (symbol == nullptr) return;
  switch (symbol->Kind()) {
    case kKindEnumType: {
      visible_->Append(symbol);
      // The literals become visible too. The type keeps its list: literals
      // that no region owns yet stay with it and go when it goes.
      SymbolList* literals = symbol->Literals();
      if (literals != nullptr)
        for (int i = 0; i <= literals->LastIndex(); ++i) visible_->Append(literals->At(i));
      break;
    }
    case kKindEnumLiteral:
    case kKindObject:
    case kKindRecordType:
    case kKindType:
    case kKindSubprogram:
    case kKindPackage:
    case kKindUserObject: visible_->Append(symbol); break;
    default: break;  // neither kept nor deleted
  }
}

void RegionFacet::EmitMembers() {
  for (int i = 0; i <= members_->LastIndex(); ++i) members_->At(i)->Emit();
}

int RegionFacet::Lookup(NameRef* name, LookupResult* result, int mode) {
  int m = LookupHere(name, result, mode) & mode;
  if (result->found == nullptr && m != 0) {
    // The clauses in order, the first through which the name is found
    // ending the search; the index passes over those that cannot find it.
    int from = 0;
    if (use_index_ != nullptr && use_index_->Find(uses_, name, result, &from)) return m;
    int searched = 0;
    for (int i = from; i <= uses_->LastIndex(); ++i) {
      ++searched;
      LookupResult* used = uses_->At(i)->Resolve(nullptr);
      if (used == nullptr || used->found == nullptr) continue;
      used->found->LookupHere(name, result, 0);
      if (result->found != nullptr) break;
    }
    if (uses_->Count() >= UseIndex::kIndexedUses) {
      if (use_index_ == nullptr) use_index_ = new UseIndex;
      use_index_->Searched(uses_, searched);
    }
  }
  return m;
}

int RegionFacet::LookupHere(NameRef* name, LookupResult* result, int mode) {
  if (searching_ == name) return mode;  // already being searched for this name
  if (g_lookup_depth >= kMaxLookupDepth) return mode;  // as deep as a lookup goes
  NameRef* saved = searching_;
  searching_ = name;
  ++g_lookup_depth;
  struct Restore {
    NameRef*& slot;
    NameRef* value;
    ~Restore() {
      slot = value;
      --g_lookup_depth;
    }
  } restore{searching_, saved};

  // Aliases and bases are asked for only where their facets are.
  if (ModelSymbol* aliased = HasFacet(kFacetAlias) ? Aliased() : nullptr) return mode & aliased->Lookup(name, result, mode);
  mode &= LookupIn(name, result, members_);
  if (result->found != nullptr) return mode;
  if (HasFacet(kFacetParameterList)) {
    mode &= LookupIn(name, result, Parameters());
    if (result->found != nullptr) return mode;
  }
  mode &= LookupIn(name, result, visible_);
  if (result->found != nullptr) return mode;
  ModelSymbol* base = HasFacet(kFacetBaseLink) ? Base() : nullptr;
  if (base != nullptr && specification_ != nullptr && SpecificationBesideBody()) {
    // A body (whose base is the region around it) and its specification
    // are one declarative region: the specification's declarations, and
    // those of the regions it is part of, are nearer than anything around
    // the body or made visible by a use clause.
    specification_->Lookup(name, result, 0);
    if (result->found != nullptr) return mode;
  }
  if (base != nullptr) {
    mode &= base->Lookup(name, result, mode);
    if (result->found != nullptr) return mode;
  }
  if (specification_ != nullptr) {
    mode &= specification_->Lookup(name, result, mode);
    if (result->found != nullptr) return mode;
  }
  if (mode == 0) return 0;
  ModelSymbol* parent = Parent();
  if (parent != nullptr && parent != base) mode &= parent->Lookup(name, result, mode);
  return mode;
}

bool RegionFacet::SpecificationBesideBody() {
  // A library unit's body is declared beside its specification in the
  // project; a body inside another region in the same region as its
  // specification, or in the body of the specification's region. A
  // specification elsewhere (taken for a body whose own was not found)
  // keeps its place after the region around the body.
  ModelSymbol* parent = Parent();
  if (parent == nullptr || parent->Kind() == kKindCompilationUnit) return true;
  ModelSymbol* around = specification_->Parent();
  return around == parent || around == parent->Specification();
}

int RegionFacet::LookupIn(NameRef* name, LookupResult* result, SymbolList* list) {
  if (list == nullptr) return 1;
  ModelSymbol* d = list->FindMatching(name);
  if (d == nullptr) return 1;
  if (NameRef* s = name->Selector()) {
    if (d->Kind() == kKindPackage && (ModelFlags() & kModelBaseFollowsParent)) {
      LookupSelected(d, s, result);
    } else {
      ModelSymbol* region = d->TypeRegion();
      (region != nullptr ? region : d)->LookupHere(s, result, 0);
    }
  } else {
    result->found = d;
    result->scope = this;
  }
  return 1;
}

ModelSymbol* RegionFacet::DeclareUnitPath(NameRef* dotted) {
  ModelSymbol* last = nullptr;
  for (NameRef* part = dotted; part != nullptr; part = part->Selector()) {
    PackageSymbol* p = new PackageSymbol(part->GetIdent(), EmptyPosition(), kRecDeclaration, nullptr);
    p->AddSymbolFlags(kSymHidden);
    AddMember(p);
    last = p;
  }
  return last;
}

// ------------------------------------------------------------ AliasFacet

AliasFacet::AliasFacet() { AddFacet(kFacetAlias); }
