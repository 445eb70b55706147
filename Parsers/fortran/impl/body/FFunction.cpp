// FFunction: function units and their result type.

#include "FFunction.h"

#include "FVariable.h"
#include "Symbol.h"

// Function units and how their result type is worked out.
ET_DEFINE_CLASS(FFunction, FSubroutine, "Parsers/fortran/impl/FFunction",
                "Parsers/fortran/impl/public/FFunction", 30, 35, false)

FFunction::FFunction(int level, Ident id, int b, int e, FTypeBox type, Ident result)
    : FSubroutine(level, id, b, e), resultType(type), resultIdent(result)
{
}

void FFunction::DetermineResultType()
{
    // Without a RESULT name, the result is named by the function itself.
    if (resultIdent == kNoIdent) resultIdent = ident;
    if (resultType.IsSet()) return;
    // A temporary variable serves as the key for the lookup and, failing that, receives the
    // implicit type.
    FVariable name(1, resultIdent, 0, 0);
    if (FVariable* v = FindVariable(&name)) {
        // An array result takes its array type text. Empty text leaves the result type unset.
        if (v->IsArray()) {
            std::string text = v->ArrayTypeText();
            if (!text.empty()) resultType = FTypeBox::Of(text.c_str());
        } else {
            resultType = v->GetType();
        }
        return;
    }
    // An undeclared result name gets its type from the unit's implicit rules.
    ApplyImplicitDefault(&name);
    resultType = name.GetType();
}
