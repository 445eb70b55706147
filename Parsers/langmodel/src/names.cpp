// Name references: dotted names, resolution with per-region lookup caches,
// the recording decision and the member reference records.

#include "langmodel/names.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "langmodel/writers.h"
#include "loose_search.h"

namespace {

LooseActuals* g_reading = nullptr;
LooseSearch* g_loose = nullptr;

}  // namespace

ModelSymbol* DeclarationOf(ModelSymbol* s) {
  ModelSymbol* declaration = (s->Flags() & kRecBody) != 0 ? s->Specification() : nullptr;
  return declaration != nullptr ? declaration : s;
}

namespace {

// Appends the identifier's text at *at; false when it would pass end.
bool AppendIdent(Ident ident, char** at, char* end) {
  if (ident == kNoIdent) {
    static const char kNone[] = "(NoIdent)";
    if (end - *at < static_cast<ptrdiff_t>(sizeof kNone - 1)) return false;
    std::memcpy(*at, kNone, sizeof kNone - 1);
    *at += sizeof kNone - 1;
    return true;
  }
  StringRef ref = IdentStringRef(ident);
  size_t n = StringLength(ref);
  if (static_cast<size_t>(end - *at) < n) return false;
  std::memcpy(*at, StringBytes(ref), n);
  *at += n;
  return true;
}

// Whether the region `from` lies in `unit`: in it or in what completes or
// extends it, following enclosing regions, specifications (a body's, a
// subprogram body's declaration) and bases (a child unit's parent, a nested
// package's enclosing one). All of a compilation unit lies in the units it
// declares (not in the hidden packages that stand for their parents), also
// where a syntax error ended a body early. The links are few; a search that
// meets more regions than a real one does answers yes.
bool WithinUnit(ModelSymbol* from, ModelSymbol* unit) {
  constexpr size_t kMaxRegions = 64;
  ModelSymbol* seen[kMaxRegions];
  size_t n_seen = 0;
  ModelSymbol* stack[4 * kMaxRegions];
  size_t n_stack = 0;
  auto push = [&](ModelSymbol* r) {
    if (r == nullptr) return true;
    if (n_stack == sizeof stack / sizeof stack[0]) return false;
    stack[n_stack++] = r;
    return true;
  };
  push(from);
  while (n_stack > 0) {
    ModelSymbol* r = stack[--n_stack];
    if (r == unit) return true;
    bool known = false;
    for (size_t i = 0; i < n_seen && !known; ++i) known = seen[i] == r;
    if (known) continue;
    if (n_seen == kMaxRegions) return true;
    seen[n_seen++] = r;
    if (r->Kind() == kKindCompilationUnit) {
      SymbolTable* members = r->MemberTable();
      for (int i = 0; i <= members->LastIndex(); ++i) {
        ModelSymbol* m = members->At(i);
        if ((m->Kind() == kKindPackage || m->Kind() == kKindSubprogram) && !(m->SymbolFlags() & kSymHidden) &&
            !push(m))
          return true;
      }
      continue;
    }
    if (!push(r->Parent()) || !push(r->Specification()) || !push(r->Base())) return true;
  }
  return false;
}

}  // namespace

void SetLooseActuals(LooseActuals* reading) { g_reading = reading; }

LooseSearch* ActiveLooseSearch() { return g_loose; }

NameRef::NameRef(Ident ident, const SourcePosition& position, uint32_t flags, ModelSymbol* scope)
    : ModelSymbol(ident, position, scope), FlagsFacet(flags), ParameterListFacet(nullptr) {
  SetKind(kKindNameRef);
}

NameRef::NameRef(const NameRef& other, OnePart)
    : ModelSymbol(other), FlagsFacet(other), ParameterListFacet(other) {
  SetKind(kKindNameRef);
}

