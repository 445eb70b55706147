// FMainProgram: the main program and its records.

#include "FMainProgram.h"

#include "FLabel.h"
#include "FStatementFunction.h"
#include "kit/entry_points.h"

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

void FMainProgram::SendToQuarn()
{
    char name[kFNameBufferSize];
    int last;
    if (NameAndLast(name, &last) > 0) pi_report_user_object(name, "PROGRAM", begin, last);
    FProgUnitContProc::SendToQuarn();
}
