// FDerTypeCompRef: the "%" components of a derived-type reference.

#include "FDerTypeCompRef.h"

#include "FDerivedTypeDef.h"
#include "FProgramUnit.h"
#include "FReference.h"
#include "FVariable.h"
#include "OrdColl.h"
#include "kit/entry_points.h"

// Reports each component of a % chain as a member reference, naming the derived type that declares
// it when that type is known. The chain starts from the base type. Each component is looked up in
// the definition of the current type, found in the unit's scope, and that component's type becomes
// the type for the next one. SendComponents consumes the list and deletes it, so a second call
// reports nothing.
ET_DEFINE_CLASS(FDerTypeCompRef, Object, "Parsers/fortran/impl/FDerTypeCompRef",
                "Parsers/fortran/impl/public/FDerTypeCompRef", 36, 36, false)

FDerTypeCompRef::~FDerTypeCompRef()
{
    FreeCollection(list);
}

void FDerTypeCompRef::SendComponents(FProgramUnit* unit, FTypeBox type, bool writeAccess)
{
    if (unit == nullptr || list == nullptr || !type.IsSet()) return;
    FIdent typeName(1, type.Text());
    // False once a component's type is unknown: the declaring types of the
    // components after it are unknown too.
    bool known = true;
    // The list is emptied from its end, and the first component taken is looked up in the base
    // type. For a%b%c with a of type T, b is looked up in T, and b's type U becomes the class of
    // c.
    while (Object* o = list->RemoveLast()) {
        FReference* component = static_cast<FReference*>(o);
        FVariable* declared = nullptr;
        char className[kFNameBufferSize] = "";
        if (known) {
            if (FDerivedTypeDef* definition = unit->FindDerivedTypeInScope(&typeName))
                declared = definition->FindVariable(component);
            // The class name is still given when no definition of the type is found. Only the
            // lookup of later types stops.
            typeName.CopyName(className);
        }
        char name[kFNameBufferSize];
        component->CopyName(name);
        pi_report_member_ref(name, component->RelativeOffset(unit), writeAccess ? cFRefWritten : cFRefRead,
                             className[0] ? className : nullptr, unit->GetSymbolId());
        delete component;
        if (known) {
            // A component with no declaration or no type ends the tracking, and the remaining
            // components are reported with no class.
            FTypeBox next = declared ? declared->GetType() : FTypeBox();
            if (next.IsSet())
                typeName.SetNameText(next.Text());
            else
                known = false;
        }
    }
    delete list;
    list = nullptr;
}
