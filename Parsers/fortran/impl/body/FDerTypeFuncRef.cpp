// FDerTypeFuncRef: f(...)%c, the function reference and the components of
// its result.

#include "FDerTypeFuncRef.h"

#include "FDerTypeCompRef.h"
#include "FSubroutine.h"

// Reports a function reference whose result is followed by % components.
ET_DEFINE_CLASS(FDerTypeFuncRef, FFunctionRef, "Parsers/fortran/impl/FDerTypeFuncRef",
                "Parsers/fortran/impl/public/FDerTypeFuncRef", 23, 38, false)

FDerTypeFuncRef::FDerTypeFuncRef(int level, Ident ident, int position, int unused, ET_OrdCollection* list)
    : FFunctionRef(level, ident, position, unused), chain(new FDerTypeCompRef(list))
{
}

FDerTypeFuncRef::~FDerTypeFuncRef()
{
    delete chain;
}

void FDerTypeFuncRef::SendToQuarn(FProgramUnit* unit)
{
    // The function reference itself is reported first.
    FFunctionRef::SendToQuarn(unit);
    if (unit == nullptr || chain == nullptr) return;
    // Without a known result type, it is taken from the callee when that callee is an FSubroutine.
    // Otherwise it stays unset and SendComponents reports nothing.
    if (!resultType.IsSet()) {
        if (FSubroutine* callee = FAs<FSubroutine>(unit->FindCallee(this))) resultType = callee->GetResultType();
    }
    chain->SendComponents(unit, resultType, writeAccess);
}
