// The parser's actions for context clauses and the program structure:
// packages, subprograms, tasks, protected units and entries.

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "ada/file_state.h"
#include "kit/idents.h"
#include "langmodel/containers.h"
#include "langmodel/declarations.h"
#include "langmodel/names.h"
#include "langmodel/scopes.h"
#include "parse_context.h"

AdaActionState gAdaActions;

namespace {

NameRef* NameOf(const AdaAttribute& attr) { return reinterpret_cast<NameRef*>(attr.word[0]); }

// A unit's statements and its initialisation code: "~" and its name.
Ident CompanionIdent(Ident name) {
  std::string text = "~" + IdentText(name);
  return EnterIdent(text.c_str(), text.size());
}

// The hidden package named ident among the region's members.
ModelSymbol* HiddenPathPackage(ModelSymbol* region, Ident ident) {
  SymbolTable* members = region->MemberTable();
  if (members == nullptr) return nullptr;
  ModelSymbol* found = nullptr;
  members->ForEachInBucket(members->BucketOf(ident), [&](ModelSymbol* m) {
    if (found == nullptr && m->GetIdent() == ident && AdaIsUnitPathPackage(m)) found = m;
  });
  return found;
}

// The hidden packages of a dotted parent name (P.Q of a unit P.Q.R) in the
// region, each declared in the one before, so that P.Q.R is found through P
// and a file that withs P.Q.R and P.S, or declares P.T, has one P. Each
// stands for the parent unit when that is known (a package whose bases,
// from unit's, are the parts' packages): a lookup inside it goes on there,
// so that P.X finds P's own declarations. Returns the last.
ModelSymbol* UnitPath(ModelSymbol* region, NameRef* dotted, ModelSymbol* unit) {
  std::vector<NameRef*> parts;
  for (NameRef* part = dotted; part != nullptr; part = part->Selector()) parts.push_back(part);
  std::vector<ModelSymbol*> real(parts.size(), nullptr);
  ModelSymbol* r = unit != nullptr ? unit->Base() : nullptr;
  for (size_t i = parts.size(); i-- > 0 && r != nullptr; r = r->Base()) {
    if (r->Kind() != kKindPackage || r->GetIdent() != parts[i]->GetIdent() || AdaIsUnitPathPackage(r)) break;
    real[i] = r;
  }
  ModelSymbol* owner = region;
  for (size_t i = 0; i < parts.size(); ++i) {
    ModelSymbol* p = HiddenPathPackage(owner, parts[i]->GetIdent());
    if (p == nullptr) {
      p = new PackageSymbol(parts[i]->GetIdent(), EmptyPosition(), kRecDeclaration, nullptr);
      p->AddSymbolFlags(kSymHidden);
      owner->AddMember(p);
    }
    if (real[i] != nullptr && p->Base() != real[i]) p->SetBase(real[i]);
    owner = p;
  }
  return owner == region ? nullptr : owner;
}

// What a specification declares from its "PRIVATE" on (enumeration literals
// and nested units included) only the unit itself, its body and its child
// units see; the visible part of a unit nested there is its own.
void MarkPrivatePart(ModelSymbol* specification, int private_start) {
  SymbolTable* members = specification->MemberTable();
  if (members == nullptr) return;
  for (int i = 0; i <= members->LastIndex(); ++i) {
    ModelSymbol* m = members->At(i);
    if (m->Start() >= private_start) m->AddSymbolFlags(kSymPrivatePart);
  }
}

// Returns the region left behind.
ModelSymbol* EnterRegion(ModelSymbol* symbol) {
  AdaActionState& a = gAdaActions;
  ModelSymbol* outer = a.scope;
  outer->AddMember(symbol);
  if (a.scopes != nullptr) a.scopes->Push(outer);
  a.scope = symbol;
  return outer;
}

}  // namespace

uint32_t AdaVisibility() { return (gAdaFileFlags & kAdaStatePrivate) != 0 ? kRecProtected : kRecPublic; }

bool AdaIsUnitPathPackage(ModelSymbol* symbol) {
  return symbol != nullptr && symbol->Kind() == kKindPackage && (symbol->SymbolFlags() & kSymHidden) != 0 &&
         (symbol->Flags() & kRecBody) == 0 && symbol->Start() == -1;
}

