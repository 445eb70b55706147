// FMainProgram: the main program and its records.

#include "FMainProgram.h"

#include "FLabel.h"
#include "FReference.h"
#include "FVarOrFuncRef.h"
#include "FVarRefOrStmtFct.h"
#include "FStatementFunction.h"
#include "kit/entry_points.h"

// The main program keeps no labels, statement functions or references. Each of these Add methods
// takes ownership and deletes what it receives.
ET_DEFINE_CLASS(FMainProgram, FProgUnitContProc, "Parsers/fortran/impl/FMainProgram",
                "Parsers/fortran/impl/public/FMainProgram", 29, 35, false)

void FMainProgram::AddLabel(FLabel* label)
{
    delete label;
}

void FMainProgram::AddStatementFunction(FStatementFunction* function)
{
    delete function;
}

void FMainProgram::AddReference(FReference* reference)
{
    delete reference;
}

void FMainProgram::AddPendingReference(FVarOrFuncRef* reference)
{
    delete reference;
}

void FMainProgram::AddVarRefOrStmtFct(FVarRefOrStmtFct* candidate)
{
    // The candidate's reference goes with it.
    delete candidate;
}

void FMainProgram::SendToQuarn()
{
    char name[kFNameBufferSize];
    int last;
    // A program record is sent only when the program has a name, and the base records follow in
    // either case.
    if (NameAndLast(name, &last) > 0) pi_report_user_object(name, "PROGRAM", begin, last);
    FProgUnitContProc::SendToQuarn();
}
