// FInterFace: interface blocks and the records of named ones.

#include "FInterFace.h"

#include "FModule.h"
#include "FProgUnitContProc.h"
#include "FSubroutine.h"
#include "FVariable.h"
#include "Set.h"
#include "kit/entry_points.h"

// Interface blocks: a set of procedure units made on first use, and the records of a named
// interface. The interface is sent as a function inside its module and declared as a method of
// that module. Its access is taken from the module's access list when that list names it.
ET_DEFINE_CLASS(FInterFace, FUnit, "Parsers/fortran/impl/FInterFace",
                "Parsers/fortran/impl/public/FInterFace", 31, 37, false)

FInterFace::~FInterFace()
{
    FreeNestedUnits(procedures);
}

bool FInterFace::AddProcedure(FSubroutine* unit)
{
    if (unit == nullptr) return false;
    if (procedures == nullptr) procedures = new ET_Set(16);
    // The father is set even when the add fails because of a duplicate.
    unit->SetFather(this);
    // False means an equal procedure is already in the set.
    return procedures->Add(unit) == nullptr;
}

FSubroutine* FInterFace::FindProcedureOf(FIdent* name)
{
    if (procedures == nullptr || name == nullptr) return nullptr;
    return static_cast<FSubroutine*>(procedures->Find(name));
}

void FInterFace::ResolveProcedureTypes()
{
    if (procedures == nullptr) return;
    Iter next(procedures);
    while (Object* o = next()) static_cast<FSubroutine*>(o)->ResolveTypes();
}

int FInterFace::NameAndNameEnd(char* buffer, int* last) const
{
    int length = CopyName(buffer);
    *last = nameEnd >= begin ? nameEnd : begin + length - 1;
    return length;
}

void FInterFace::SendToQuarn()
{
    char name[kFNameBufferSize];
    int last;
    // An unnamed interface sends nothing.
    if (NameAndNameEnd(name, &last) == 0) return;
    char moduleName[kFNameBufferSize];
    FModule* module = FAs<FModule>(father);
    if (module) module->CopyName(moduleName);
    // The body part runs from just after the name to the interface's end.
    pi_report_function(name, nullptr, begin, last, last + 1, end, module ? moduleName : nullptr, 0);
}

void FInterFace::SendDeclaration()
{
    char name[kFNameBufferSize];
    int last;
    if (NameAndNameEnd(name, &last) == 0) return;
    pi_report_method(name, nullptr, begin, last, -1, -1, InterfaceAccessFlags());
}

void FInterFace::SendDeclarationUnlessIncluded()
{
    if (!IsFromInclude()) SendDeclaration();
}

uint32_t FInterFace::InterfaceAccessFlags() const
{
    bool isPrivate = IsPrivate();
    if (FModule* module = FAs<FModule>(father)) {
        // An entry in the module's access list overrides the interface's own privacy.
        if (FIdent* entry = module->FindAccess(const_cast<FInterFace*>(this))) isPrivate = entry->IsPrivate();
    }
    return 0x1 | (isPrivate ? cFVarPrivate : cFVarPublic);
}
