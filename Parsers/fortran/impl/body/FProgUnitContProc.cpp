// FProgUnitContProc: contained procedures, interfaces and statement functions.

#include "FProgUnitContProc.h"

#include <vector>

#include "Error.h"
#include "FInterFace.h"
#include "FReference.h"
#include "FStatementFunction.h"
#include "FSubroutine.h"
#include "FVarRefOrStmtFct.h"
#include "FVariable.h"
#include "OrdColl.h"
#include "Set.h"

// Holds a unit's contained procedures, interfaces and statement functions, and drives resolution
// over the nesting of units. WalkNesting visits the unit and its contained procedures depth first
// with an explicit stack. It runs one pass (types, common blocks or references) on each unit going
// down and the matching ResolvedBelow hook coming back up. The references pass first turns each
// name ( list ) = candidate into an assignment reference or a statement function, and then
// resolves the pending references. Nested units are freed through a queue, so destroying deep
// nesting does not recurse.
ET_DEFINE_CLASS(FProgUnitContProc, FProgramUnit, "Parsers/fortran/impl/FProgUnitContProc",
                "Parsers/fortran/impl/public/FProgUnitContProc", 33, 42, false)

namespace {

// Adds to the set (made on first use); false when an equal element is there.
bool AddOnce(ET_Set*& set, Object* element)
{
    // The set is made on first use, and Add returns non-null for a duplicate.
    if (set == nullptr) set = new ET_Set(16);
    return set->Add(element) == nullptr;
}

// The sets of units that wait for the deletion under way.
std::vector<ET_Set*> gSetsToFree;
bool gFreeingUnits = false;

}  // namespace

void FreeNestedUnits(ET_Set* units)
{
    if (units == nullptr) return;
    // Deleting a set's units runs their destructors, which call this function again. While a
    // deletion is under way, those calls only queue their set and return, so stack depth does not
    // grow with nesting.
    gSetsToFree.push_back(units);
    if (gFreeingUnits) return;
    gFreeingUnits = true;
    while (!gSetsToFree.empty()) {
        ET_Set* set = gSetsToFree.back();
        gSetsToFree.pop_back();
        FreeCollection(set);
    }
    gFreeingUnits = false;
}

FProgUnitContProc::~FProgUnitContProc()
{
    // Interfaces and contained procedures go through the queue because their units own further
    // nested sets.
    FreeNestedUnits(interfaces);
    FreeNestedUnits(containedProcedures);
    FreeCollection(statementFunctions);
    FreeCollection(candidates);
}

void FProgUnitContProc::AddVarRefOrStmtFct(FVarRefOrStmtFct* candidate)
{
    if (candidate == nullptr) return;
    // Candidates keep their order of appearance.
    if (candidates == nullptr) candidates = new ET_OrdCollection(1);
    candidates->Add(candidate);
}

void FProgUnitContProc::DisambiguateStatementFunctions()
{
    if (candidates == nullptr) return;
    Iter next(candidates);
    while (Object* o = next()) {
        FVarRefOrStmtFct* candidate = static_cast<FVarRefOrStmtFct*>(o);
        // TakeReference passes ownership of the reference to this code. It is either stored or
        // deleted below.
        FReference* reference = candidate->TakeReference();
        if (reference == nullptr) {
            ReportError("", "ASSERTION failed: %s   [%s, %d]", "varRef != 0", "Parsers/fortran/impl/FProgUnitContProc",
                        207);
            continue;
        }
        FDataUnit* unit = nullptr;
        bool dummy = false;
        FUseSpecification* use = nullptr;
        FVariable* v = FindVariableInScope(reference, &unit, &dummy, &use);
        // A scalar CHARACTER name is assigned a substring only through a
        // range; name ( list ) = without one defines a statement function.
        if (v && (v->IsArray() || (v->IsCharacter() && !candidate->IsNoSubstring()))) {
            // An array element or CHARACTER substring on the left of = is a write access to the
            // variable.
            reference->SetWriteAccess(true);
            AddReference(reference);
        } else {
            // A new statement function is made from the reference's position and the candidate's
            // arguments. After that, the reference is no longer needed.
            AddStatementFunction(new FStatementFunction(reference->FileLevel(), reference->GetIdent(),
                                                        reference->GetPosition(), candidate->GetArgumentInfo()));
            delete reference;
        }
    }
    // All candidates are consumed, so a second call does nothing.
    FreeCollection(candidates);
    candidates = nullptr;
}

FSymbol* FProgUnitContProc::FindProcedure(FIdent* name)
{
    // Contained procedures are searched first, then interfaces, then the base lookup (external
    // variables and used modules).
    if (containedProcedures && name)
        if (Object* p = containedProcedures->Find(name)) return static_cast<FSymbol*>(p);
    if (interfaces && name)
        if (Object* i = interfaces->Find(name)) return static_cast<FSymbol*>(i);
    return FProgramUnit::FindProcedure(name);
}