NameRef::NameRef(const NameRef& other) : NameRef(other, OnePart{}) {
  // Part by part, so that a long chain does not recurse.
  NameRef* tail = this;
  for (const NameRef* part = other.selector_; part != nullptr; part = part->selector_) {
    NameRef* copy = new NameRef(*part, OnePart{});
    tail->selector_ = copy;
    copy->previous_ = tail;
    tail = copy;
  }
  last_ = tail;
}

NameRef::~NameRef() {
  DropResolution();
  DeleteSelectors();
}

ModelSymbol* NameRef::Clone() { return new NameRef(*this); }

bool NameRef::CanDenote(ModelSymbol* declaration) {
  if ((declaration->SymbolFlags() & kSymPrivatePart) == 0) return true;
  NameRef* head = Head();
  if (head->SymbolFlags() & kSymSeesPrivateParts) return true;
  ModelSymbol* place = head->Parent();
  return place == nullptr || WithinUnit(place, declaration->Parent());
}

NameRef* NameRef::Head() {
  NameRef* n = this;
  while (n->previous_ != nullptr) n = n->previous_;
  return n;
}

void NameRef::SetSelector(NameRef* part) {
  if (part == selector_) return;
  DeleteSelectors();
  selector_ = part;
  if (part != nullptr) {
    part->previous_ = this;
    Head()->last_ = part->last_;
  }
}

void NameRef::AppendSelector(NameRef* part) {
  if (part == nullptr) return;
  NameRef* head = Head();
  NameRef* last = head->last_;
  last->selector_ = part;
  part->previous_ = last;
  head->last_ = part->last_;
}

NameRef* NameRef::LastSelector() { return Head()->last_; }

int NameRef::DeleteSelectors() {
  if (selector_ == nullptr) return 0;
  // Part by part, so that a long chain does not recurse.
  NameRef* part = selector_;
  selector_ = nullptr;
  Head()->last_ = this;
  while (part != nullptr) {
    NameRef* next = part->selector_;
    part->selector_ = nullptr;
    part->previous_ = nullptr;
    delete part;
    part = next;
  }
  return 1;
}

int NameRef::DropLastSelector() {
  if (selector_ == nullptr) return 0;
  NameRef* head = Head();
  NameRef* last = head->last_;
  NameRef* before = last->previous_;
  before->selector_ = nullptr;
  last->previous_ = nullptr;
  delete last;
  head->last_ = before;
  return 1;
}

std::string NameRef::DottedText() {
  std::string text = IdentText(GetIdent());
  for (NameRef* part = selector_; part != nullptr; part = part->selector_) {
    text += '.';
    text += IdentText(part->GetIdent());
  }
  return text;
}

void NameRef::CollapseSelectors() {
  if (selector_ == nullptr) return;
  NameRef* last = LastSelector();
  SetIdent(last->GetIdent());
  SetPosition(last->Position());
  SetFlags(last->Flags());
  SymbolList* arguments = last->Parameters();
  last->SetParameters(nullptr, 0);  // the last part gets a new empty list
  SetParameters(arguments, 1);
  DeleteSelectors();
}

void NameRef::DropResolution() {
  if (resolution_ != &own_resolution_) delete resolution_;
  resolution_ = nullptr;
}

void NameRef::SetResolution(LookupResult* result) {
  Touch(kWatchLinks);
  if (resolution_ != nullptr) {
    CollapseSelectors();
    DropResolution();
  }
  resolution_ = result;
}

