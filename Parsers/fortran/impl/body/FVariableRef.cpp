// FVariableRef: a variable read or written, named by where its lookup finds it.

#include "FVariableRef.h"

#include <string>

#include "FCommonBlock.h"
#include "FFunction.h"
#include "FModule.h"
#include "FUseSpecification.h"
#include "FVariable.h"

// Reports one read or write of a name from a program unit, choosing the record name and class text
// by where the scope lookup finds the name, and setting the component type from what it finds.
ET_DEFINE_CLASS(FVariableRef, FReference, "Parsers/fortran/impl/FVariableRef",
                "Parsers/fortran/impl/public/FVariableRef", 36, 37, false)

namespace {

std::string Prefixed(const char* prefix, const char* name)
{
    return std::string(prefix) + " " + name;
}

}  // namespace

void FVariableRef::SendToQuarn(FProgramUnit* unit)
{
    if (unit == nullptr) return;
    char name[kFNameBufferSize];
    CopyName(name);
    std::string recordName;
    char classText[kFNameBufferSize] = "";

    FFunction* function = FAs<FFunction>(unit);
    // A reference to the function's own result is recorded as "rv name", with the result type.
    if (function && function->GetResultIdent() == ident) {
        recordName = Prefixed("rv", name);
        SetComponentType(function->GetResultType());
    } else {
        FDataUnit* declaring = nullptr;
        bool dummy = false;
        FUseSpecification* use = nullptr;
        if (FVariable* v = unit->FindVariableInScope(this, &declaring, &dummy, &use)) {
            char variableName[kFNameBufferSize];
            v->CopyName(variableName);
            SetComponentType(v->GetType());
            // An external is reported as such, with no prefix and no class text.
            if (v->IsExternal()) {
                SendMember(unit, variableName, cFRefExternal, nullptr);
                return;
            }
            if (FAs<FSubroutine>(declaring)) {
                // Inside a subroutine, dummies get "da", constants "pa" unless they come from an
                // include, and other locals "lv".
                if (dummy)
                    recordName = Prefixed("da", variableName);
                else if (v->IsConstant())
                    recordName = v->IsFromInclude() ? std::string(variableName) : Prefixed("pa", variableName);
                else
                    recordName = Prefixed("lv", variableName);
            } else if (FAs<FCommonBlock>(declaring)) {
                char blockName[kFNameBufferSize];
                declaring->CopyName(blockName);
                // A common block member is named block:variable.
                recordName = std::string(blockName) + ":" + variableName;
            } else {
                // A module variable passes the module's name as the class text.
                if (FAs<FModule>(declaring)) declaring->CopyName(classText);
                recordName = variableName;
            }
        } else if (use) {
            // Found only through a USE: the class text is the USE specification's name, and a
            // rename replaces the name.
            use->CopyName(classText);
            FIdent* renamed = use->LookupRename(this);
            if (renamed)
                renamed->CopyName(name);
            recordName = name;
        } else {
            // Found nowhere: the "lv" prefix is added only when the unit lacks implicit none.
            recordName = unit->HasImplicitNone() ? std::string(name) : Prefixed("lv", name);
        }
    }
    SendMember(unit, recordName.c_str(), writeAccess ? cFRefWritten : cFRefRead, classText);
}
