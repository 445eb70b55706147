#pragma once

#include "FProgramUnit.h"

class FInterFace;
class FStatementFunction;
class FSubroutine;
class FVarRefOrStmtFct;

// A program unit with a CONTAINS part and specification-part interfaces:
// it holds contained procedures, interfaces and statement functions.
class FProgUnitContProc : public FProgramUnit {
    ET_DECLARE_CLASS(FProgUnitContProc)
public:
    FProgUnitContProc() = default;
    explicit FProgUnitContProc(ProtoTag p) : FProgramUnit(p) {}
    FProgUnitContProc(int level, Ident ident, int begin, int end) : FProgramUnit(level, ident, begin, end) {}
    ~FProgUnitContProc() override;

    void SendToQuarn() override;
    // Each of the three resolutions walks this unit and the units nested in
    // it, depth first: a unit's own step, then those of its contained
    // procedures (for types also those of its interfaces' procedures), then
    // the unit's step after them. The walks keep their own stack, as deep as
    // the nesting goes.
    void ResolveTypes() override;
    void ResolveCommonBlocks() override;
    bool SendsContainedUnits() const override { return true; }
    // The contained procedure of that name, else the interface of that
    // name, else the lookups of every program unit.
    FSymbol* FindProcedure(FIdent* name) override;
    // Statement functions first, then the unit's references, then those of
    // the contained procedures.
    void ResolveAllReferences() override;

    // Each of these is false when the unit already holds one of that name:
    // the object is then not kept by the unit.
    virtual bool AddInternalProcedure(FSubroutine* unit);
    virtual bool AddInterface(FInterFace* interface);
    // A statement function of a name already defined is deleted.
    virtual void AddStatementFunction(FStatementFunction* function);
    // The procedure of that name in the first interface that holds one.
    virtual FSubroutine* FindInInterfaces(FIdent* name);
    // name(arguments) = expression, decided by DisambiguateStatementFunctions.
    virtual void AddVarRefOrStmtFct(FVarRefOrStmtFct* candidate);
    // Each candidate is an array element or substring assignment (a written
    // variable reference) or defines a statement function.
    virtual void DisambiguateStatementFunctions();
    virtual bool SendsStatementFunctions() const { return false; }
    virtual void SendStatementFunctions();
    FStatementFunction* FindStatementFunction(FIdent* name) override;

    ET_Set* GetInternalProcedures() const { return containedProcedures; }
    ET_Set* GetInterfaces() const { return interfaces; }

protected:
    // The steps of the type and common-block walks after the units below.
    virtual void TypesResolvedBelow() {}
    virtual void CommonBlocksResolvedBelow() {}

    ET_Set* interfaces = nullptr;
    ET_Set* containedProcedures = nullptr;
    ET_Set* statementFunctions = nullptr;
    ET_OrdCollection* candidates = nullptr;

private:
    enum class Resolution { kTypes, kCommonBlocks, kReferences };
    void WalkNesting(Resolution resolution);
};

// Deletes a set of units that a unit holds, with its units and what they
// hold. Units nest as deep as a source makes them: a deletion that begins
// while another is under way waits for it, so that destructors never nest
// deeper than two units.
void FreeNestedUnits(ET_Set* units);
