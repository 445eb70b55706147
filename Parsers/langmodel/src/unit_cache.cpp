// Parsed-unit cache.
//
// Removing a unit takes every cached unit that withs it along, so that no
// cached unit is left pointing into a deleted one. Removals can happen in the
// middle of a parse: a file withed late in a chain may have changed, and the
// units it takes along may already have been handed to a parse that is still
// running. Removed entries therefore leave the table at once but keep their
// units until the request ends (Trim), and a running parse that was handed a
// removed unit is not kept once it finishes: its unit goes at the end of the
// request as well, and the next request for its file parses it again.
//
// A unit is kept only where it stands for its file wherever it is asked for.
// What a parse finds below a circular dependency through other files depends
// on where the chain began, and a parse cut by the loader's bound on nested
// loads depends on how deep it began: such a parse and every one running
// around it leave no unit. (A file that asks for its own unit meets the same
// circle wherever it is parsed.)
// A complete unit, once cached, is handed out where a parse of its file would
// give the same: where the longest chain of its withs fits under the bound,
// or where the running request has had it already (a parse reuses what its
// request parsed before, however deep it is asked for again).

#include "langmodel/unit_cache.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_set>
#include <utility>

#include "kit/sysutil.h"
#include "langmodel/scopes.h"
#include "unit_files.h"

UnitCache::UnitCache(UnitLoader loader, int32_t capacity) : loader_(std::move(loader)), capacity_(capacity) {}

UnitCache::~UnitCache() {
  for (void* v = entries_.First(); v != nullptr; v = entries_.Next()) Destroy(static_cast<UnitCacheEntry*>(v));
  DestroyRetired();
}

void UnitCache::Destroy(UnitCacheEntry* entry) {
  std::free(entry->path);
  delete entry->unit;
  delete entry;
}

CompilationUnitSymbol* UnitCache::Get(const char* path, StringList* defined_names) {
  if (path == nullptr) return nullptr;
  int32_t hash = defined_names != nullptr ? defined_names->HashSum() : 0;
  UnitCacheEntry* entry = static_cast<UnitCacheEntry*>(entries_.Lookup(path));
  FileStamp stamp = Examine(path);

  if (entry != nullptr && (entry->state & UnitCacheEntry::kLoading) != 0) {
    const char* text = form("Breaking circular dependency in %s", path);
    if (entry == loads_.back().entry) {
      // A file that asks for its own unit meets this wherever its parse
      // began: the text is about the file.
      ReportModelError(text);
    } else {
      // A longer circle is broken where the chain first comes back, which
      // depends on where it began; every running load has it below.
      AbandonRunningLoads();
      if (chain_report_) {
        chain_report_(text);
      } else {
        ReportModelError(text);
      }
    }
    return nullptr;
  }
  if (entry != nullptr) {
    Used(entry);
    if (entry->stamp == stamp && entry->options_hash == hash && Fits(entry)) {
      entry->use_count += 1;
      Obtained(entry, false);
      return entry->unit;
    }
    RemoveMarked(Mark(path));
  }

  // Load. The path is copied before anything runs that may change the
  // caller's text.
  if (loads_.empty()) ++outer_load_;
  entry = new UnitCacheEntry{CopyText(path), stamp, nullptr, hash, 0, UnitCacheEntry::kLoading, {}};
  ++count_;
  entries_.Insert(entry->path, entry);
  loads_.push_back(Load{entry, {}, 0});
  // A loading entry is never removed, so the entry outlives its loader.
  CompilationUnitSymbol* unit = loader_(entry->path);
  entry->height = loads_.back().height + 1;
  loads_.pop_back();
  entry->unit = unit;
  entry->state &= ~UnitCacheEntry::kLoading;
  Used(entry);
  bool stale = (entry->state & UnitCacheEntry::kStale) != 0;
  if (stale) {
    entry->state &= ~UnitCacheEntry::kStale;
    entries_.Remove(entry->path);
    --count_;
    retired_.push_back(entry);
  }
  Obtained(entry, stale);
  return unit;
}

