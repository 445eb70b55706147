// FReference: one use of a name, sent as a member reference of its unit.

#include "FReference.h"

#include "FProgramUnit.h"
#include "kit/entry_points.h"

ET_DEFINE_CLASS(FReference, FIdent, "Parsers/fortran/impl/FReference",
                "Parsers/fortran/impl/public/FReference", 24, 37, false)

void FReference::SetWriteAccess(bool)
{
    // The base class records no access and reports the call through AbstractMethod; reference
    // kinds that track writes override this and GetWriteAccess.
    AbstractMethod("SetWriteAccess");
}

bool FReference::GetWriteAccess() const
{
    AbstractMethod("GetWriteAccess");
    return false;
}

int FReference::RelativeOffset(const FProgramUnit* unit) const
{
    // The offset is counted from the unit's begin and floored at zero: position 130 in a unit
    // beginning at 100 gives 30, and position 90 gives 0. With no unit the result is 0.
    if (unit == nullptr) return 0;
    int offset = position - unit->GetBegin();
    return offset < 0 ? 0 : offset;
}

void FReference::SendToQuarn(FProgramUnit*)
{
    AbstractMethod("SendToQuarn");
}

void FReference::SendUnlessIncluded(FProgramUnit* unit)
{
    // References that came from an include file are not sent.
    if (!IsFromInclude()) SendToQuarn(unit);
}

void FReference::SendMember(FProgramUnit* unit, const char* name, uint32_t flags, const char* classText) const
{
    if (unit == nullptr) return;
    // An empty class text is passed as null. For an FSubroutine, the symbol id is the one its
    // SendToQuarn stores before it sends its contents.
    pi_report_member_ref(name, RelativeOffset(unit), flags, classText && *classText ? classText : nullptr,
                         unit->GetSymbolId());
}