void AdaLocalMark(ModelSymbol* symbol) {
  if ((gAdaFileFlags & kAdaStateBlockDeclarations) != 0) symbol->AddSymbolFlags(kSymNotTarget);
}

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
  // Resolving collapses the name: its parents are kept for the unit path.
  NameRef parents(*name);
  ModelSymbol* unit = gAdaActions.resolve_unit != nullptr ? gAdaActions.resolve_unit(name) : nullptr;
  ModelSymbol* scope = gAdaActions.scope;
  if (unit != nullptr && scope != nullptr) {
    scope->Declare(unit);
    // A child unit is also reachable by its full name: P.Q through a hidden
    // P, as the parents of a child unit declared here are.
    if (parents.DropLastSelector() == 1) {
      ModelSymbol* path = UnitPath(scope, &parents, unit);
      if (path != nullptr) path->Declare(unit);
    }
  }
  delete name;
}

NameRef* AdaParseContext::Take(const AdaAttribute& attr) {
  NameRef* name = NameOf(attr);
  if (name == nullptr) return nullptr;
  // Names are mostly consumed soon after they are made: search from the end.
  auto at = std::find(open_names.rbegin(), open_names.rend(), name);
  if (at == open_names.rend()) return nullptr;
  open_names.erase(std::next(at).base());
  return name;
}

ModelSymbol* AdaParseContext::Resolve(NameRef* name) {
  // A body completes a declaration wherever the unit declares it, its
  // private part included: a subunit stands in its parent's body.
  name->AddSymbolFlags(kSymSeesPrivateParts);
  ModelSymbol* found = gAdaActions.resolve_unit != nullptr ? gAdaActions.resolve_unit(name) : nullptr;
  // A declaration is never its own specification, base or parent.
  for (const Region& r : regions) {
    if (r.symbol == found) return nullptr;
  }
  return found;
}

void AdaParseContext::Head(int kind, const AdaAttribute& keyword) {
  head_kind = kind;
  head_start = static_cast<int>(keyword.token.position.w1);
  head_end = static_cast<int>(keyword.token.position.w2);
}

void AdaParseContext::Drop(const AdaAttribute& attr) { delete Take(attr); }

void AdaParseContext::Enter(const AdaAttribute& attr) {
  NameRef* name = Take(attr);
  int kind = head_kind;
  head_kind = kAdaRegionNone;
  if (name == nullptr || kind == kAdaRegionNone || gAdaActions.scope == nullptr) {
    delete name;
    return;
  }
  NameRef* last = name->LastSelector();
  Ident ident = last->GetIdent();
  // A subunit's body is named through its parent.
  if (pending_parent != nullptr &&
      (kind == kAdaRegionPackageBody || kind == kAdaRegionUnitBody || kind == kAdaRegionSubprogram)) {
    pending_parent->AppendSelector(name);
    name = pending_parent;
    pending_parent = nullptr;
  }
  SourcePosition position = PositionAt(last->Start(), last->End());
  ModelSymbol* symbol = nullptr;
  ModelSymbol* outer = gAdaActions.scope;
  NameRef* designator = nullptr;
  switch (kind) {
    case kAdaRegionPackage:
    case kAdaRegionTask:
    case kAdaRegionProtected: {
      symbol = new PackageSymbol(ident, position, 0, nullptr);
      symbol->SetEndStart(head_start);
      // A child unit's parent is found before the child exists.
      ModelSymbol* parent = nullptr;
      ModelSymbol* path = nullptr;
      NameRef* parent_name = nullptr;
      if (name->Selector() != nullptr) {
        int base_start = name->Start();
        name->DropLastSelector();
        symbol->SetBaseStart(base_start);
        symbol->SetBaseEnd(name->LastSelector()->End());
        // Resolving collapses the parent's name: the path takes all of it.
        parent_name = new NameRef(*name);
        parent = Resolve(name);
      }
      delete name;
      EnterRegion(symbol);
      bool parent_package = parent != nullptr && parent->Kind() == kKindPackage;
      if (parent_package) symbol->SetBase(parent);
      if (parent_name != nullptr) {
        // The child is found under its full name in this file's unit.
        path = UnitPath(outer, parent_name, parent_package ? symbol : nullptr);
        if (parent_package && path != nullptr) path->Declare(symbol);
        delete parent_name;
      }
      if (kind != kAdaRegionProtected) symbol->AddFlags(kRecDeclaration);
      if (kind != kAdaRegionProtected) {
        symbol->AddMember(new SubprogramSymbol(CompanionIdent(ident), PositionAt(head_start, head_end),
                                               kRecDeclaration | kRecPublic, nullptr));
      }
      break;
    }
    case kAdaRegionPackageBody:
    case kAdaRegionUnitBody: {
      symbol = new PackageSymbol(ident, position, kRecBody, nullptr);
      symbol->SetEndStart(head_start);
      last->AddFlags(kRecDeclaration);
      ModelSymbol* specification = Resolve(name);
      delete name;
      EnterRegion(symbol);
      symbol->SetSpecification(specification);
      break;
    }
    case kAdaRegionAccept:
      symbol = new SubprogramSymbol(ident, position, AdaVisibility(), nullptr);
      EnterRegion(symbol);
      // The entry is declared in the task's specification, which the task
      // body links to; the accept statement may lie in blocks and loops of
      // the body's statements.
      for (auto r = regions.rbegin(); r != regions.rend(); ++r) {
        if (r->kind == kAdaRegionUnitBody) {
          name->SetParent(r->symbol);
          break;
        }
      }
      designator = name;
      break;
    case kAdaRegionSubprogram:
    case kAdaRegionEntry:
      symbol = new SubprogramSymbol(ident, position, AdaVisibility(), nullptr);
      EnterRegion(symbol);
      if (kind == kAdaRegionSubprogram) AttachParametersTo(symbol);
      designator = name;
      break;
    default:
      delete name;
      return;
  }
  if (kind != kAdaRegionEntry && kind != kAdaRegionAccept) AdaLocalMark(symbol);
  regions.push_back(Region{symbol, outer, kind, head_start, designator});
  // A specification nested in a private part ends in that private part.
  if (kind == kAdaRegionPackage || kind == kAdaRegionTask || kind == kAdaRegionProtected) {
    regions.back().outer_state = gAdaFileFlags & kAdaStatePrivate;
  }
  if (pending_formals != nullptr && (kind == kAdaRegionPackage || kind == kAdaRegionSubprogram)) {
    symbol->AbsorbScope(pending_formals, 1);
    pending_formals = nullptr;
  }
}

