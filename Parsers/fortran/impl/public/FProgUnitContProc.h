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
    ET_Set* interfaces = nullptr;
    ET_Set* containedProcedures = nullptr;
    ET_Set* statementFunctions = nullptr;
    ET_OrdCollection* candidates = nullptr;
};
