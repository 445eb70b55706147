#pragma once

// Facets: small classes over the shared ModelSymbol root, each adding one
// group of fields and implementing one group of the root's operations. Each
// sets its bit in the facet mask when it is built.

#include "langmodel/containers.h"
#include "langmodel/strings.h"
#include "langmodel/symbol.h"

class UseIndex;
class LooseActuals;

class FlagsFacet : public virtual ModelSymbol {
 public:
  explicit FlagsFacet(uint32_t flags);
  FlagsFacet(const FlagsFacet& other);

  void SetFlags(uint32_t flags) override { flags_ = flags; }
  void AddFlags(uint32_t bits) override { flags_ |= bits; }
  void ClearFlags(uint32_t bits) override { flags_ &= ~bits; }
  uint32_t Flags() override { return flags_; }
  uint32_t TestAnyFlags(uint32_t mask) override { return flags_ & mask; }
  int TestAllFlags(uint32_t mask) override { return (flags_ & mask) == mask ? 1 : 0; }

 private:
  uint32_t flags_;
};

class TypedFacet : public virtual ModelSymbol {
 public:
  TypedFacet(Ident type_ident, ModelSymbol* type);
  TypedFacet(const TypedFacet& other);

  void SetType(Ident type_ident, ModelSymbol* type) override;
  ModelSymbol* TypeOf() override { return type_; }
  Ident TypeIdent() override { return type_ident_; }
  void SetDimensions(int count) override { dimensions_ = count; }
  int Dimensions() override { return dimensions_; }
  std::string TypeText() override;
  int SameType(ModelSymbol* other) override;
  ModelSymbol* TypeRegion() override;
  // The type becomes what the name resolves to, the type ident the ident of
  // its last part.
  void SetTypeFromName(NameRef* name);

 private:
  ModelSymbol* type_;  // not owned
  Ident type_ident_;
  int dimensions_ = 0;
};

class ExtentFacet : public virtual ModelSymbol {
 public:
  ExtentFacet(int start, int end);

  void SetEndPosition(const SourcePosition& position) override { end_position_ = position; }
  SourcePosition EndPosition() override { return end_position_; }
  void SetEndStart(int offset) override { end_position_.w1 = offset; }
  int EndStart() override { return end_position_.w1; }
  void SetEndEnd(int offset) override { end_position_.w2 = offset; }
  int EndEnd() override { return end_position_.w2; }

 private:
  SourcePosition end_position_;
};

class BaseLinkFacet : public virtual ModelSymbol {
 public:
  explicit BaseLinkFacet(ModelSymbol* base);
  ~BaseLinkFacet() override;

  void SetBase(ModelSymbol* base) override {
    Touch(kWatchType | kWatchLinks);
    base_ = base;
  }
  ModelSymbol* Base() override { return base_; }
  void SetBaseStart(int offset) override { base_position_.w1 = offset; }
  int BaseStart() override { return base_position_.w1; }
  void SetBaseEnd(int offset) override { base_position_.w2 = offset; }
  int BaseEnd() override { return base_position_.w2; }
  void AddBase(Ident base, int start, int end) override;
  SymbolList* BaseList() override { return base_list_; }

 private:
  ModelSymbol* base_;  // not owned
  SourcePosition base_position_;
  SymbolList* base_list_ = nullptr;  // owned with its elements; only under model flag 0x100
};

class ParameterListFacet : public virtual ModelSymbol {
 public:
  explicit ParameterListFacet(SymbolList* list);
  ParameterListFacet(const ParameterListFacet& other);
  ~ParameterListFacet() override;

  void SetParameters(SymbolList* list, int delete_old) override;
  SymbolList* Parameters() override { return list_; }
  void AddParameter(ModelSymbol* symbol) override;
  void EmitParameters() override;
  int32_t ParameterSignature() override;
  // Matches the actual arguments against this list of formals; on success the
  // actuals are replaced by clones of the formals. With a loose reading, the
  // actuals it reads loosely are taken by the formals it says take them
  // instead of by their type; take_formals false leaves the actuals as they
  // are whatever the outcome.
  int MatchProfile(SymbolList* actuals, LooseActuals* loose = nullptr, bool take_formals = true);

 private:
  SymbolList* list_;  // owned with its elements
};

class ReferenceListFacet : public virtual ModelSymbol {
 public:
  ReferenceListFacet();
  ~ReferenceListFacet() override;

  SymbolList* References() override { return list_; }
  void SetReferences(SymbolList* list, int delete_old) override;
  void AddReference(NameRef* reference) override;
  // Each reference with its start written relative to this symbol's start.
  void EmitReferences() override;

 private:
  SymbolList* list_;  // owned with its elements
};

class RegionFacet : public virtual ModelSymbol {
 public:
  RegionFacet();
  ~RegionFacet() override;

  SymbolTable* MemberTable() override { return members_; }
  void SetMemberTable(SymbolTable* table, int delete_old) override;
  SymbolTable* VisibleTable() override { return visible_; }
  SymbolList* UseList() override { return uses_; }
  StringHashTable* LookupCache() override { return cache_; }
  void SetSpecification(ModelSymbol* specification) override {
    Touch(kWatchLinks);
    specification_ = specification;
  }
  ModelSymbol* Specification() override { return specification_; }
  ModelSymbol* Region() override { return this; }
  void AddDeclaration(ModelSymbol* symbol) override;
  void AddEnumType(ModelSymbol* type) override;
  void AddUse(ModelSymbol* use) override;
  void Declare(ModelSymbol* symbol) override;
  void EmitMembers() override;
  int Lookup(NameRef* name, LookupResult* result, int mode) override;
  int LookupHere(NameRef* name, LookupResult* result, int mode) override;
  int LookupIn(NameRef* name, LookupResult* result, SymbolList* list) override;
  ModelSymbol* DeclareUnitPath(NameRef* dotted) override;

 private:
  // Whether the specification stands where the body's belongs (LookupHere
  // searches it before the region around the body).
  bool SpecificationBesideBody();
  SymbolTable* members_;    // owned with its elements
  SymbolTable* visible_;    // elements not owned
  SymbolList* uses_;        // owned with its elements
  StringHashTable* cache_;  // holds its LookupResults in its entries (InsertCopy)
  ModelSymbol* specification_ = nullptr;
  // Set while this region's LookupHere runs: a lookup that comes round to it
  // again (an alias of itself, a base or specification cycle) finds nothing
  // there instead of recursing without end.
  NameRef* searching_ = nullptr;
  // Which use clauses can find which names, once a long use list has been
  // searched often enough; none before.
  UseIndex* use_index_ = nullptr;
};

class AliasFacet : public virtual ModelSymbol {
 public:
  AliasFacet();
  void SetAliased(ModelSymbol* symbol) override {
    Touch(kWatchLinks);
    aliased_ = symbol;
  }
  ModelSymbol* Aliased() override { return aliased_; }

 private:
  ModelSymbol* aliased_ = nullptr;  // not owned
};
