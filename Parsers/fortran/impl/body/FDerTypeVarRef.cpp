// FDerTypeVarRef: a derived-type variable with its component chain.

#include "FDerTypeVarRef.h"

#include "FDerTypeCompRef.h"

// Reports a variable reference followed by its % component chain.
ET_DEFINE_CLASS(FDerTypeVarRef, FVariableRef, "Parsers/fortran/impl/FDerTypeVarRef",
                "Parsers/fortran/impl/public/FDerTypeVarRef", 22, 38, false)

FDerTypeVarRef::FDerTypeVarRef(int level, Ident ident, int position, ET_OrdCollection* list)
    : FVariableRef(level, ident, position), chain(new FDerTypeCompRef(list))
{
}

FDerTypeVarRef::~FDerTypeVarRef()
{
    delete chain;
}

void FDerTypeVarRef::SendToQuarn(FProgramUnit* unit)
{
    FVariableRef::SendToQuarn(unit);
    // The components are typed from the variable's type, and the variable is reported before them.
    if (unit && chain) chain->SendComponents(unit, type, writeAccess);
}
