// FUnit: a scoped symbol of the Fortran model.

#include "FUnit.h"

ET_DEFINE_CLASS(FUnit, FSymbol, "Parsers/fortran/impl/FUnit",
                "Parsers/fortran/impl/public/FUnit", 21, 37, false)

std::string FScopedRecordName(const FUnit* symbol)
{
    if (symbol->GetIdent() == kNoIdent) return std::string();
    char name[kFNameBufferSize];
    symbol->CopyName(name);
    char fatherName[kFNameBufferSize];
    if (symbol->GetFather() == nullptr || symbol->GetFather()->CopyName(fatherName) == 0) return name;
    // Both parts are at most 99 characters: the name stays whole.
    return std::string(fatherName) + ":" + name;
}