void FProgUnitContProc::ResolveAllReferences()
{
    WalkNesting(Resolution::kReferences);
}

void FProgUnitContProc::WalkNesting(Resolution resolution)
{
    // An explicit stack is used instead of recursion, so deep nesting does not grow the call
    // stack.
    struct Step {
        FProgUnitContProc* unit;
        std::vector<FProgUnitContProc*> below;
        size_t next;
    };
    std::vector<Step> stack;
    auto enter = [&stack, resolution](FProgUnitContProc* unit) {
        switch (resolution) {
            // The FProgramUnit versions are named explicitly. This unit's overrides would start
            // the walk again.
            case Resolution::kTypes: unit->FProgramUnit::ResolveTypes(); break;
            case Resolution::kCommonBlocks: unit->FProgramUnit::ResolveCommonBlocks(); break;
            case Resolution::kReferences:
                unit->DisambiguateStatementFunctions();
                unit->ResolveReferences();
                break;
        }
        Step step{unit, {}, 0};
        ForEach<FSubroutine>(unit->containedProcedures, [&step](FSubroutine* s) { step.below.push_back(s); });
        // Procedures of interface bodies take part only in type resolution.
        if (resolution == Resolution::kTypes) {
            ForEach<FInterFace>(unit->interfaces, [&step](FInterFace* i) {
                ForEach<FSubroutine>(i->GetProcedures(), [&step](FSubroutine* s) { step.below.push_back(s); });
            });
        }
        stack.push_back(std::move(step));
    };
    enter(this);
    while (!stack.empty()) {
        // Calling enter can reallocate the stack and leave top invalid, so the loop fetches it
        // again each time through.
        Step& top = stack.back();
        if (top.next < top.below.size()) {
            enter(top.below[top.next++]);
            continue;
        }
        // The hooks run after every unit below has been handled, so for example a module applies
        // access after its variables are typed.
        if (resolution == Resolution::kTypes) top.unit->TypesResolvedBelow();
        if (resolution == Resolution::kCommonBlocks) top.unit->CommonBlocksResolvedBelow();
        stack.pop_back();
    }
}

bool FProgUnitContProc::AddInternalProcedure(FSubroutine* unit)
{
    if (unit == nullptr) return false;
    unit->SetFather(this);
    // A contained procedure inherits its host's privacy.
    unit->SetPrivate(IsPrivate());
    return AddOnce(containedProcedures, unit);
}

bool FProgUnitContProc::AddInterface(FInterFace* interface)
{
    if (interface == nullptr) return false;
    interface->SetFather(this);
    interface->SetPrivate(IsPrivate());
    return AddOnce(interfaces, interface);
}

void FProgUnitContProc::AddStatementFunction(FStatementFunction* function)
{
    if (function == nullptr) return;
    function->SetFather(this);
    // A duplicate statement function is deleted, and the first one is kept.
    if (!AddOnce(statementFunctions, function)) delete function;
}

FSubroutine* FProgUnitContProc::FindInInterfaces(FIdent* name)
{
    if (interfaces == nullptr || name == nullptr) return nullptr;
    Iter next(interfaces);
    // Returns the first procedure with this name found in any of the unit's interfaces.
    while (Object* o = next())
        if (FSubroutine* p = static_cast<FInterFace*>(o)->FindProcedureOf(name)) return p;
    return nullptr;
}

FStatementFunction* FProgUnitContProc::FindStatementFunction(FIdent* name)
{
    if (statementFunctions == nullptr || name == nullptr) return nullptr;
    return static_cast<FStatementFunction*>(statementFunctions->Find(name));
}

void FProgUnitContProc::ResolveTypes()
{
    WalkNesting(Resolution::kTypes);
}

void FProgUnitContProc::ResolveCommonBlocks()
{
    WalkNesting(Resolution::kCommonBlocks);
}

void FProgUnitContProc::SendToQuarn()
{
    FProgramUnit::SendToQuarn();
    // Contained units are sent only when SendsContainedUnits is true, and statement functions only
    // when SendsStatementFunctions is true.
    if (SendsContainedUnits()) {
        ForEach<FSubroutine>(containedProcedures, [](FSubroutine* s) { s->SendUnlessIncluded(); });
        ForEach<FInterFace>(interfaces, [](FInterFace* i) { i->SendUnlessIncluded(); });
    }
    if (SendsStatementFunctions()) SendStatementFunctions();
}

void FProgUnitContProc::SendStatementFunctions()
{
    ForEach<FStatementFunction>(statementFunctions, [](FStatementFunction* f) { f->SendUnlessIncluded(); });
}
