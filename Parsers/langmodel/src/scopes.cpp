// Scope symbols: anonymous scopes, record types, subprograms, packages and
// compilation units.

#include "langmodel/scopes.h"

#include <string>

#include "langmodel/names.h"
#include "langmodel/writers.h"
#include "loose_search.h"

namespace {

// Replaces `from` with `to` in both the scope a lookup result went through and the symbol it
// found; a null result is left alone.
void Retarget(LookupResult* r, ModelSymbol* from, ModelSymbol* to) {
  if (r == nullptr) return;
  if (r->scope == from) r->scope = to;
  if (r->found == from) r->found = to;
}

// Declared ahead because RetargetTree and RetargetList call each other to walk a tree of any
// depth.
void RetargetList(SymbolList* list, ModelSymbol* from, ModelSymbol* to);

// Makes every resolution held in the tree under s (references, arguments, use
// and with clauses, lookup caches) name `to` where it named `from`.
void RetargetTree(ModelSymbol* s, ModelSymbol* from, ModelSymbol* to) {
  // Each facet is tested before its list is read, so a symbol without parameters, references or a
  // region only has its own resolution retargeted, and only if it is a name reference.
  if (IsNameRefKind(s->Kind())) Retarget(s->AsNameRef()->Resolution(), from, to);
  if (s->HasFacet(kFacetParameterList)) RetargetList(s->Parameters(), from, to);
  if (s->HasFacet(kFacetReferenceList)) RetargetList(s->References(), from, to);
  if (s->HasFacet(kFacetRegion)) {
    RetargetList(s->UseList(), from, to);
    RetargetList(s->MemberTable(), from, to);
    StringHashTable* cache = s->LookupCache();
    for (void* v = cache->First(); v != nullptr; v = cache->Next()) Retarget(static_cast<LookupResult*>(v), from, to);
  }
}

void RetargetList(SymbolList* list, ModelSymbol* from, ModelSymbol* to) {
  if (list == nullptr) return;
  // The bound runs to LastIndex inclusive, and each element's whole subtree is visited.
  for (int i = 0; i <= list->LastIndex(); ++i) RetargetTree(list->At(i), from, to);
}

}  // namespace

// ------------------------------------------------------------ ScopeSymbol

ScopeSymbol::ScopeSymbol(ModelSymbol* parent) : ModelSymbol(kNoIdent, EmptyPosition(), parent), ExtentFacet(-1, -1) {
  SetKind(kKindScope);
}

// Compares identifiers only, so an anonymous scope made with kNoIdent matches only a name whose
// identifier is also kNoIdent.
int ScopeSymbol::Matches(NameRef* name) { return name->GetIdent() == GetIdent() ? 1 : 0; }

// An anonymous scope writes no record and does not emit its members either.
void ScopeSymbol::Emit() {}

