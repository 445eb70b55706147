#pragma once

#include <cstdint>

#include "FProgUnitContProc.h"
#include "FTypeBox.h"

// A SUBROUTINE unit (external, internal or module procedure): a function
// record with its parameters.
class FSubroutine : public FProgUnitContProc {
    ET_DECLARE_CLASS(FSubroutine)
public:
    FSubroutine() = default;
    explicit FSubroutine(ProtoTag p) : FProgUnitContProc(p) {}
    FSubroutine(int level, Ident ident, int begin, int end) : FProgUnitContProc(level, ident, begin, end) {}
    ~FSubroutine() override;

    void SendToQuarn() override;
    bool SendsConstants() const override { return false; }
    bool SendsVariables() const override { return false; }
    // Sends contained units only as an external or module procedure.
    bool SendsContainedUnits() const override;
    bool SendsStatementFunctions() const override { return true; }
    bool SendsReferences() const override { return true; }
    // Then the dummy argument of that name (*dummy set, *unit this unit).
    FVariable* FindVariableLocal(FIdent* name, FDataUnit** unit, bool* dummy) override;

    // Takes the list's elements (a repeated name is deleted) and deletes the list.
    virtual void AddDummyArguments(ET_Collection* list);
    // The dummies of an ENTRY statement, taken as AddDummyArguments takes
    // its list: names of the unit's own dummies and of earlier entries are
    // deleted. They are dummies wherever the unit names them, typed as its
    // own are, but no parameters of the unit: they belong to the entry.
    void AddEntryDummies(ET_Collection* list);
    virtual void DetermineResultType() {}
    virtual void TypeDummyArguments();
    virtual void SendDummyArguments();
    // The method declaration that a module sends inside its class.
    virtual void SendDeclaration();
    virtual void SendDeclarationUnlessIncluded();
    virtual FTypeBox GetResultType() const { return FTypeBox(); }

    uint32_t ProcedureAccessFlags() const;
    ET_Set* GetDummyArguments() const { return dummyArguments; }

protected:
    // After the units below: the result type (types), the dummy arguments'
    // types (common blocks).
    void TypesResolvedBelow() override { DetermineResultType(); }
    void CommonBlocksResolvedBelow() override { TypeDummyArguments(); }
    // The class text of the function record: the module's name, or none.
    bool ModuleName(char* buffer) const;

    ET_Set* dummyArguments = nullptr;
    ET_Set* entryDummies = nullptr;

private:
    void TypeDummies(ET_Set* dummies);
};
