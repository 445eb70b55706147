#pragma once

#include "FProgUnitContProc.h"

// The main program, named or not: a "PROGRAM" user object when named, its
// named constants and types, and its internal procedures.
class FMainProgram : public FProgUnitContProc {
    ET_DECLARE_CLASS(FMainProgram)
public:
    FMainProgram() = default;
    explicit FMainProgram(ProtoTag p) : FProgUnitContProc(p) {}
    FMainProgram(int level, Ident ident, int begin, int end) : FProgUnitContProc(level, ident, begin, end) {}

    void SendToQuarn() override;
    bool SendsVariables() const override { return false; }
    // A main program keeps no labels and no statement functions.
    void AddLabel(FLabel* label) override;
    void AddStatementFunction(FStatementFunction* function) override;
    // A main program sends no references: they are deleted as they come.
    void AddReference(FReference* reference) override;
    void AddPendingReference(FVarOrFuncRef* reference) override;
    void AddVarRefOrStmtFct(FVarRefOrStmtFct* candidate) override;
};
