// FCommonBlock: common blocks, their members and the file-wide sharing.

#include "FCommonBlock.h"

#include "Error.h"
#include "FVariable.h"
#include "Set.h"
#include "kit/entry_points.h"

// Represents a common block as a set of member variables that can absorb another block's members,
// take types and extents from the enclosing unit's declarations, hash its member list and report
// itself and each member. ResolveMembers gives each member the matching declaration from the
// unit's set, and otherwise falls back to the father unit's implicit typing.
ET_DEFINE_CLASS(FCommonBlock, FDataUnit, "Parsers/fortran/impl/FCommonBlock",
                "Parsers/fortran/impl/public/FCommonBlock", 30, 36, false)

void FCommonBlock::AppendMembers(FCommonBlock* other)
{
    if (other == nullptr) return;
    // The set is detached from other before other is deleted, and freed once its variables are
    // added here.
    if (ET_Set* members = other->variables) {
        other->variables = nullptr;
        AddVariables(members);
        delete members;
    }
    delete other;
}

void FCommonBlock::TypeMembersByFather()
{
    if (variables == nullptr || father == nullptr) return;
    FDataUnit* unit = FAs<FDataUnit>(father);
    if (unit == nullptr) return;
    Iter next(variables);
    while (Object* o = next()) unit->ApplyImplicitDefault(static_cast<FVariable*>(o));
}

void FCommonBlock::ResolveMembers(ET_Set* unitVariables)
{
    if (unitVariables == nullptr) {
        TypeMembersByFather();
        return;
    }
    if (variables == nullptr) return;
    FDataUnit* unit = FAs<FDataUnit>(father);
    Iter next(variables);
    while (Object* o = next()) {
        FVariable* member = static_cast<FVariable*>(o);
        // A matched declaration is removed from the unit's set and deleted, so only the member
        // carries its type, attributes and extent.
        if (FVariable* d = static_cast<FVariable*>(unitVariables->Find(member))) {
            unitVariables->RemovePtr(d);
            member->SetType(d->GetType());
            member->AddAttributes(d->GetAttributes());
            member->SetBegin(d->GetBegin());
            member->SetEnd(d->GetEnd());
            delete d;
        } else if (unit) {
            unit->ApplyImplicitDefault(member);
        } else {
            ReportError("", "ASSERTION failed: %s   [%s, %d]", "father", "Parsers/fortran/impl/FCommonBlock", 189);
        }
    }
}

uint32_t FCommonBlock::ComputeHash()
{
    // Shift-and-fold hash over member idents in set order, e.g. idents 1 then 2 give (1<<4)+2 =
    // 18; folding clears the top nibble, keeping h below 2^28.
    uint32_t h = 0;
    if (variables) {
        Iter next(variables);
        while (Object* o = next()) {
            h = (h << 4) + uint32_t(static_cast<FVariable*>(o)->GetIdent());
            uint32_t g = h & 0xF0000000u;
            if (g != 0) {
                h ^= g >> 24;
                h ^= g;
            }
        }
    }
    memberHash = h;
    return h;
}

void FCommonBlock::SendToQuarn()
{
    char name[kFNameBufferSize];
    int last;
    NameAndLast(name, &last);
    pi_report_user_object(name, "COMMON block", begin, last);
    if (variables == nullptr) return;
    Iter next(variables);
    while (Object* o = next()) static_cast<FVariable*>(o)->SendWithScopeUnlessIncluded(name);
}
