#pragma once

#include <cstdint>

#include "FUnit.h"

class ET_Collection;
class ET_Set;
class FVariable;

// A unit that holds variables: program units, common blocks, derived types.
class FDataUnit : public FUnit {
    ET_DECLARE_CLASS(FDataUnit)
public:
    FDataUnit() = default;
    explicit FDataUnit(ProtoTag p) : FUnit(p) {}
    FDataUnit(int level, Ident ident, int begin, int end) : FUnit(level, ident, begin, end) {}
    ~FDataUnit() override;

    void SendToQuarn() override { SendVariables(); }
    // A later declaration of a name replaces the earlier one, keeping its
    // attributes (but not its type).
    virtual void AddVariable(FVariable* variable);
    virtual FVariable* FindVariable(FIdent* name);
    // INTEGER for I to N, REAL for every other first letter.
    virtual void ApplyImplicitDefault(FVariable* variable);
    virtual void TypeUntypedVariables();
    virtual bool SendsConstants() const { return true; }
    virtual bool SendsVariables() const { return true; }

    // Each variable of the list (not the list) goes in, with the unit's
    // private flag.
    void AddVariables(ET_Collection* list);
    void DeclareAttributes(FVariable* variable, uint32_t bits, int rank);
    ET_Set* GetVariables() const { return variables; }
    void SendVariables();

protected:
    // The FDataUnit rule alone, for subclasses that fall back to it.
    void ApplyDefaultRule(FVariable* variable);
    // Adds to the set (made on first use) without replacing an earlier
    // variable of the name: a refused duplicate is deleted.
    void AddVariableOnce(FVariable* variable);

    ET_Set* variables = nullptr;
};
