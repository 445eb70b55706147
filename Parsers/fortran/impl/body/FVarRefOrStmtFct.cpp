// FVarRefOrStmtFct: name(arguments) = expression, until resolution decides.

#include "FVarRefOrStmtFct.h"

#include "FReference.h"

// Owns one reference until TakeReference moves it out and nulls the field, so the destructor then
// deletes nothing.
ET_DEFINE_CLASS(FVarRefOrStmtFct, Object, "Parsers/fortran/impl/FVarRefOrStmtFct",
                "Parsers/fortran/impl/public/FVarRefOrStmtFct", 24, 40, false)

FVarRefOrStmtFct::~FVarRefOrStmtFct()
{
    delete reference;
}

FReference* FVarRefOrStmtFct::TakeReference()
{
    FReference* taken = reference;
    reference = nullptr;
    return taken;
}