bool NameRef::CacheKey(char* key) {
  char* at = key;
  char* end = key + kMaxCacheKey;
  if (!AppendIdent(GetIdent(), &at, end)) return false;
  for (NameRef* part = selector_; part != nullptr; part = part->selector_) {
    if (at == end) return false;
    *at++ = '.';
    if (!AppendIdent(part->GetIdent(), &at, end)) return false;
  }
  NameRef* last = LastSelector();
  // "#%x#%d" of the flags without the access bits and the signature.
  char tail[32];
  char* t = tail + sizeof tail;
  int32_t signature = last->ParameterSignature();
  uint32_t magnitude = signature < 0 ? 0u - static_cast<uint32_t>(signature) : static_cast<uint32_t>(signature);
  do {
    *--t = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (signature < 0) *--t = '-';
  *--t = '#';
  uint32_t flags = last->Flags() & 0xff3fffffu;
  do {
    *--t = "0123456789abcdef"[flags & 0xf];
    flags >>= 4;
  } while (flags != 0);
  *--t = '#';
  size_t n = static_cast<size_t>(tail + sizeof tail - t);
  if (static_cast<size_t>(end - at) < n) return false;
  std::memcpy(at, t, n);
  at[n] = '\0';
  return true;
}

LookupResult* NameRef::Resolve(ModelSymbol* scope) {
  if (resolution_ != nullptr) return resolution_;
  if (Parent() == nullptr) {
    own_resolution_ = LookupResult();
    resolution_ = &own_resolution_;
    CollapseSelectors();
    return resolution_;
  }
  ModelSymbol* lookup_scope = scope != nullptr ? scope : Parent();
  int mode = scope != nullptr ? 0 : 1;
  if (ResolveLoosely(lookup_scope, mode)) {
    CollapseSelectors();
    return resolution_;
  }
  NameRef* last = LastSelector();
  StringHashTable* cache = nullptr;
  char key[kMaxCacheKey + 1];
  if (!(ModelFlags() & kModelNoCache) && !(SymbolFlags() & kSymNoCache)) cache = lookup_scope->LookupCache();
  if (cache != nullptr && !CacheKey(key)) cache = nullptr;
  uint32_t hash = 0;
  if (cache != nullptr) {
    hash = cache->KeyHash(key);
    LookupResult* entry = static_cast<LookupResult*>(cache->Lookup(key, hash));
    if (entry != nullptr && (entry->found == nullptr || entry->found->Matches(last) == 1)) {
      own_resolution_ = *entry;
      resolution_ = &own_resolution_;
      CollapseSelectors();
      return resolution_;
    }
  }
  // Attached before the lookup runs: a use clause met again during its own
  // resolution finds it present and empty.
  own_resolution_ = LookupResult();
  resolution_ = &own_resolution_;
  lookup_scope->Lookup(this, resolution_, mode);
  // A use index made during the lookup saw this resolution empty.
  Touch(kWatchLinks);
  if (cache != nullptr) cache->InsertCopy(key, hash, resolution_, sizeof(LookupResult));
  CollapseSelectors();
  return resolution_;
}

bool NameRef::ResolveLoosely(ModelSymbol* scope, int mode) {
  // Not while another name is looked up so (a use clause that the search
  // resolves on its way has no such actuals anyway).
  if (g_reading == nullptr || g_loose != nullptr || (ModelFlags() & kModelNoProfiles)) return false;
  NameRef* last = LastSelector();
  SymbolList* actuals = last->Parameters();
  bool loose = false;
  for (int i = 0; i <= actuals->LastIndex() && !loose; ++i) loose = g_reading->Loose(actuals->At(i));
  if (!loose) return false;
  // First every subprogram that takes the actuals so (the lookup meets them
  // all, since none of them matches), then, when they are one, that one.
  LooseSearch search{g_reading, last, {}, nullptr};
  g_loose = &search;
  own_resolution_ = LookupResult();
  resolution_ = &own_resolution_;
  scope->Lookup(this, resolution_, mode);
  ModelSymbol* pick = nullptr;
  if (resolution_->found == nullptr && !search.takers.empty()) {
    pick = search.takers.front();
    for (ModelSymbol* t : search.takers) {
      if (DeclarationOf(t) != DeclarationOf(pick)) {
        pick = nullptr;
        break;
      }
    }
  }
  if (pick != nullptr) {
    search.pick = pick;
    own_resolution_ = LookupResult();
    scope->Lookup(this, resolution_, mode);
  }
  g_loose = nullptr;
  // A use index made during the lookups saw this resolution empty.
  Touch(kWatchLinks);
  if (pick != nullptr && resolution_->found == pick) return true;
  resolution_ = nullptr;
  return false;
}

int NameRef::IsRecordable() {
  LookupResult* r = Resolve(nullptr);
  ModelSymbol* found = r->found;
  if (found == nullptr) return 1;
  if (found->SymbolFlags() & (kSymHidden | kSymNotTarget)) return 0;
  if (found->Kind() == kKindSubprogram || found->Kind() == kKindPackage) return 1;
  if (found->SymbolFlags() & (kSymNeverEmit | kSymAlwaysEmit)) return 1;
  ModelSymbol* where = r->scope;
  if (where != nullptr && (where->SymbolFlags() & kSymAlwaysEmit)) return 1;
  for (ModelSymbol* p = Parent(); p != nullptr; p = p->Parent()) {
    if (p == where) return 0;
    if (p->Kind() != kKindScope && p->Kind() != kKindRecordType) break;
  }
  if (ModelFlags() & kModelEmitAll) return 1;
  return where != nullptr && where->Kind() == kKindPackage && (where->Flags() & kRecDeclaration) ? 1 : 0;
}

void NameRef::Emit() { EmitAt(Start()); }

void NameRef::EmitAt(int start) {
  LookupResult* r = Resolve(nullptr);
  ModelSymbol* s = r->scope;
  ModelSymbol* found = r->found;
  std::string qualifier;
  bool qualified = false;
  if (s != nullptr) {
    bool lone_body = found != nullptr && found->Kind() == kKindSubprogram && (found->Flags() & kRecBody) &&
                     found->Specification() == nullptr;
    if (!lone_body) {
      // "::" and the region's name, behind the one around it when that
      // is a package or record too.
      IdentTextBuffer texts[2];
      const char* parts[2];
      int count = 0;
      for (ModelSymbol* region = s; count < 2 && region != nullptr; region = region->Parent()) {
        if (region->Kind() != kKindPackage && region->Kind() != kKindRecordType) break;
        parts[count] = IdentText(region->GetIdent(), &texts[count]);
        ++count;
      }
      for (int i = count; i-- > 0;) {
        qualifier += "::";
        qualifier += parts[i];
      }
      qualified = count > 0;
    }
    if (found != nullptr) {
      switch (found->Kind()) {
        case kKindEnumType: AddFlags(kTargetEnumType); break;
        case kKindEnumLiteral: AddFlags(kTargetEnumLiteral); break;
        case kKindObject: AddFlags(kTargetVariable); break;
        case kKindRecordType: AddFlags(kTargetRecordType); break;
        case kKindType: AddFlags(kTargetType); break;
        case kKindSubprogram: AddFlags(qualified ? kTargetFunction | kRecDeclaration : uint32_t{kTargetFunction}); break;
        case kKindPackage: AddFlags(kTargetPackage); break;
        default: break;
      }
    }
  }
  if (Name() != nullptr) {
    qualifier = Name();
    qualified = true;
  }
  if ((Flags() & kTargetKinds) == 0) AddFlags(kTargetVariable);
  IdentTextBuffer name;
  EmitReference(start, IdentText(GetIdent(), &name), Flags(), qualified ? qualifier.c_str() : nullptr);
  if (Flags() & kTargetFunction) EmitParameters();
}

// ------------------------------------------------------------ clauses

WithClauseSymbol::WithClauseSymbol(NameRef* name) : ModelSymbol(*name), NameRef(*name) {
  SetKind(kKindWithClause);
  int start = Start();
  CollapseSelectors();
  SetStart(start);
}

void WithClauseSymbol::Emit() {
  IdentTextBuffer name;
  EmitInclude(Start(), End(), IdentText(GetIdent(), &name), Flags());
}

UseClauseSymbol::UseClauseSymbol(NameRef* name) : ModelSymbol(*name), NameRef(*name) { SetKind(kKindUseClause); }

void UseClauseSymbol::Emit() {}
