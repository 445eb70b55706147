// The lookup indexes: overloads of one name in a table, and the use clauses
// of a region.

#include "lookup_index.h"

#include <algorithm>

#include "langmodel/containers.h"
#include "langmodel/declarations.h"
#include "langmodel/names.h"
#include "langmodel/symbol.h"
#include "loose_search.h"

namespace {

uint64_t g_epoch = 1;
uint64_t g_answers = 0;

// How far a lookup through one use clause may reach (its region, and the
// regions behind its base, specification and alias) before the clause is
// searched whatever the name.
constexpr size_t kMaxReach = 64;

// The literal pseudo-type's compatible types, marked.
void LiteralIdents(ModelSymbol* literal, std::vector<Ident>* out) {
  literal->AddWatchMarks(ModelSymbol::kWatchType);
  auto* types = dynamic_cast<LiteralTypeSymbol*>(literal);
  if (types == nullptr) return;
  const SymbolTable* table = types->CompatibleTypes();
  for (int i = 0; i <= table->LastIndex(); ++i) {
    ModelSymbol* t = table->At(i);
    t->AddWatchMarks(ModelSymbol::kWatchIdent);
    out->push_back(t->GetIdent());
  }
}

// The idents of the symbols the type is compatible with (at least: a
// superset does no harm), as TypeSymbol::IsCompatibleWith and
// LiteralTypeSymbol::IsCompatibleWith walk; what the walk reads is marked.
void CompatibleIdents(ModelSymbol* type, std::vector<Ident>* out) {
  if (type->IsLiteralType()) {
    LiteralIdents(type, out);
    return;
  }
  // No other kind of symbol is compatible with anything.
  if (type->Kind() != kKindType && type->Kind() != kKindEnumType) return;
  ModelSymbol* t = type;
  ChainWalk walk(t);
  for (;;) {
    t->AddWatchMarks(ModelSymbol::kWatchIdent | ModelSymbol::kWatchType);
    out->push_back(t->GetIdent());
    ModelSymbol* base = t->Base();
    if (base == nullptr || !walk.Next(base)) return;
    if ((base->Kind() != kKindType && base->Kind() != kKindEnumType) || base->IsLiteralType()) {
      if (base->IsLiteralType()) LiteralIdents(base, out);
      return;
    }
    t = base;
  }
}

}  // namespace

void InvalidateLookupIndexes() { ++g_epoch; }

uint64_t LookupIndexEpoch() { return g_epoch; }

uint64_t LookupIndexAnswers() { return g_answers; }

// ------------------------------------------------------------ OverloadIndexes

bool OverloadIndexes::Indexable(NameRef* name) const {
  if (ModelFlags() & kModelNoProfiles) return false;
  // A loose reading takes actuals by other rules than their types.
  if (ActiveLooseSearch() != nullptr) return false;
  SymbolList* arguments = name->Parameters();
  if (arguments == nullptr || arguments->Count() == 0) return false;
  ModelSymbol* first = arguments->At(0);
  if (!first->HasFacet(kFacetTyped)) return false;
  // A literal's type is compatible with whatever its pseudo-type knows.
  ModelSymbol* type = first->TypeOf();
  return type == nullptr || !type->IsLiteralType();
}

void OverloadIndexes::Walked(Ident ident, int visited) {
  long& walked = walked_[ident];
  walked += visited;
  // An index costs about a walk of the table's bucket; made when the walks
  // have cost a few of those.
  if (walked >= 3L * table_->Count() + 64) {
    walked_.erase(ident);
    Build(ident);
  }
}

void OverloadIndexes::Appended(ModelSymbol* symbol, uint32_t age) {
  // A symbol renamed into an indexed ident (of the same bucket) must be seen.
  symbol->AddWatchMarks(ModelSymbol::kWatchIdent);
  auto it = indexes_.find(symbol->GetIdent());
  if (it != indexes_.end()) it->second.fresh.push_back(Entry{age, symbol});
}

void OverloadIndexes::Build(Ident ident) {
  Index& index = indexes_[ident];
  index = Index{};
  index.epoch = LookupIndexEpoch();
  std::vector<Entry> chain;
  table_->ForEachAged(table_->BucketOf(ident), [&](ModelSymbol* s, uint32_t age) {
    // Every symbol of the bucket: one renamed to this ident must be seen.
    s->AddWatchMarks(ModelSymbol::kWatchIdent);
    if (s->GetIdent() == ident) chain.push_back(Entry{age, s});
  });
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) Sort(&index, *it);
}