// Moves what the inner scope holds into this one and points links to inner at this scope instead,
// then deletes inner. When keep is 0, moved declarations other than subprograms and packages are
// hidden.
void ScopeSymbol::AbsorbScope(ModelSymbol* inner, int keep) {
  if (inner == nullptr) return;
  if (inner == this) return;  // a scope cannot absorb itself
  // Resolutions that named the inner scope, use clauses' among them, are
  // retargeted in place.
  InvalidateLookupIndexes();
  // Counted before the move, so the deep retargeting below visits only what came from inner: with
  // 3 references already here and 2 moved in, it covers indexes 3 and 4.
  int first_ref = References()->Count();
  SymbolList* refs = inner->References();
  if (refs != nullptr) {
    for (int i = 0; i <= refs->LastIndex(); ++i) {
      ModelSymbol* r = refs->At(i);
      r->SetParent(this);
      // Resolve(nullptr) hands back the reference's own lookup result, whose scope or found symbol
      // may be inner.
      Retarget(r->Resolve(nullptr), inner, this);
    }
    References()->MoveAll(refs);
    inner->SetReferences(nullptr, 0);
  }
  // Taken before the move for the same reason as first_ref.
  int first_member = MemberTable()->Count();
  SymbolTable* members = inner->MemberTable();
  if (members != nullptr) {
    for (int i = 0; i <= members->LastIndex(); ++i) {
      ModelSymbol* m = members->At(i);
      m->SetParent(this);
      // A package made in the block has it as its first base.
      if (m->Base() == inner) m->SetBase(this);
      // Specification and alias links to inner are moved the same way, so no member keeps a link
      // to the deleted scope.
      if (m->Specification() == inner) m->SetSpecification(this);
      if (m->Aliased() == inner) m->SetAliased(this);
      // A hidden member fails ShouldEmit and is not written; subprograms and packages stay emitted
      // either way.
      if (keep == 0 && m->Kind() != kKindSubprogram && m->Kind() != kKindPackage) m->AddSymbolFlags(kSymHidden);
    }
    MemberTable()->MoveAll(members);
    inner->SetMemberTable(nullptr, 0);
  }
  // The inner scope is about to go: nothing resolved under it, at any depth
  // (nested references, arguments, clauses, lookup caches), may still name it.
  for (int i = first_ref; i <= References()->LastIndex(); ++i) RetargetTree(References()->At(i), inner, this);
  for (int i = first_member; i <= MemberTable()->LastIndex(); ++i) RetargetTree(MemberTable()->At(i), inner, this);
  StringHashTable* cache = LookupCache();
  // This scope's own cached lookups may also have found names through inner.
  for (void* v = cache->First(); v != nullptr; v = cache->Next()) Retarget(static_cast<LookupResult*>(v), inner, this);
  // Only now is inner deleted, since every link rewritten above would otherwise name freed memory.
  delete inner;
}

// ------------------------------------------------------------ RecordTypeSymbol

RecordTypeSymbol::RecordTypeSymbol(Ident ident, const SourcePosition& position, uint32_t flags,
                                   ModelSymbol* parent, ModelSymbol* base_type)
    : ModelSymbol(ident, position, parent), FlagsFacet(flags), BaseLinkFacet(base_type), ScopeSymbol(parent) {
  SetKind(kKindRecordType);
}

// With kModelRecordsUnnamed set, no name ever denotes a record type. Otherwise the identifier must
// agree and the name may carry none of the flag bits in the mask.
int RecordTypeSymbol::Matches(NameRef* name) {
  if (ModelFlags() & kModelRecordsUnnamed) return 0;
  return name->GetIdent() == GetIdent() && (name->Flags() & 0xbf800) == 0 ? 1 : 0;
}

void RecordTypeSymbol::Emit() {
  if (!ShouldEmit()) return;
  IdentTextBuffer name;
  EmitClassBegin(Start(), End(), IdentText(GetIdent(), &name), kTargetRecordType);
  // The base clause is written only when a base type was given, and it carries this record's own
  // flags.
  if (ModelSymbol* base = Base()) {
    IdentTextBuffer base_name;
    EmitSuper(BaseStart(), BaseEnd(), IdentText(base->GetIdent(), &base_name), Flags());
  }
  EmitMembers();
  EmitClassEnd(EndStart(), EndEnd());
}

// ------------------------------------------------------------ SubprogramSymbol

SubprogramSymbol::SubprogramSymbol(Ident ident, const SourcePosition& position, uint32_t flags, ModelSymbol* parent)
    : ModelSymbol(ident, position, parent),
      FlagsFacet(flags),
      TypedFacet(kNoIdent, nullptr),
      ParameterListFacet(nullptr),
      ScopeSymbol(parent) {
  SetKind(kKindSubprogram);
}

