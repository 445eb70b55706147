// FLabelRef: a label named by a statement of the unit.

#include "FLabelRef.h"

#include <string>

#include "FProgramUnit.h"

// Reports a reference to a label, named after its unit.
ET_DEFINE_CLASS(FLabelRef, FReference, "Parsers/fortran/impl/FLabelRef",
                "Parsers/fortran/impl/public/FLabelRef", 30, 36, false)

void FLabelRef::SendToQuarn(FProgramUnit* unit)
{
    if (unit == nullptr) return;
    char unitName[kFNameBufferSize];
    char label[kFNameBufferSize];
    unit->CopyName(unitName);
    CopyName(label);
    // The member name is the unit name and the label joined by a colon, as in "MAIN:100".
    SendMember(unit, (std::string(unitName) + ":" + label).c_str(), cFRefLabel, nullptr);
}
