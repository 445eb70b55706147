// FModule: modules, their access lists and class records.

#include "FModule.h"

#include "Dictionary.h"
#include "FCommonBlock.h"
#include "FInterFace.h"
#include "FLabel.h"
#include "FReference.h"
#include "FVarOrFuncRef.h"
#include "FVarRefOrStmtFct.h"
#include "FStatementFunction.h"
#include "FSubroutine.h"
#include "FUseSpecification.h"
#include "FVariable.h"
#include "Set.h"
#include "kit/entry_points.h"

// Modules keep a set of access entries from PUBLIC and PRIVATE statements and apply them to
// variables after types are resolved. CollectLookupNames gathers every name that a lookup into the
// module could find. A module is reported as a class whose body declares its procedures and
// interfaces. The procedures and interfaces themselves are sent after the class ends. Like the
// main program, a module discards labels, statement functions and references.
ET_DEFINE_CLASS(FModule, FProgUnitContProc, "Parsers/fortran/impl/FModule",
                "Parsers/fortran/impl/public/FModule", 37, 35, false)

FModule::~FModule()
{
    FreeCollection(accessList);
}

void FModule::AddLabel(FLabel* label)
{
    delete label;
}

void FModule::AddStatementFunction(FStatementFunction* function)
{
    delete function;
}

void FModule::AddReference(FReference* reference)
{
    delete reference;
}

void FModule::AddPendingReference(FVarOrFuncRef* reference)
{
    delete reference;
}

void FModule::AddVarRefOrStmtFct(FVarRefOrStmtFct* candidate)
{
    // The candidate's reference goes with it.
    delete candidate;
}

void FModule::DeclareAccess(ET_Collection* names, bool isPrivate)
{
    if (names == nullptr) return;
    if (accessList == nullptr) accessList = new ET_Set(16);
    // The first declaration of a name wins, and later duplicates are deleted. The set keeps the
    // remaining FIdent objects.
    ForEach<FIdent>(names, [this, isPrivate](FIdent* name) {
        name->SetPrivate(isPrivate);
        if (accessList->Add(name) != nullptr) delete name;
    });
    // Only the container is deleted here, because its elements now live in the access list or have
    // been freed.
    delete names;
}

FIdent* FModule::FindAccess(FIdent* name) const
{
    if (accessList == nullptr || name == nullptr) return nullptr;
    return static_cast<FIdent*>(accessList->Find(name));
}

// Collects the names of the module's procedures, interfaces, variables and common block members,
// and the local names of USE renames. Returns false when a rename key is not an FIdent, which
// means the set may be incomplete.
bool FModule::CollectLookupNames(std::unordered_set<Ident>& names) const
{
    auto add = [&names](ET_Container* set) {
        ForEach<FIdent>(set, [&names](FIdent* n) { names.insert(n->GetIdent()); });
    };
    add(containedProcedures);
    add(interfaces);
    add(variables);
    // Common block members count as names declared by the module.
    ForEach<FCommonBlock>(commonBlocks, [&add](FCommonBlock* block) { add(block->GetVariables()); });
    bool namesOnly = true;
    ForEach<FUseSpecification>(useSpecifications, [&names, &namesOnly](FUseSpecification* use) {
        if (use->GetRenames() == nullptr) return;
        DictionaryIterator next(use->GetRenames());
        while (Object* key = next()) {
            if (FIdent* local = FAs<FIdent>(key))
                names.insert(local->GetIdent());
            else
                namesOnly = false;
        }
    });
    return namesOnly;
}

void FModule::TypesResolvedBelow()
{
    if (variables == nullptr || accessList == nullptr) return;
    ForEach<FVariable>(variables, [this](FVariable* v) {
        // A variable named in the access list takes that entry's privacy over its own.
        if (FIdent* entry = FindAccess(v)) v->SetPrivate(entry->IsPrivate());
    });
}

void FModule::SendToQuarn()
{
    char name[kFNameBufferSize];
    int last;
    NameAndLast(name, &last);
    // The class record spans the module's declarations: variables, labels, types, procedure and
    // interface declarations.
    pi_report_class_begin(name, begin, last);
    FProgramUnit::SendToQuarn();
    ForEach<FSubroutine>(containedProcedures, [](FSubroutine* s) { s->SendDeclarationUnlessIncluded(); });
    ForEach<FInterFace>(interfaces, [](FInterFace* i) { i->SendDeclarationUnlessIncluded(); });
    pi_report_class_end(begin, end);
    // Procedure and interface bodies are sent after the class end record.
    ForEach<FSubroutine>(containedProcedures, [](FSubroutine* s) { s->SendUnlessIncluded(); });
    ForEach<FInterFace>(interfaces, [](FInterFace* i) { i->SendUnlessIncluded(); });
}
