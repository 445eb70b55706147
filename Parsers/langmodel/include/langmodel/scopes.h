#pragma once

// Scope symbols: they open a declarative region, own the declarations inside
// it, record the name references made inside it and, when emitted, write
// their own record followed by the records of their contents.

#include <vector>

#include "langmodel/facets.h"

// An anonymous declarative region, such as a block.
class ScopeSymbol : public RegionFacet, public ReferenceListFacet, public ExtentFacet {
 public:
  explicit ScopeSymbol(ModelSymbol* parent);
  int Matches(NameRef* name) override;
  // Writes nothing: an anonymous scope's contents are written once absorbed.
  void Emit() override;
  // Merges the inner scope into this one and deletes it.
  void AbsorbScope(ModelSymbol* inner, int keep) override;
};

class RecordTypeSymbol : public FlagsFacet, public BaseLinkFacet, public ScopeSymbol {
 public:
  RecordTypeSymbol(Ident ident, const SourcePosition& position, uint32_t flags, ModelSymbol* parent,
                   ModelSymbol* base_type);
  int Matches(NameRef* name) override;
  void Emit() override;
};

class SubprogramSymbol : public FlagsFacet,
                         public TypedFacet,
                         public ParameterListFacet,
                         public ScopeSymbol,
                         public AliasFacet {
 public:
  SubprogramSymbol(Ident ident, const SourcePosition& position, uint32_t flags, ModelSymbol* parent);
  int Matches(NameRef* name) override;
  void Emit() override;
};

class PackageSymbol : public FlagsFacet, public BaseLinkFacet, public ScopeSymbol, public AliasFacet {
 public:
  // The enclosing scope is both the parent and the first base.
  PackageSymbol(Ident ident, const SourcePosition& position, uint32_t flags, ModelSymbol* enclosing);
  void SetParent(ModelSymbol* parent) override;
  int Matches(NameRef* name) override;
  void AddMember(ModelSymbol* symbol) override;
  void Emit() override;
  // Marks a package as an instance of the generic package (not owned),
  // whose declarations an expanded name through the instance denotes; null
  // where the generic is unknown.
  void SetInstanceOf(ModelSymbol* generic) {
    instance_ = true;
    generic_ = generic;
  }
  bool IsInstance() const { return instance_; }
  ModelSymbol* Generic() const { return generic_; }
  // A type the package declares by deriving it from parent (neither owned):
  // the subprograms the type inherits are declared by the package too.
  struct Derivation {
    ModelSymbol* type;
    ModelSymbol* parent;
  };
  void AddDerivation(ModelSymbol* type, ModelSymbol* parent) { derivations_.push_back(Derivation{type, parent}); }
  const std::vector<Derivation>& Derivations() const { return derivations_; }

 private:
  ModelSymbol* generic_ = nullptr;
  bool instance_ = false;
  std::vector<Derivation> derivations_;
};

// The root of one parsed file.
class CompilationUnitSymbol : public RegionFacet {
 public:
  CompilationUnitSymbol();
  // Deletes the comments first, then the tree of the file.
  ~CompilationUnitSymbol() override;
  void AddComment(ModelSymbol* comment) override;
  // The comments in the order added, then the members.
  void Emit() override;
  SymbolList* Comments() { return comments_; }

 private:
  SymbolList* comments_;  // owned with its elements
};
