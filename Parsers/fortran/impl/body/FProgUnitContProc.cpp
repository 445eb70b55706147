// FProgUnitContProc: contained procedures, interfaces and statement functions.

#include "FProgUnitContProc.h"

#include "FInterFace.h"
#include "FStatementFunction.h"
#include "FSubroutine.h"
#include "Set.h"

ET_DEFINE_CLASS(FProgUnitContProc, FProgramUnit, "Parsers/fortran/impl/FProgUnitContProc",
                "Parsers/fortran/impl/public/FProgUnitContProc", 33, 42, false)

namespace {

void DeleteSet(ET_Set* set)
{
    if (set == nullptr) return;
    set->FreeAll();
    delete set;
}

// Adds to the set (made on first use); false when an equal element is there.
bool AddOnce(ET_Set*& set, Object* element)
{
    if (set == nullptr) set = new ET_Set(16);
    return set->Add(element) == nullptr;
}

}  // namespace

FProgUnitContProc::~FProgUnitContProc()
{
    DeleteSet(interfaces);
    DeleteSet(containedProcedures);
    DeleteSet(statementFunctions);
}

bool FProgUnitContProc::AddInternalProcedure(FSubroutine* unit)
{
    if (unit == nullptr) return false;
    unit->SetFather(this);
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
    if (!AddOnce(statementFunctions, function)) delete function;
}

FSubroutine* FProgUnitContProc::FindInInterfaces(FIdent* name)
{
    if (interfaces == nullptr || name == nullptr) return nullptr;
    Iter next(interfaces);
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
    FProgramUnit::ResolveTypes();
    ForEach<FSubroutine>(containedProcedures, [](FSubroutine* s) { s->ResolveTypes(); });
    ForEach<FInterFace>(interfaces, [](FInterFace* i) { i->ResolveProcedureTypes(); });
}

void FProgUnitContProc::ResolveCommonBlocks()
{
    FProgramUnit::ResolveCommonBlocks();
    ForEach<FSubroutine>(containedProcedures, [](FSubroutine* s) { s->ResolveCommonBlocks(); });
}

void FProgUnitContProc::SendToQuarn()
{
    FProgramUnit::SendToQuarn();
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
