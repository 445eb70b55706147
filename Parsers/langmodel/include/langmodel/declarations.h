#pragma once

// Declaration symbols: the leaf classes that declare one named thing and open
// no region of their own.

#include "langmodel/facets.h"

class TypeSymbol : public FlagsFacet, public BaseLinkFacet, public TypedFacet, public AliasFacet {
 public:
  TypeSymbol(Ident ident, const SourcePosition& position, uint32_t flags, Ident type_ident,
             ModelSymbol* type, ModelSymbol* base_type);
  int Matches(NameRef* name) override;
  void Emit() override;
  // Compatible with itself and every type along its base-type chain.
  int IsCompatibleWith(ModelSymbol* other) override;
  // The record type at the end of the chain of types, or none.
  ModelSymbol* Region() override;
};

class EnumTypeSymbol : public TypeSymbol {
 public:
  EnumTypeSymbol(Ident ident, const SourcePosition& position, uint32_t flags, Ident type_ident);
  explicit EnumTypeSymbol(ModelSymbol* type);
  // Deletes the literal list object, not the literals.
  ~EnumTypeSymbol() override;
  void Emit() override;
  void SetLiterals(SymbolList* list) override;
  SymbolList* Literals() override { return literals_; }
  void AddLiteral(ModelSymbol* literal);

 private:
  SymbolList* literals_;
};

class LiteralTypeSymbol : public TypeSymbol {
 public:
  explicit LiteralTypeSymbol(Ident ident);
  // Deletes the table object, not the types.
  ~LiteralTypeSymbol() override;
  int IsCompatibleWith(ModelSymbol* other) override;
  void AddCompatibleType(ModelSymbol* type);
  const SymbolTable* CompatibleTypes() const { return compatible_; }

 private:
  SymbolTable* compatible_;
};

class EnumLiteralSymbol : public TypedFacet {
 public:
  EnumLiteralSymbol(Ident ident, const SourcePosition& position);
  int Matches(NameRef* name) override;
  void Emit() override;
};

class ParameterSymbol : public FlagsFacet, public TypedFacet {
 public:
  ParameterSymbol(Ident ident, const SourcePosition& position, uint32_t flags, Ident type_ident,
                  ModelSymbol* type);
  ParameterSymbol(const ParameterSymbol& other);
  ModelSymbol* Clone() override;
  int Matches(NameRef* name) override;
  // Written wherever it stands, without the emission gate.
  void Emit() override;
};

class ObjectSymbol : public FlagsFacet, public TypedFacet, public AliasFacet {
 public:
  ObjectSymbol(Ident ident, const SourcePosition& position, uint32_t flags, Ident type_ident,
               ModelSymbol* type);
  int Matches(NameRef* name) override;
  void Emit() override;
};

class UserObjectSymbol : public ModelSymbol {
 public:
  UserObjectSymbol(Ident ident, const SourcePosition& position, Ident type_code);
  void Emit() override;
  Ident TypeCode() const { return type_code_; }
  void SetTypeCode(Ident type_code) { type_code_ = type_code; }

 private:
  Ident type_code_;
};

class CommentSymbol : public ModelSymbol {
 public:
  CommentSymbol(int start, int end);
  void Emit() override;
};