bool UnitCache::Validate(const char* path, StringList* defined_names) {
  if (path == nullptr) return false;
  UnitCacheEntry* entry = static_cast<UnitCacheEntry*>(entries_.Lookup(path));
  if (entry == nullptr || (entry->state & UnitCacheEntry::kLoading) != 0) return false;
  int32_t hash = defined_names != nullptr ? defined_names->HashSum() : 0;
  FileStamp stamp = Examine(path);
  Used(entry);
  if (entry->stamp == stamp && entry->options_hash == hash) {
    entry->use_count += 1;
    return true;
  }
  RemoveMarked(Mark(path));
  return false;
}

void UnitCache::AbandonRunningLoads() {
  for (Load& load : loads_) load.entry->state |= UnitCacheEntry::kStale;
}

// A load here would run chains of loads as deep as the running ones plus the
// entry's height. Past the bound such a parse is cut somewhere below, unless
// the running request had the unit already.
bool UnitCache::Fits(UnitCacheEntry* entry) {
  if (static_cast<int64_t>(loads_.size()) + entry->height <= depth_limit_) return true;
  return !loads_.empty() && HandedInThisOuterLoad(entry);
}

// The outermost load has had the unit when it was handed the entry or any
// entry whose unit withs it, directly or through others: a parse of that
// unit's file would have parsed this one too. Only a chain near the depth
// bound asks, so the walk over the dependents costs nothing elsewhere.
bool UnitCache::HandedInThisOuterLoad(UnitCacheEntry* entry) {
  std::vector<UnitCacheEntry*> pending{entry};
  std::unordered_set<const UnitCacheEntry*> seen{entry};
  while (!pending.empty()) {
    UnitCacheEntry* e = pending.back();
    pending.pop_back();
    if (e->handed == outer_load_) return true;
    for (const char* d = e->dependents.First(); d != nullptr; d = e->dependents.Next()) {
      auto* dependent = static_cast<UnitCacheEntry*>(entries_.Lookup(d));
      if (dependent != nullptr && seen.insert(dependent).second) pending.push_back(dependent);
    }
  }
  return false;
}

FileStamp UnitCache::Examine(const char* path) {
  FileStamp stamp;
  if (!in_request_) {
    ExamineFile(path, &stamp);
    return stamp;
  }
  auto known = stamps_.find(path);
  if (known == stamps_.end()) {
    bool ok = ExamineFile(path, &stamp);
    stamps_.emplace(path, Examined{ok, stamp});
    return stamp;
  }
  // A failure is reported as often as it was before the stamps were kept.
  if (!known->second.ok) ReportModelError(form("Cannot access file %s", path));
  return known->second.stamp;
}

void UnitCache::BeginRequest() {
  stamps_.clear();
  in_request_ = true;
}

void UnitCache::KnownStamp(const char* path, const FileStamp& stamp) {
  if (in_request_ && path != nullptr) stamps_[path] = Examined{true, stamp};
}

void UnitCache::Obtained(UnitCacheEntry* entry, bool retired) {
  if (loads_.empty()) return;
  Load& load = loads_.back();
  entry->handed = outer_load_;
  load.height = std::max(load.height, entry->height);
  if (entry->unit == nullptr) return;
  load.obtained.push_back(entry->unit);
  if (retired) load.entry->state |= UnitCacheEntry::kStale;
}

void UnitCache::Remove(const char* path) {
  if (path != nullptr) RemoveMarked(Mark(path));
}

void UnitCache::AddDependent(const char* dependent, const char* path) {
  if (dependent == nullptr || path == nullptr) return;
  UnitCacheEntry* entry = static_cast<UnitCacheEntry*>(entries_.Lookup(path));
  if (entry != nullptr) entry->dependents.Append(dependent, 1);
}

// Marks the entry of the path and, through the dependents lists, every entry
// whose unit withs it directly or indirectly; the number newly marked. An
// entry whose load is running stays: its unit does not exist yet. The
// dependents may form a chain as long as the cache: the walk keeps its own
// stack of paths still to visit.
int UnitCache::Mark(const char* path) {
  int marked = 0;
  std::vector<const char*> pending{path};
  while (!pending.empty()) {
    const char* p = pending.back();
    pending.pop_back();
    UnitCacheEntry* entry = static_cast<UnitCacheEntry*>(entries_.Lookup(p));
    if (entry == nullptr) continue;
    if ((entry->state & (UnitCacheEntry::kMarked | UnitCacheEntry::kLoading)) != 0) continue;
    entry->state |= UnitCacheEntry::kMarked;
    ++marked;
    for (const char* d = entry->dependents.First(); d != nullptr; d = entry->dependents.Next()) pending.push_back(d);
  }
  return marked;
}