void OverloadIndexes::AddKeys(Index* index, const Entry& entry, Ident formal_name, ModelSymbol* formal) {
  if (formal == nullptr || !formal->HasFacet(kFacetTyped)) return;  // takes no argument
  formal->AddWatchMarks(ModelSymbol::kWatchType | ModelSymbol::kWatchIdent);
  std::vector<Ident> idents{formal->TypeIdent()};
  if (ModelSymbol* type = formal->TypeOf()) CompatibleIdents(type, &idents);
  std::sort(idents.begin(), idents.end());
  idents.erase(std::unique(idents.begin(), idents.end()), idents.end());
  for (Ident z : idents) {
    Entries& entries = index->by_formal[Key(formal_name, z)];
    if (entries.empty() || entries.back().age != entry.age) entries.push_back(entry);
  }
}

void OverloadIndexes::Sort(Index* index, const Entry& entry) {
  ModelSymbol* s = entry.symbol;
  if (s->Kind() != kKindSubprogram) {
    index->always.push_back(entry);
    return;
  }
  // A subprogram without a formal that may take the first argument matches
  // no name with arguments.
  s->AddWatchMarks(ModelSymbol::kWatchProfile);
  SymbolList* formals = s->Parameters();
  if (formals == nullptr) return;
  AddKeys(index, entry, kNoIdent, formals->At(0));
  for (int i = 0; i <= formals->LastIndex(); ++i) {
    ModelSymbol* formal = formals->At(i);
    AddKeys(index, entry, formal->GetIdent(), formal);
  }
}

bool OverloadIndexes::Find(NameRef* name, ModelSymbol** found) {
  const Ident ident = name->GetIdent();
  auto it = indexes_.find(ident);
  if (it == indexes_.end()) return false;
  Index& index = it->second;
  if (index.epoch != LookupIndexEpoch()) {
    indexes_.erase(it);
    return false;
  }
  if (!Indexable(name)) return false;
  for (const Entry& e : index.fresh) {
    if (e.symbol->GetIdent() == ident) Sort(&index, e);
  }
  index.fresh.clear();

  // The candidates, newest first: the symbols that are no subprograms, and
  // the subprograms with a formal that may take the first argument (by
  // position, or by the argument's name).
  ModelSymbol* argument = name->Parameters()->At(0);
  Ident formal = kNoIdent;
  if ((ModelFlags() & kModelNamedParameters) && argument->GetIdent() != kNoIdent) formal = argument->GetIdent();
  // Also the formals of a type that the argument's type is a subtype of (a
  // formal's SameType takes those too).
  constexpr int kMaxLists = 16;
  const Entries* lists[kMaxLists];
  size_t left[kMaxLists];
  int n = 0;
  lists[n++] = &index.always;
  auto add = [&](Ident type_ident) {
    auto it = index.by_formal.find(Key(formal, type_ident));
    if (it == index.by_formal.end()) return true;
    for (int i = 1; i < n; ++i)
      if (lists[i] == &it->second) return true;
    if (n == kMaxLists) return false;
    lists[n++] = &it->second;
    return true;
  };
  bool complete = add(argument->TypeIdent());
  if (ModelSymbol* type = argument->TypeOf()) {
    complete = complete && add(type->GetIdent());
    // As TypeSymbol::IsCompatibleWith walks the chain.
    ModelSymbol* t = type;
    ChainWalk walk(t);
    while (complete && (t->Kind() == kKindType || t->Kind() == kKindEnumType) && !t->IsLiteralType()) {
      ModelSymbol* base = t->Base();
      if (base == nullptr || !walk.Next(base)) break;
      complete = add(base->GetIdent());
      t = base;
    }
    // A chain longer than the lists, or one that ends in a literal's
    // pseudo-type (compatible with types of other names): the walk answers.
    if (t != type && t->IsLiteralType()) complete = false;
  }
  if (!complete) return false;
  ++g_answers;
  for (int i = 0; i < n; ++i) left[i] = lists[i]->size();
  bool any = false;
  uint32_t last = 0;
  for (;;) {
    int newest = -1;
    uint32_t age = 0;
    for (int i = 0; i < n; ++i) {
      if (left[i] == 0) continue;
      uint32_t a = (*lists[i])[left[i] - 1].age;
      if (newest < 0 || a > age) {
        newest = i;
        age = a;
      }
    }
    if (newest < 0) break;
    ModelSymbol* s = (*lists[newest])[--left[newest]].symbol;
    if (any && age == last) continue;  // in two lists
    any = true;
    last = age;
    if (s->Matches(name) == 1) {
      *found = s;
      return true;
    }
  }
  *found = nullptr;
  return true;
}

// ------------------------------------------------------------ UseIndex