void AdaParseContext::Body() {
  if (regions.empty()) return;
  Region& r = regions.back();
  if (r.kind != kAdaRegionSubprogram && r.kind != kAdaRegionEntry && r.kind != kAdaRegionAccept) return;
  r.symbol->AddFlags(r.kind == kAdaRegionEntry ? kRecBody : kRecBody | kRecPublic);
  // Only bodies have an extent.
  r.symbol->SetEndStart(r.start);
  if (r.kind == kAdaRegionEntry) AttachParametersTo(r.symbol);
  if (r.designator != nullptr) {
    // The name finds the declaration with the same profile.
    SymbolList* formals = r.symbol->Parameters();
    for (int i = 0; formals != nullptr && i < formals->Count(); ++i) {
      r.designator->LastSelector()->AddParameter(formals->At(i)->Clone());
    }
    r.designator->LastSelector()->AddFlags(kRecDeclaration);
    r.symbol->SetSpecification(Resolve(r.designator));
    delete r.designator;
    r.designator = nullptr;
  }
}

void AdaParseContext::Stub() {
  if (!regions.empty()) regions.back().symbol->AddSymbolFlags(kSymHidden);
}

void AdaParseContext::Instance() {
  if (regions.empty()) return;
  regions.back().symbol->AddFlags(kRecBody);
  regions.back().symbol->SetEndStart(regions.back().start);
}

void AdaParseContext::Parameters(const AdaAttribute& type, const AdaAttribute& option) {
  auto flags = static_cast<uint32_t>(option.word[1]) & kAdaDefaultOption;
  for (const AdaTokenAttribute& id : identifiers) {
    parameters.push_back(new ParameterSymbol(id.ident, PositionAt(static_cast<int>(id.position.w1),
                                                                  static_cast<int>(id.position.w2)),
                                             flags, type.token.ident, reinterpret_cast<ModelSymbol*>(type.word[2])));
  }
  identifiers.clear();
}

void AdaParseContext::AttachParametersTo(ModelSymbol* symbol) {
  for (ModelSymbol* p : parameters) {
    if (symbol != nullptr) {
      symbol->AddParameter(p);
    } else {
      delete p;
    }
  }
  parameters.clear();
}

void AdaParseContext::AttachParameters() {
  AttachParametersTo(regions.empty() ? nullptr : regions.back().symbol);
}

void AdaParseContext::DropParameters() { AttachParametersTo(nullptr); }

void AdaParseContext::Returns(const AdaAttribute& type) {
  // The return type is a subtype mark, referenced from the function.
  AdaAttribute mark;
  SubtypeMark(mark, type);
  if (!regions.empty() && regions.back().kind == kAdaRegionSubprogram) {
    regions.back().symbol->SetType(static_cast<Ident>(mark.word[1]), reinterpret_cast<ModelSymbol*>(mark.word[2]));
  }
}

void AdaParseContext::Generic() {
  AdaActionState& a = gAdaActions;
  if (a.scope == nullptr) return;
  auto* formals = new ScopeSymbol(a.scope);
  if (a.scopes != nullptr) a.scopes->Push(a.scope);
  regions.push_back(Region{formals, a.scope, kAdaRegionGeneric, 0, nullptr});
  a.scope = formals;
}