// Checks run cheapest first: identifier, then forbidden name flags, then any body or declaration
// bits the name asks for that this subprogram lacks. A name wanting kRecBody fails against a
// declaration-only subprogram. CanDenote comes next and the parameter profile last.
int SubprogramSymbol::Matches(NameRef* name) {
  if (name->GetIdent() != GetIdent()) return 0;
  uint32_t f = name->Flags();
  if (f & 0xff000) return 0;
  if ((f & (kRecBody | kRecDeclaration)) & ~Flags()) return 0;
  if (!name->CanDenote(this)) return 0;
  // kModelNoProfiles makes any subprogram that passes the checks above a match, so overloads are
  // not told apart.
  if (ModelFlags() & kModelNoProfiles) return 1;
  LooseSearch* loose = ActiveLooseSearch();
  // Without a loose search, or with one aimed at another name, the exact profile match decides.
  if (loose == nullptr || loose->target != name) return MatchProfile(name->Parameters());
  // Once the search has picked a subprogram, only that one can match, using the search's reading
  // of the arguments.
  if (loose->pick != nullptr) return loose->pick == this ? MatchProfile(name->Parameters(), loose->reading) : 0;
  // While nothing is picked, each subprogram whose profile fits under the reading is collected in
  // takers but still answers 0, so no lookup settles during collection.
  if (MatchProfile(name->Parameters(), loose->reading, false) == 1) loose->takers.push_back(this);
  return 0;
}

// The class name comes from Name() when set; otherwise it comes from the package declaration that
// owns this subprogram's specification, if there is one.
void SubprogramSymbol::Emit() {
  if (!ShouldEmit()) return;
  IdentTextBuffer name;
  IdentTextBuffer class_name;
  const char* class_text = Name();
  if (class_text == nullptr) {
    ModelSymbol* spec = Specification();
    ModelSymbol* package = nullptr;
    if (spec != nullptr && spec->Parent() != nullptr && spec->Parent()->Kind() == kKindPackage &&
        (spec->Parent()->Flags() & kRecDeclaration))
      package = spec->Parent();
    if (package != nullptr) class_text = IdentText(package->GetIdent(), &class_name);
    // Inside a body, a declaration or a subprogram with no owning package loses its visibility
    // flags, and a declaration's end span is set to its start position.
    if (Parent() != nullptr && (Parent()->Flags() & kRecBody)) {
      bool declaration = (Flags() & kRecDeclaration) != 0;
      // Both changes give the same result on every emission.
      if (declaration || package == nullptr) ClearFlags(kRecVisibility);
      if (declaration) SetEndPosition(Position());
    }
  }
  // The type text lives in this local so that its c_str() stays valid through EmitFunction.
  std::string type;
  if (TypeIdent() != kNoIdent) type = TypeText();
  EmitFunction(Start(), End(), EndStart(), EndEnd(), IdentText(GetIdent(), &name), Flags(),
               TypeIdent() != kNoIdent ? type.c_str() : nullptr, class_text);
  // Parameters, references and members follow the function record, in that order.
  EmitParameters();
  EmitReferences();
  EmitMembers();
}

// ------------------------------------------------------------ PackageSymbol

PackageSymbol::PackageSymbol(Ident ident, const SourcePosition& position, uint32_t flags, ModelSymbol* enclosing)
    : ModelSymbol(ident, position, enclosing), FlagsFacet(flags), BaseLinkFacet(enclosing), ScopeSymbol(enclosing) {
  SetKind(kKindPackage);
}

// Under kModelBaseFollowsParent the base is reset to each new parent, so a package moved by
// AbsorbScope takes the absorbing scope as its base.
void PackageSymbol::SetParent(ModelSymbol* parent) {
  if (ModelFlags() & kModelBaseFollowsParent) SetBase(parent);
  ModelSymbol::SetParent(parent);
}

// Same scheme as SubprogramSymbol::Matches, but with a different mask of forbidden name flags and
// no profile check.
int PackageSymbol::Matches(NameRef* name) {
  if (name->GetIdent() != GetIdent()) return 0;
  uint32_t f = name->Flags();
  if (f & 0xdf800) return 0;
  if ((f & (kRecBody | kRecDeclaration)) & ~Flags()) return 0;
  return name->CanDenote(this) ? 1 : 0;
}

