#pragma once

#include "FProgramUnit.h"

class FInterFace;
class FStatementFunction;
class FSubroutine;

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

    // Each of these is false when the unit already holds one of that name:
    // the object is then not kept by the unit.
    virtual bool AddInternalProcedure(FSubroutine* unit);
    virtual bool AddInterface(FInterFace* interface);
    // A statement function of a name already defined is deleted.
    virtual void AddStatementFunction(FStatementFunction* function);
    // The procedure of that name in the first interface that holds one.
    virtual FSubroutine* FindInInterfaces(FIdent* name);
    virtual bool SendsStatementFunctions() const { return false; }
    virtual void SendStatementFunctions();
    virtual FStatementFunction* FindStatementFunction(FIdent* name);

    ET_Set* GetInternalProcedures() const { return containedProcedures; }
    ET_Set* GetInterfaces() const { return interfaces; }

protected:
    ET_Set* interfaces = nullptr;
    ET_Set* containedProcedures = nullptr;
    ET_Set* statementFunctions = nullptr;
};
