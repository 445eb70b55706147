// FDataUnit: variables, their declarations and the default implicit type.

#include "FDataUnit.h"

#include <cctype>

#include "Container.h"
#include "FVariable.h"
#include "Set.h"

ET_DEFINE_CLASS(FDataUnit, FUnit, "Parsers/fortran/impl/FDataUnit",
                "Parsers/fortran/impl/public/FDataUnit", 34, 40, false)

FDataUnit::~FDataUnit()
{
    FreeCollection(variables);
}

void FDataUnit::AddVariable(FVariable* variable)
{
    if (variable == nullptr) return;
    if (variables == nullptr) variables = new ET_Set(16);
    // The set owns its elements, so the replaced entry is removed before it is deleted, and its
    // attributes are merged into the newcomer first.
    if (Object* old = variables->Find(variable)) {
        FVariable* earlier = static_cast<FVariable*>(old);
        variable->AddAttributes(earlier->GetAttributes());
        variables->RemovePtr(earlier);
        delete earlier;
    }
    variables->Add(variable);
}

void FDataUnit::AddVariableOnce(FVariable* variable)
{
    if (variable == nullptr) return;
    if (variables == nullptr) variables = new ET_Set(16);
    // A non-null result from Add means an equal variable is already there; the newcomer is
    // deleted, and the caller must not use it afterwards.
    if (variables->Add(variable) != nullptr) delete variable;
}

FVariable* FDataUnit::FindVariable(FIdent* name)
{
    if (variables == nullptr || name == nullptr) return nullptr;
    return static_cast<FVariable*>(variables->Find(name));
}

void FDataUnit::ApplyImplicitDefault(FVariable* variable)
{
    ApplyDefaultRule(variable);
}

void FDataUnit::ApplyDefaultRule(FVariable* variable)
{
    if (variable == nullptr) return;
    char name[kFNameBufferSize];
    variable->CopyName(name);
    // Only the first letter counts. For example "jcount" gives 'J' and so INTEGER, and "x" gives
    // REAL.
    int first = std::toupper(static_cast<unsigned char>(name[0]));
    variable->SetType(FTypeBox::Of(first >= 'I' && first <= 'N' ? "INTEGER" : "REAL"));
}

void FDataUnit::TypeUntypedVariables()
{
    if (variables == nullptr) return;
    Iter next(variables);
    while (Object* o = next()) {
        FVariable* v = static_cast<FVariable*>(o);
        // This goes through ApplyImplicitDefault, not ApplyDefaultRule, so that a unit with its
        // own version of it can apply its IMPLICIT rules.
        if (!v->GetType().IsSet()) ApplyImplicitDefault(v);
    }
}

void FDataUnit::AddVariables(ET_Collection* list)
{
    if (list == nullptr) return;
    Iter next(list);
    while (Object* o = next()) {
        FVariable* v = static_cast<FVariable*>(o);
        // Each variable takes the unit's privacy before it is stored.
        v->SetPrivate(IsPrivate());
        AddVariable(v);
    }
}

void FDataUnit::DeclareAttributes(FVariable* variable, uint32_t bits, int rank)
{
    if (variable == nullptr) return;
    // For a variable already declared, the bits are ORed in and the rank is set only when it has
    // none. The passed object is deleted, so the caller must not touch it afterwards.
    if (FVariable* known = FindVariable(variable)) {
        known->AddAttributes(bits);
        known->SetRankIfNone(rank);
        delete variable;
        return;
    }
    AddVariable(variable);
    variable->SetAttributes(bits);
    variable->SetRank(rank);
}

void FDataUnit::SendVariables()
{
    if (variables == nullptr) return;
    bool constants = SendsConstants();
    bool others = SendsVariables();
    if (!constants && !others) return;
    Iter next(variables);
    while (Object* o = next()) {
        FVariable* v = static_cast<FVariable*>(o);
        // Constants are sent only when SendsConstants is true, and all other variables only when
        // SendsVariables is true.
        if (v->IsConstant() ? constants : others) v->SendUnlessIncluded();
    }
}
