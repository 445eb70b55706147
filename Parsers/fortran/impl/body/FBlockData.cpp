// FBlockData: BLOCK DATA units.

#include "FBlockData.h"

#include "FLabel.h"
#include "FReference.h"
#include "kit/entry_points.h"

// Handles BLOCK DATA units: labels and references passed in are deleted rather than kept, and
// reporting adds the unit's name and extent before the base class reports.
ET_DEFINE_CLASS(FBlockData, FProgramUnit, "Parsers/fortran/impl/FBlockData",
                "Parsers/fortran/impl/public/FBlockData", 32, 35, false)

void FBlockData::AddLabel(FLabel* label)
{
    delete label;
}

void FBlockData::AddReference(FReference* reference)
{
    delete reference;
}

void FBlockData::SendToQuarn()
{
    char name[kFNameBufferSize];
    int last;
    if (NameAndLast(name, &last) > 0) pi_report_user_object(name, "BLOCK DATA", begin, last);
    FProgramUnit::SendToQuarn();
}
