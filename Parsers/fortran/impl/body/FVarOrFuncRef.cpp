// FVarOrFuncRef: name(...) in an expression, until resolution decides.

#include "FVarOrFuncRef.h"

#include "OrdColl.h"

// Holds the argument list of a name(...) reference; TakeArguments hands the list over and nulls
// the field, so the destructor frees only a list still held.
ET_DEFINE_CLASS(FVarOrFuncRef, FReference, "Parsers/fortran/impl/FVarOrFuncRef",
                "Parsers/fortran/impl/public/FVarOrFuncRef", 34, 38, false)

FVarOrFuncRef::~FVarOrFuncRef()
{
    FreeCollection(arguments);
}

ET_OrdCollection* FVarOrFuncRef::TakeArguments()
{
    ET_OrdCollection* list = arguments;
    arguments = nullptr;
    return list;
}

bool FVarOrFuncRef::HasArguments() const
{
    return arguments && !arguments->IsEmpty();
}