void UnitCache::Used(UnitCacheEntry* entry) {
  if (entry->use_count == 0) used_.push_back(entry);
  entry->use_count += 1;
}

void UnitCache::RemoveMarked(int count) {
  std::vector<UnitCacheEntry*> marked;
  // In table order; the walk ends once all `count` marked entries are found.
  for (void* v = entries_.First(); v != nullptr && static_cast<int>(marked.size()) < count; v = entries_.Next()) {
    UnitCacheEntry* entry = static_cast<UnitCacheEntry*>(v);
    if ((entry->state & UnitCacheEntry::kMarked) != 0) marked.push_back(entry);
  }
  for (UnitCacheEntry* entry : marked) {
    entries_.Remove(entry->path);
    entry->state &= ~UnitCacheEntry::kMarked;
    --count_;
    Retire(entry);
  }
}

// A running parse that was handed this unit would keep pointing into it.
void UnitCache::Retire(UnitCacheEntry* entry) {
  retired_.push_back(entry);
  if (entry->unit == nullptr) return;
  for (Load& load : loads_) {
    if (std::find(load.obtained.begin(), load.obtained.end(), entry->unit) != load.obtained.end())
      load.entry->state |= UnitCacheEntry::kStale;
  }
}

void UnitCache::DestroyRetired() {
  // Destroying a unit runs no parse, so the list cannot grow meanwhile.
  for (UnitCacheEntry* entry : retired_) Destroy(entry);
  retired_.clear();
}

// Entries go by ascending use count, equal counts in table order, so that a
// trim is reproducible; those marked go with the units that with them.
// Unused entries (count 0) come first: the table is walked for them alone
// until enough are marked, and only when they are not enough are the used
// ones sorted. Only the used entries need their counts cleared.
void UnitCache::Trim() {
  if (capacity_ < count_) {
    int32_t n = count_;
    int marked = 0;
    for (void* v = entries_.First(); v != nullptr && n > capacity_; v = entries_.Next()) {
      UnitCacheEntry* entry = static_cast<UnitCacheEntry*>(v);
      if (entry->use_count != 0) continue;
      int m = Mark(entry->path);
      n -= m;
      marked += m;
    }
    if (n > capacity_) {
      std::vector<std::pair<UnitCacheEntry*, int32_t>> pairs;
      for (void* v = entries_.First(); v != nullptr; v = entries_.Next()) {
        UnitCacheEntry* entry = static_cast<UnitCacheEntry*>(v);
        if (entry->use_count != 0) pairs.emplace_back(entry, entry->use_count);
      }
      std::stable_sort(pairs.begin(), pairs.end(),
                       [](const std::pair<UnitCacheEntry*, int32_t>& a, const std::pair<UnitCacheEntry*, int32_t>& b) {
                         return a.second < b.second;
                       });
      for (size_t i = 0; n > capacity_ && i < pairs.size(); ++i) {
        int m = Mark(pairs[i].first->path);
        n -= m;
        marked += m;
      }
    }
    RemoveMarked(marked);
  }
  in_request_ = false;
  stamps_.clear();
  // Entries taken out of the table meanwhile are retired, not yet destroyed.
  for (UnitCacheEntry* entry : used_) entry->use_count = 0;
  used_.clear();
  // A trim called from inside a parse keeps what that parse may hold.
  if (loads_.empty()) DestroyRetired();
}

const UnitCacheEntry* UnitCache::Find(const char* path) const {
  return path != nullptr ? static_cast<const UnitCacheEntry*>(entries_.Lookup(path)) : nullptr;
}

void UnitCache::ForEachEntry(const std::function<void(const UnitCacheEntry&)>& visit) {
  for (void* v = entries_.First(); v != nullptr; v = entries_.Next()) visit(*static_cast<UnitCacheEntry*>(v));
}
