#pragma once

// Indexes that let a lookup pass over what cannot match it, for the two
// searches that otherwise try every candidate in turn: the overloads of one
// name in a table (newest first, each through a profile match) and a
// region's use clauses (in order, each through a lookup in the used
// region). Both answer exactly what the walk they replace answers: an index
// only leaves out candidates that cannot match, and visits the others in
// the walk's order through the walk's own test.
//
// An index is made only once the walks it replaces have cost about as much
// as making it, and is made again after a change to what it read (each
// such change calls InvalidateLookupIndexes, through the marks it leaves
// on the symbols and tables it read), so that the indexes never cost more
// than the walks they save, and a lookup in a model that keeps changing
// costs what it cost without them.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "kit/idents.h"

class ModelSymbol;
class NameRef;
class SymbolList;
class SymbolTable;
struct LookupResult;

// The overloads of the names of one table that lookups walked at length.
// A subprogram's profile match takes the name's first argument first: a
// positional one by the first formal, a named one by a formal of its name,
// and only when that formal has the argument's type (the same type ident,
// or a type whose chain of types is compatible with the argument's type).
// So the subprograms of one ident are kept by their first formal's type
// ident and by the idents its type is compatible with, and by the same of
// each formal together with the formal's name; the other symbols of the
// ident are always candidates.
class OverloadIndexes {
 public:
  // Walks of a bucket that pass this many symbols are noted.
  static constexpr int kWalkNoted = 24;

  explicit OverloadIndexes(const SymbolTable* table) : table_(table) {}

  // True when an index answers for the name: found is then what the walk
  // of its bucket would find.
  bool Find(NameRef* name, ModelSymbol** found);
  // Whether an index could answer for the name (it has a first argument,
  // of a type that is not a literal's).
  bool Indexable(NameRef* name) const;
  // A walk for an indexable name of this ident passed `visited` symbols;
  // enough of them make the ident's index.
  void Walked(Ident ident, int visited);
  // A symbol was appended to the table with this age.
  void Appended(ModelSymbol* symbol, uint32_t age);

 private:
  struct Entry {
    uint32_t age;
    ModelSymbol* symbol;
  };
  using Entries = std::vector<Entry>;  // oldest first
  // The key of a formal: its name (none for the first formal taken by
  // position) and a type ident, its own or one its type is compatible with.
  static uint64_t Key(Ident formal, Ident type) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(formal)) << 32) | static_cast<uint32_t>(type);
  }
  struct Index {
    uint64_t epoch = 0;
    Entries always;  // symbols other than subprograms
    std::unordered_map<uint64_t, Entries> by_formal;
    Entries fresh;  // appended since, not yet sorted in
  };
  void AddKeys(Index* index, const Entry& entry, Ident formal_name, ModelSymbol* formal);
  void Build(Ident ident);
  void Sort(Index* index, const Entry& entry);

  const SymbolTable* table_;
  std::unordered_map<Ident, Index> indexes_;
  std::unordered_map<Ident, long> walked_;  // symbols passed since the ident's index went
};

// The use clauses of one region, from the first up to the first that was
// not resolved yet, by the regions a lookup through each of them searches:
// a clause can find a name only when one of those regions holds a
// declaration of the name's (first) ident.
class UseIndex {
 public:
  // Use lists shorter than this are searched clause by clause.
  static constexpr int kIndexedUses = 8;

  // Searches the clauses the index covers, in order, through those that can
  // find the name; true when one did. `from` becomes the first clause it
  // does not cover (0 when it holds none), from which the caller searches on.
  bool Find(SymbolList* uses, NameRef* name, LookupResult* result, int* from);
  // The caller searched `visited` clauses itself: clauses resolved since
  // join a valid index; without one, enough of them make the index (again).
  void Searched(SymbolList* uses, int visited);

 private:
  void Build(SymbolList* uses);
  // Covers the clauses from the first not covered up to the first not
  // resolved yet.
  void Extend(SymbolList* uses);
  int RegionId(ModelSymbol* region);
  // The regions a lookup through a clause that found `found` searches;
  // false when they are too many.
  bool Closure(ModelSymbol* found, std::vector<int>* ids);

  bool built_ = false;
  uint64_t epoch_ = 0;
  std::vector<ModelSymbol*> clauses_;                     // the clauses covered
  std::unordered_map<ModelSymbol*, int> region_ids_;
  std::vector<std::vector<int>> clauses_of_;             // per region: the clauses that reach it
  std::unordered_map<Ident, std::vector<int>> regions_of_;  // per ident: the regions declaring it
  std::vector<int> unbounded_;                           // clauses reaching too many regions: always searched
  long searched_ = 0;                                    // clauses searched since the index went
  long cost_ = 0;                                        // of the last build
  std::vector<int> scratch_;
};

// Follows a chain of types (base types, or the types types are declared
// from) as long as the caller says so. Erroneous source can close such a
// chain into a cycle (a private type completed by an access to itself): the
// walk ends when it comes back to a link it passed (Brent's method: a mark
// that moves ahead at every power of two), so a cycle costs no more than
// twice its length.
class ChainWalk {
 public:
  explicit ChainWalk(ModelSymbol* start) : mark_(start) {}
  // False when next closes a cycle.
  bool Next(ModelSymbol* next) {
    if (next == mark_) return false;
    if (++steps_ == limit_) {
      mark_ = next;
      limit_ *= 2;
      steps_ = 0;
    }
    return true;
  }

 private:
  ModelSymbol* mark_;
  int steps_ = 0;
  int limit_ = 1;
};