// A nested package gets this package as base before the root AddMember sets its parent and files
// it as a declaration.
void PackageSymbol::AddMember(ModelSymbol* symbol) {
  if (symbol != nullptr && symbol->Kind() == kKindPackage && (ModelFlags() & kModelBaseFollowsParent))
    symbol->SetBase(this);
  ModelSymbol::AddMember(symbol);
}

void PackageSymbol::Emit() {
  if (!ShouldEmit()) return;
  if (Flags() & kRecBody) {
    // A body is written as no record of its own; its references (of its
    // declarations, use clauses and handlers, outside its subprograms) get
    // an entry of their own in the cross-reference file, named as the
    // package's initialisation code and spanning the body, so that they
    // are relative to the body's name and not filed under another entry.
    SymbolList* references = References();
    if (references != nullptr && references->Count() > 0) {
      IdentTextBuffer name;
      IdentTextBuffer class_name;
      // The entry is the package name behind a tilde, so a body of package Foo gives "~Foo".
      std::string entry = std::string("~") + IdentText(GetIdent(), &name);
      const char* class_text = nullptr;
      ModelSymbol* spec = Specification();
      // The class name is given only when the specification is a package declaration.
      if (spec != nullptr && spec->Kind() == kKindPackage && (spec->Flags() & kRecDeclaration))
        class_text = IdentText(spec->GetIdent(), &class_name);
      EmitReferenceEntry(Start(), End(), EndStart(), EndEnd(), entry.c_str(), kRecBody, class_text);
    }
    // References and members are emitted even when the body has no references and so no entry.
    EmitReferences();
    EmitMembers();
    return;
  }
  IdentTextBuffer name;
  EmitClassBegin(Start(), End(), IdentText(GetIdent(), &name), kTargetPackage);
  // Three modes: every listed base under kModelBaseLists, else the single base unless
  // kModelNoBaseSuper is set, else none.
  if (ModelFlags() & kModelBaseLists) {
    if (SymbolList* bases = BaseList()) {
      for (int i = 0; i <= bases->LastIndex(); ++i) {
        ModelSymbol* b = bases->At(i);
        IdentTextBuffer base_name;
        EmitSuper(b->Start(), b->End(), IdentText(b->GetIdent(), &base_name), kRecPublic);
      }
    }
  } else if (!(ModelFlags() & kModelNoBaseSuper)) {
    ModelSymbol* base = Base();
    // The constructor starts the base at the enclosing symbol, so a package nested in a subprogram
    // has that subprogram as base; only a package base is written.
    if (base != nullptr && base->Kind() == kKindPackage) {
      IdentTextBuffer base_name;
      EmitSuper(BaseStart(), BaseEnd(), IdentText(base->GetIdent(), &base_name), kRecPublic);
    }
  }
  EmitMembers();
  EmitClassEnd(EndStart(), EndEnd());
}

// ------------------------------------------------------------ CompilationUnitSymbol

CompilationUnitSymbol::CompilationUnitSymbol()
    : ModelSymbol(kNoIdent, EmptyPosition(), nullptr), comments_(new SymbolList) {
  SetKind(kKindCompilationUnit);
}

// The unit owns its comments, and each one is deleted before the list.
CompilationUnitSymbol::~CompilationUnitSymbol() {
  comments_->DeleteAll();
  delete comments_;
}

// Overrides the root default, which deletes the comment, so comments are kept for emission.
void CompilationUnitSymbol::AddComment(ModelSymbol* comment) { comments_->Append(comment); }

void CompilationUnitSymbol::Emit() {
  // Comments are written before any member.
  for (int i = 0; i <= comments_->LastIndex(); ++i) comments_->At(i)->Emit();
  EmitMembers();
}
