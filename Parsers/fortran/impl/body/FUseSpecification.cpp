// FUseSpecification: a USE statement, its ONLY flag and its renames.

#include "FUseSpecification.h"

#include "Dictionary.h"
#include "FProgramUnit.h"

ET_DEFINE_CLASS(FUseSpecification, FReference, "Parsers/fortran/impl/FUseSpecification",
                "Parsers/fortran/impl/public/FUseSpecification", 31, 39, false)

FUseSpecification::~FUseSpecification()
{
    FreeCollection(renames);
}

void FUseSpecification::SendToQuarn(FProgramUnit* unit)
{
    char name[kFNameBufferSize];
    CopyName(name);
    SendMember(unit, name, cFRefUse, nullptr);
}

void FUseSpecification::Merge(FUseSpecification* other)
{
    if (other == nullptr || other == this) return;
    if (only != other->only) only = false;
    ET_Dictionary* moving = other->renames;
    other->renames = nullptr;
    if (moving == nullptr) return;
    if (renames == nullptr) {
        renames = moving;
        return;
    }
    DictionaryIterator next(moving);
    while (Object* key = next()) {
        Object* value = next.Value();
        // A local name mapped before keeps its stored key and takes the
        // new mapping: the surplus key and the replaced value go.
        if (Object* replaced = renames->PutAtKey(value, key)) {
            delete key;
            delete replaced;
        }
    }
    // The pairs belong to this specification now: only the table goes.
    delete moving;
}

FIdent* FUseSpecification::LookupRename(FIdent* name) const
{
    if (renames == nullptr || name == nullptr) return nullptr;
    return FAs<FIdent>(renames->AtKey(name));
}
