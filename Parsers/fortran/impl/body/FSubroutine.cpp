// FSubroutine: subroutine units, their parameters and function records.

#include "FSubroutine.h"

#include "FInterFace.h"
#include "FModule.h"
#include "FVariable.h"
#include "Set.h"
#include "kit/entry_points.h"

ET_DEFINE_CLASS(FSubroutine, FProgUnitContProc, "Parsers/fortran/impl/FSubroutine",
                "Parsers/fortran/impl/public/FSubroutine", 30, 35, false)

FSubroutine::~FSubroutine()
{
    // Both sets are freed together with the dummies they hold.
    FreeCollection(dummyArguments);
    FreeCollection(entryDummies);
}

void FSubroutine::AddDummyArguments(ET_Collection* list)
{
    if (list == nullptr) return;
    // The set is made on first use. The caller's list is consumed: each element goes to the set or
    // is deleted, and then the list object is deleted.
    if (dummyArguments == nullptr) dummyArguments = new ET_Set(16);
    ForEach<Object>(list, [this](Object* o) {
        // A non-null answer from Add means the set did not take o, as for a name listed twice, so
        // o is deleted here.
        if (dummyArguments->Add(o) != nullptr) delete o;
    });
    delete list;
}

void FSubroutine::AddEntryDummies(ET_Collection* list)
{
    if (list == nullptr) return;
    if (entryDummies == nullptr) entryDummies = new ET_Set(16);
    ForEach<Object>(list, [this](Object* o) {
        // A dummy of an ENTRY that is already among the SUBROUTINE statement's dummies is deleted,
        // so a name is held in at most one of the two sets.
        bool own = dummyArguments != nullptr && dummyArguments->Find(o) != nullptr;
        if (own || entryDummies->Add(o) != nullptr) delete o;
    });
    delete list;
}

void FSubroutine::TypeDummyArguments()
{
    TypeDummies(dummyArguments);
    TypeDummies(entryDummies);
}

void FSubroutine::TypeDummies(ET_Set* dummies)
{
    if (dummies == nullptr) return;
    ForEach<FVariable>(dummies, [this](FVariable* a) {
        // A declaration of the dummy among the unit's variables is folded into the dummy and
        // removed from the variables, so the name does not also stay as a local. An untyped
        // declaration leaves the dummy with the implicit default.
        if (FVariable* d = FindVariable(a)) {
            variables->Remove(d);
            if (d->GetType().IsSet())
                a->SetType(d->GetType());
            else
                ApplyImplicitDefault(a);
            a->AddAttributes(d->GetAttributes());
            delete d;
            return;
        }
        // An undeclared dummy takes the result type of a same-named procedure from the unit's
        // interfaces, else the implicit default.
        FSubroutine* p = FindInInterfaces(a);
        if (p && p->GetResultType().IsSet())
            a->SetType(p->GetResultType());
        else
            ApplyImplicitDefault(a);
    });
}

FVariable* FSubroutine::FindVariableLocal(FIdent* name, FDataUnit** unit, bool* dummy)
{
    // Ordinary variables are searched first. Among dummies, those of the SUBROUTINE statement are
    // searched before those of ENTRY statements.
    if (FVariable* v = FProgUnitContProc::FindVariableLocal(name, unit, dummy)) return v;
    if (name == nullptr) return nullptr;
    FVariable* argument = nullptr;
    for (ET_Set* dummies : {dummyArguments, entryDummies}) {
        if (argument == nullptr && dummies != nullptr) argument = static_cast<FVariable*>(dummies->Find(name));
    }
    // unit and dummy are written only when a dummy is found.
    if (argument) {
        *dummy = true;
        *unit = this;
    }
    return argument;
}

bool FSubroutine::SendsContainedUnits() const
{
    // Contained units are sent for top-level procedures and for procedures held directly in a
    // module.
    return father == nullptr || FAs<FModule>(father) != nullptr;
}

bool FSubroutine::ModuleName(char* buffer) const
{
    FModule* module = FAs<FModule>(father);
    if (module == nullptr) return false;
    module->CopyName(buffer);
    return true;
}

void FSubroutine::SendToQuarn()
{
    char name[kFNameBufferSize];
    char moduleName[kFNameBufferSize];
    int last;
    int length = NameAndLast(name, &last);
    bool inModule = ModuleName(moduleName);
    FTypeBox result = GetResultType();
    // Example: name "FOO" at begin 200 gives last 202 and a third position of 203. An empty name
    // gives begin + 1.
    int id = pi_report_function(name, result.Text(), begin, last, length > 0 ? begin + length : begin + 1, end,
                                inModule ? moduleName : nullptr, 0);
    // The id is stored before the contents are sent, so the member references sent from them can
    // carry it.
    SetSymbolId(id);
    SendDummyArguments();
    FProgUnitContProc::SendToQuarn();
}

void FSubroutine::SendDummyArguments()
{
    // Only the SUBROUTINE statement's dummies are sent. An empty type text is sent as null.
    ForEach<FVariable>(dummyArguments, [](FVariable* a) {
        char name[kFNameBufferSize];
        a->CopyName(name);
        std::string type = a->RecordTypeText();
        pi_report_parameter(name, type.empty() ? nullptr : type.c_str(), a->GetBegin(), a->GetEnd());
    });
}

void FSubroutine::SendDeclaration()
{
    char name[kFNameBufferSize];
    int last;
    NameAndLast(name, &last);
    // The declaration form has no name-end or body extent, so both are sent as -1.
    pi_report_method(name, GetResultType().Text(), begin, last, -1, -1, ProcedureAccessFlags());
    SendDummyArguments();
}

void FSubroutine::SendDeclarationUnlessIncluded()
{
    if (!IsFromInclude()) SendDeclaration();
}

uint32_t FSubroutine::ProcedureAccessFlags() const
{
    bool isPrivate = IsPrivate();
    if (FModule* module = FAs<FModule>(father)) {
        // An access statement of the enclosing module that names this procedure overrides the
        // procedure's own private flag.
        if (FIdent* entry = module->FindAccess(const_cast<FSubroutine*>(this))) isPrivate = entry->IsPrivate();
    }
    return isPrivate ? cFVarPrivate : cFVarPublic;
}
