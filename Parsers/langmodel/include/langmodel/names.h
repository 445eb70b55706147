#pragma once

// Name references: uses of a name (calls, mentions of objects and types,
// with and use clauses, base names), resolved through the regions around them.

#include "langmodel/facets.h"

// A second reading of a call's actual parameters, for actuals that have no
// type of their own but take the type of the formal they are passed to (in
// Ada an aggregate, or a real literal): the parser says which actuals are
// read so and which formals take them. A name whose last part has such an
// actual is first looked up by this reading: when the subprograms that the
// lookup reaches and that take its actuals so are one (a body and its
// declaration counting once), and no other declaration of its name is met
// first, the name denotes that subprogram; otherwise it is looked up as its
// actuals stand. Without a reading (none at start) every name is looked up
// as its actuals stand.
class LooseActuals {
 public:
  virtual ~LooseActuals() = default;
  // Whether the actual is read so.
  virtual bool Loose(ModelSymbol* actual) = 0;
  // Whether the formal takes that actual.
  virtual bool Takes(ModelSymbol* formal, ModelSymbol* actual) = 0;
};
// Sets the reading (none: no second reading); not owned.
void SetLooseActuals(LooseActuals* reading);

// A body stands for its declaration (the two are one subprogram or one
// package): the declaration of a body that has one, else the symbol itself.
ModelSymbol* DeclarationOf(ModelSymbol* s);

class NameRef : public FlagsFacet, public ParameterListFacet {
 public:
  // The scope becomes the parent.
  NameRef(Ident ident, const SourcePosition& position, uint32_t flags, ModelSymbol* scope);
  // Copies root, flags, parent, clones of the arguments and the selector
  // chain; no resolution.
  NameRef(const NameRef& other);
  ~NameRef() override;

  ModelSymbol* Clone() override;
  void SetSelector(NameRef* part) override;
  void AppendSelector(NameRef* part) override;
  NameRef* Selector() override { return selector_; }
  NameRef* LastSelector() override;
  int DeleteSelectors() override;
  std::string DottedText() override;
  LookupResult* Resolve(ModelSymbol* scope) override;
  int IsRecordable() override;
  void Emit() override;
  NameRef* AsNameRef() override { return this; }

  // Whether the name, where it stands, may denote the declaration: one of a
  // package's private part (kSymPrivatePart) only from inside the package,
  // its body, its child units and what they hold. A name that stands
  // nowhere (none of its parts has a parent) may denote anything.
  bool CanDenote(ModelSymbol* declaration);
  // Deletes the last part of a dotted name: 1, or 0 without selector.
  int DropLastSelector();
  // Turns a dotted name into its last part.
  void CollapseSelectors();
  // Collapses and drops an earlier resolution; result becomes the resolution.
  void SetResolution(LookupResult* result);
  LookupResult* Resolution() const { return resolution_; }
  // Emit with the reference's start written as start.
  void EmitAt(int start);
  // Longest lookup-cache key; a longer one is looked up without the cache.
  static constexpr size_t kMaxCacheKey = 255;
  // Writes the lookup-cache key and its NUL into key (kMaxCacheKey + 1
  // bytes); false, with nothing usable written, when it would be longer.
  bool CacheKey(char* key);

 private:
  // Frees a resolution handed in by SetResolution; the name's own goes with it.
  void DropResolution();
  // The lookup by the loose reading of the last part's actuals (LooseActuals):
  // true when it found the one subprogram they denote, which the resolution
  // then holds.
  bool ResolveLoosely(ModelSymbol* scope, int mode);
  // A copy of the other part alone, without the parts behind it.
  struct OnePart {};
  NameRef(const NameRef& other, OnePart);
  // The first part of the dotted name this part belongs to.
  NameRef* Head();

  // A dotted name is a chain of parts. Each part knows the one before it,
  // and the first part the last one, so that a name of any length grows,
  // and tells its last part, at constant cost.
  NameRef* selector_ = nullptr;        // owned, with the rest of the chain
  NameRef* previous_ = nullptr;        // the part before this one; none for the first
  NameRef* last_ = this;               // of the first part: the chain's last part
  LookupResult* resolution_ = nullptr;  // owned, or own_resolution_
  LookupResult own_resolution_;         // the resolution Resolve makes
};

// A with clause: the name collapsed to its last part, its extent covering the
// whole dotted name. Writes an include record.
class WithClauseSymbol : public NameRef {
 public:
  explicit WithClauseSymbol(NameRef* name);
  void Emit() override;
};

// A use clause, kept in its region's use list; writes nothing.
class UseClauseSymbol : public NameRef {
 public:
  explicit UseClauseSymbol(NameRef* name);
  void Emit() override;
};