bool UseIndex::Find(SymbolList* uses, NameRef* name, LookupResult* result, int* from) {
  *from = 0;
  if (!built_) return false;
  if (epoch_ != LookupIndexEpoch() || uses->Count() < static_cast<int>(clauses_.size())) {
    built_ = false;
    return false;
  }
  ++g_answers;
  scratch_.clear();
  auto regions = regions_of_.find(name->GetIdent());
  if (regions != regions_of_.end()) {
    for (int id : regions->second) scratch_.insert(scratch_.end(), clauses_of_[id].begin(), clauses_of_[id].end());
  }
  scratch_.insert(scratch_.end(), unbounded_.begin(), unbounded_.end());
  std::sort(scratch_.begin(), scratch_.end());
  scratch_.erase(std::unique(scratch_.begin(), scratch_.end()), scratch_.end());
  // A lookup in a used region (mode 0) searches no use list: nothing here
  // runs again while the clauses are visited.
  for (int i : scratch_) {
    ModelSymbol* clause = uses->At(i);
    if (clause != clauses_[i]) {
      built_ = false;
      return false;
    }
    LookupResult* used = clause->Resolve(nullptr);
    if (used == nullptr || used->found == nullptr) continue;
    used->found->LookupHere(name, result, 0);
    if (result->found != nullptr) return true;
  }
  *from = static_cast<int>(clauses_.size());
  return false;
}

void UseIndex::Searched(SymbolList* uses, int visited) {
  if (built_ && epoch_ == LookupIndexEpoch()) {
    Extend(uses);
    return;
  }
  searched_ += visited;
  if (uses->Count() >= kIndexedUses && searched_ >= 2L * uses->Count() + cost_) Build(uses);
}

int UseIndex::RegionId(ModelSymbol* region) {
  auto known = region_ids_.find(region);
  if (known != region_ids_.end()) return known->second;
  const int id = static_cast<int>(clauses_of_.size());
  region_ids_.emplace(region, id);
  clauses_of_.emplace_back();
  // The tables its LookupHere searches.
  SymbolList* tables[3] = {region->MemberTable(), region->VisibleTable(),
                           region->HasFacet(kFacetParameterList) ? region->Parameters() : nullptr};
  region->MemberTable()->Watch();
  region->VisibleTable()->Watch();
  for (SymbolList* table : tables) {
    if (table == nullptr) continue;
    cost_ += table->Count();
    for (int i = 0; i <= table->LastIndex(); ++i) {
      ModelSymbol* s = table->At(i);
      s->AddWatchMarks(ModelSymbol::kWatchIdent);
      std::vector<int>& ids = regions_of_[s->GetIdent()];
      if (ids.empty() || ids.back() != id) ids.push_back(id);
    }
  }
  return id;
}

bool UseIndex::Closure(ModelSymbol* found, std::vector<int>* ids) {
  // What LookupHere(name, result, 0) searches from the used symbol: a
  // region's tables, then its base's and its specification's (each a
  // Lookup with mode 0, which searches no use list), or only its alias's.
  std::vector<ModelSymbol*> stack{found};
  std::vector<ModelSymbol*> seen;
  while (!stack.empty()) {
    ModelSymbol* p = stack.back();
    stack.pop_back();
    if (p == nullptr || std::find(seen.begin(), seen.end(), p) != seen.end()) continue;
    if (seen.size() == kMaxReach) return false;
    seen.push_back(p);
    p->AddWatchMarks(ModelSymbol::kWatchLinks);
    if (!p->HasFacet(kFacetRegion)) continue;  // finds nothing
    if (ModelSymbol* aliased = p->Aliased()) {
      stack.push_back(aliased);
      continue;
    }
    ids->push_back(RegionId(p));
    stack.push_back(p->Base());
    stack.push_back(p->Specification());
  }
  return true;
}

void UseIndex::Build(SymbolList* uses) {
  built_ = true;
  epoch_ = LookupIndexEpoch();
  clauses_.clear();
  region_ids_.clear();
  clauses_of_.clear();
  regions_of_.clear();
  unbounded_.clear();
  cost_ = 0;
  searched_ = 0;
  Extend(uses);
}

void UseIndex::Extend(SymbolList* uses) {
  std::vector<int> ids;
  for (int i = static_cast<int>(clauses_.size()); i <= uses->LastIndex(); ++i) {
    ModelSymbol* clause = uses->At(i);
    LookupResult* used = nullptr;
    if (NameRef* ref = clause->AsNameRef()) {
      // Clauses are resolved by the first search that reaches them; the
      // index ends before the first one that no search reached yet.
      if (ref->Resolution() == nullptr) break;
      used = ref->Resolution();
    }
    ++cost_;
    clause->AddWatchMarks(ModelSymbol::kWatchLinks);
    clauses_.push_back(clause);
    if (used == nullptr || used->found == nullptr) continue;
    ids.clear();
    if (!Closure(used->found, &ids)) {
      unbounded_.push_back(i);
      continue;
    }
    for (int id : ids) {
      std::vector<int>& clauses = clauses_of_[id];
      if (clauses.empty() || clauses.back() != i) clauses.push_back(i);
    }
  }
}
