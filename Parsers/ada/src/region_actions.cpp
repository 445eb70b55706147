// The parser's actions for renamings and instantiations of units, for the
// anonymous regions of blocks and loops and for the exception part that ends
// a body's statements.

#include <algorithm>

#include "ada/file_state.h"
#include "kit/idents.h"
#include "langmodel/declarations.h"
#include "langmodel/names.h"
#include "langmodel/scopes.h"
#include "parse_context.h"

namespace {

// Every part of a name that the unit denotes is read.
void MarkRead(NameRef* name) {
  for (NameRef* part = name; part != nullptr; part = part->Selector()) part->AddFlags(kAdaNameRead);
}

bool IsUnitRegion(int kind) { return kind == kAdaRegionPackage || kind == kAdaRegionSubprogram; }

// The region whose reference the name a renaming or instantiation gives
// becomes. A subprogram writes its own references; a package declared so
// writes none (it is a specification), so its name is a reference of the
// region the package is declared in: a body or subprogram writes it there.
ModelSymbol* OwnerOfUnitName(const AdaParseContext::Region& r) {
  return r.kind == kAdaRegionPackage ? r.outer : r.symbol;
}

}  // namespace

// The name a renaming or instantiation gives, read and looked up around the
// unit entered last, where the renamed or generic unit is declared; none
// (and the name deleted) when no unit is open.
NameRef* AdaParseContext::OuterUnitName(const AdaAttribute& attr) {
  NameRef* name = Take(attr);
  if (name == nullptr) return nullptr;
  if (regions.empty() || !IsUnitRegion(regions.back().kind)) {
    delete name;
    return nullptr;
  }
  MarkRead(name);
  name->SetParent(regions.back().outer);
  return name;
}

void AdaParseContext::Renames(const AdaAttribute& attr) {
  NameRef* name = OuterUnitName(attr);
  if (name == nullptr) return;
  const Region& r = regions.back();
  if (r.kind == kAdaRegionSubprogram) {
    // A renamed subprogram is the one whose profile the renaming repeats;
    // its formals may be named otherwise, so they are passed by position.
    SymbolList* formals = r.symbol->Parameters();
    NameRef* last = name->LastSelector();
    for (int i = 0; formals != nullptr && i < formals->Count(); ++i) {
      ModelSymbol* actual = formals->At(i)->Clone();
      actual->SetIdent(kNoIdent);
      last->AddParameter(actual);
    }
  }
  ModelSymbol* entity = name->Resolve(nullptr)->found;
  // A renaming is no alias of itself (package R renames R), though it may
  // be one of a unit around it.
  if (entity == r.symbol) {
    name->SetResolution(new LookupResult);
    entity = nullptr;
  }
  r.symbol->SetAliased(entity);
  OwnerOfUnitName(r)->AddMember(name);
}

void AdaParseContext::Instantiates(const AdaAttribute& attr) {
  NameRef* name = OuterUnitName(attr);
  if (name == nullptr) return;
  const Region& r = regions.back();
  // A generic subprogram is named without a profile: the instance has none
  // of its own to match against. The lookup caches of the regions keep what
  // profiles decide, so this lookup bypasses them.
  name->AddSymbolFlags(kSymNoCache);
  uint32_t model_flags = ModelFlags();
  SetModelFlags(model_flags | kModelNoProfiles);
  ModelSymbol* generic = name->Resolve(nullptr)->found;
  SetModelFlags(model_flags);
  // What a package instance declares is what its generic declares; an
  // instance of a generic not found is marked as one all the same.
  if (r.kind == kAdaRegionPackage) {
    if (generic != nullptr && (generic->Kind() != kKindPackage || generic == r.symbol)) generic = nullptr;
    if (auto* instance = dynamic_cast<PackageSymbol*>(r.symbol)) instance->SetInstanceOf(generic);
  }
  OwnerOfUnitName(r)->AddMember(name);
}

void AdaParseContext::OpenScope(int kind, bool declarations) {
  AdaActionState& a = gAdaActions;
  if (a.scope == nullptr) return;
  auto* scope = new ScopeSymbol(a.scope);
  if (a.scopes != nullptr) a.scopes->Push(a.scope);
  regions.push_back(Region{scope, a.scope, kind, last_start, nullptr, gAdaFileFlags & kAdaStateBlockDeclarations});
  a.scope = scope;
  if (declarations) gAdaFileFlags |= kAdaStateBlockDeclarations;
}

void AdaParseContext::CloseScope() {
  if (regions.empty()) return;
  Region r = regions.back();
  if (r.kind != kAdaRegionLoop && r.kind != kAdaRegionBlock) return;
  regions.pop_back();
  // Also when repair left out the block's "BEGiN".
  gAdaFileFlags = (gAdaFileFlags & ~kAdaStateBlockDeclarations) | r.outer_state;
  AdaActionState& a = gAdaActions;
  if (a.scopes != nullptr) a.scopes->Pop();
  a.scope = r.outer;
  // Its declarations and references become the enclosing region's; only
  // regions that record references can take them.
  if (r.outer->HasFacet(kFacetReferenceList)) {
    r.outer->AbsorbScope(r.symbol, 0);
  } else {
    delete r.symbol;
  }
}

void AdaParseContext::StatementIdentifier(const AdaAttribute& token) {
  if (regions.empty()) return;
  const Region& r = regions.back();
  if (r.kind != kAdaRegionLoop && r.kind != kAdaRegionBlock) return;
  const SourcePosition& at = token.token.position;
  r.symbol->AddMember(new UserObjectSymbol(
      token.token.ident, PositionAt(static_cast<int>(at.w1), static_cast<int>(at.w2)), EnterIdent("label")));
}

void AdaParseContext::Exception(const AdaAttribute& keyword) {
  if (regions.size() < 2 || regions.back().kind != kAdaRegionStatements) return;
  // Repair may insert "BEGiN" and "EXCEPTION" at one position: the extent
  // then ends with the "BEGiN" instead of before it.
  int end = static_cast<int>(keyword.token.position.w1) - 1;
  CloseStatements(std::max(end, regions.back().symbol->End()));
}

ModelSymbol* AdaParseContext::LoopScope() const {
  for (auto r = regions.rbegin(); r != regions.rend(); ++r) {
    if (r->kind == kAdaRegionLoop) return r->symbol;
  }
  return nullptr;
}
