// FDerivedTypeDef: derived types, sent as structs.

#include "FDerivedTypeDef.h"

#include "FVariable.h"
#include "kit/entry_points.h"

// Reports a derived type as a struct record.
ET_DEFINE_CLASS(FDerivedTypeDef, FDataUnit, "Parsers/fortran/impl/FDerivedTypeDef",
                "Parsers/fortran/impl/public/FDerivedTypeDef", 26, 35, false)

void FDerivedTypeDef::SendToQuarn()
{
    char name[kFNameBufferSize];
    int last;
    NameAndLast(name, &last);
    // The begin record runs from the definition's start to the end of its name, and the components
    // are sent between it and the end record.
    pi_report_struct_begin(name, begin, last);
    SendVariables();
    pi_report_struct_end(begin, end);
}