void AdaParseContext::EndGenericFormals() {
  if (regions.empty() || regions.back().kind != kAdaRegionGeneric) return;
  Region r = regions.back();
  regions.pop_back();
  if (gAdaActions.scopes != nullptr) gAdaActions.scopes->Pop();
  gAdaActions.scope = r.outer;
  delete pending_formals;
  pending_formals = r.symbol;
}

void AdaParseContext::Separate(const AdaAttribute& attr) {
  delete pending_parent;
  pending_parent = Take(attr);
}

void AdaParseContext::EndSubunit() {
  delete pending_parent;
  pending_parent = nullptr;
}

void AdaParseContext::Private() {
  gAdaFileFlags |= kAdaStatePrivate;
  if (regions.empty()) return;
  Region& r = regions.back();
  if (r.kind == kAdaRegionPackage || r.kind == kAdaRegionTask || r.kind == kAdaRegionProtected) {
    r.private_start = last_start;
  }
}

void AdaParseContext::Begin(const AdaAttribute& keyword) {
  if (regions.empty()) return;
  const Region& body = regions.back();
  if (body.kind == kAdaRegionBlock) {
    // The block's declarative part ends.
    gAdaFileFlags = (gAdaFileFlags & ~kAdaStateBlockDeclarations) | body.outer_state;
    return;
  }
  if (body.kind != kAdaRegionPackageBody && body.kind != kAdaRegionUnitBody) return;
  Ident companion = CompanionIdent(body.symbol->GetIdent());
  int start = static_cast<int>(keyword.token.position.w1);
  auto* statements = new SubprogramSymbol(companion, PositionAt(start, static_cast<int>(keyword.token.position.w2)),
                                          kRecBody | kAdaStatementSubprogram, nullptr);
  statements->SetEndStart(start);
  // Its specification is the companion of the unit's specification.
  NameRef initialisation(companion, EmptyPosition(), kRecDeclaration | 0x800, gAdaActions.scope);
  ModelSymbol* specification = Resolve(&initialisation);
  ModelSymbol* outer = EnterRegion(statements);
  statements->SetSpecification(specification);
  regions.push_back(Region{statements, outer, kAdaRegionStatements, start, nullptr});
}

void AdaParseContext::CloseStatements(int end) {
  Region statements = regions.back();
  regions.pop_back();
  statements.symbol->ClearFlags(kAdaStatementSubprogram);
  statements.symbol->SetEndEnd(end);
  if (gAdaActions.scopes != nullptr) gAdaActions.scopes->Pop();
  gAdaActions.scope = statements.outer;
}

void AdaParseContext::End() {
  if (regions.empty()) return;
  // A body's statements end with it unless an exception part ended them.
  if (regions.back().kind == kAdaRegionStatements && regions.size() > 1) CloseStatements(last_end);
  if (regions.back().kind == kAdaRegionLoop || regions.back().kind == kAdaRegionBlock) {
    // Left open by repair.
    CloseScope();
    return;
  }
  if (regions.back().kind == kAdaRegionGeneric) {
    // A formal part that no unit followed.
    EndGenericFormals();
    return;
  }
  Region r = regions.back();
  if (r.kind == kAdaRegionEntry && (r.symbol->Flags() & kRecBody) == 0) AttachParametersTo(r.symbol);
  regions.pop_back();
  delete r.designator;
  ModelSymbol* symbol = r.symbol;
  if (r.kind == kAdaRegionProtected) symbol->AddFlags(kRecDeclaration);
  if (r.kind == kAdaRegionPackage || r.kind == kAdaRegionTask || r.kind == kAdaRegionProtected) {
    gAdaFileFlags = (gAdaFileFlags & ~kAdaStatePrivate) | r.outer_state;
    if (r.private_start >= 0) MarkPrivatePart(symbol, r.private_start);
  }
  if ((r.kind == kAdaRegionSubprogram || r.kind == kAdaRegionEntry) && (symbol->Flags() & kRecBody) == 0) {
    symbol->AddFlags(kRecDeclaration);
  } else {
    symbol->SetEndEnd(last_end);
  }
  AdaActionState& a = gAdaActions;
  if (a.scopes != nullptr) a.scopes->Pop();
  a.scope = r.outer;
}

void AdaParseContext::Finish() {
  // Regions that repair left open are closed where the file ended.
  while (!regions.empty()) End();
  for (NameRef* name : open_names) delete name;
  open_names.clear();
  FinishReferences();
  EndSubunit();
  DropParameters();
  delete pending_formals;
  pending_formals = nullptr;
  FinishDeclarations();
}
