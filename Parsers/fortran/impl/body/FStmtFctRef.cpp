// FStmtFctRef: a call of one of the unit's statement functions.

#include "FStmtFctRef.h"

#include <string>

#include "FProgramUnit.h"

ET_DEFINE_CLASS(FStmtFctRef, FReference, "Parsers/fortran/impl/FStmtFctRef",
                "Parsers/fortran/impl/public/FStmtFctRef", 30, 36, false)

void FStmtFctRef::SendToQuarn(FProgramUnit* unit)
{
    if (unit == nullptr) return;
    char unitName[kFNameBufferSize];
    char name[kFNameBufferSize];
    unit->CopyName(unitName);
    CopyName(name);
    // The member is named by the unit name, a colon and the function name. A call of G in unit F
    // is sent as "F:G", so same-named statement functions of different units get distinct names.
    SendMember(unit, (std::string(unitName) + ":" + name).c_str(), cFRefStatementFunction, nullptr);
}
