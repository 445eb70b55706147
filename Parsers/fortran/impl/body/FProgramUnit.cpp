// FProgramUnit: declarations of a program unit, implicit typing and the
// merging of its common blocks into the file's shared blocks.

#include "FProgramUnit.h"

#include <cstdint>
#include <vector>

#include "FCommonBlock.h"
#include "FDerTypeFuncRef.h"
#include "FDerTypeVarRef.h"
#include "FDerivedTypeDef.h"
#include "FImplicitType.h"
#include "FLabel.h"
#include "FModule.h"
#include "FProgUnitContProc.h"
#include "FStatementFunction.h"
#include "FStmtFctRef.h"
#include "FSubroutine.h"
#include "FSymbolTable.h"
#include "FUseSpecification.h"
#include "FVarOrFuncRef.h"
#include "FVariable.h"
#include "OrdColl.h"
#include "Set.h"

ET_DEFINE_CLASS(FProgramUnit, FDataUnit, "Parsers/fortran/impl/FProgramUnit",
                "Parsers/fortran/impl/public/FProgramUnit", 47, 46, false)

namespace {

void FreeList(ET_OrdCollection*& list)
{
    FreeCollection(list);
    list = nullptr;
}

// The modules one lookup through used modules has visited: a module that
// uses itself, or two that use each other, are searched once. Each lookup
// has a number of its own, and a module keeps the number of the last one
// that visited it.
class ModuleLookup {
public:
    ModuleLookup()
    {
        if (depth++ == 0) ++current;
    }
    ~ModuleLookup() { --depth; }
    ModuleLookup(const ModuleLookup&) = delete;
    ModuleLookup& operator=(const ModuleLookup&) = delete;

    // True when no lookup is under way.
    static bool IsOutermost() { return depth == 0; }
    // False when the module was visited before in this lookup.
    static bool Visit(FModule* module) { return module->MarkVisited(current); }

private:
    static int depth;
    static uint64_t current;
};

int ModuleLookup::depth = 0;
uint64_t ModuleLookup::current = 0;

}  // namespace

FProgramUnit::~FProgramUnit()
{
    FreeCollection(useSpecifications);
    if (commonBlocks) {
        if (ownsCommonBlocks) commonBlocks->FreeAll();
        delete commonBlocks;
    }
    FreeCollection(typeDefinitions);
    ClearImplicitRules();
    FreeList(references);
    FreeList(pendingReferences);
    FreeList(labels);
}

void FProgramUnit::AddUseSpecification(FUseSpecification* use)
{
    if (use == nullptr) return;
    if (useSpecifications == nullptr) useSpecifications = new ET_Set(16);
    if (Object* known = useSpecifications->Find(use)) {
        static_cast<FUseSpecification*>(known)->Merge(use);
        delete use;
        return;
    }
    useSpecifications->Add(use);
}

void FProgramUnit::AddReference(FReference* reference)
{
    if (reference == nullptr) return;
    if (references == nullptr) references = new ET_OrdCollection(1);
    references->Add(reference);
}

void FProgramUnit::AddPendingReference(FVarOrFuncRef* reference)
{
    if (reference == nullptr) return;
    if (pendingReferences == nullptr) pendingReferences = new ET_OrdCollection(1);
    pendingReferences->Add(reference);
}

void FProgramUnit::DeletePendingReferences()
{
    FreeList(pendingReferences);
}

FCommonBlock* FProgramUnit::AddCommonBlock(FCommonBlock* block)
{
    if (block == nullptr) return nullptr;
    block->SetFather(this);
    if (commonBlocks == nullptr) commonBlocks = new ET_Set(16);
    if (Object* known = commonBlocks->Find(block)) {
        FCommonBlock* earlier = static_cast<FCommonBlock*>(known);
        earlier->AppendMembers(block);
        return earlier;
    }
    commonBlocks->Add(block);
    return block;
}

bool FProgramUnit::AddDerivedTypeDef(FDerivedTypeDef* definition)
{
    if (definition == nullptr) return false;
    definition->SetFather(this);
    if (typeDefinitions == nullptr) typeDefinitions = new ET_Set(16);
    return typeDefinitions->Add(definition) == nullptr;
}

void FProgramUnit::AddImplicitRule(FImplicitType* rule)
{
    if (rule == nullptr) return;
    FImplicitType* none = FSymbolTable::ImplicitNoneIfMade();
    if (implicitRules == nullptr) {
        implicitRules = new ET_Set(16);
        implicitRules->Add(rule);
        return;
    }
    if (rule == none) {
        ClearImplicitRules();
        implicitRules = new ET_Set(16);
        implicitRules->Add(none);
        return;
    }
    if (HasImplicitNone()) {
        delete rule;
        return;
    }
    if (Object* known = implicitRules->Find(rule)) {
        static_cast<FImplicitType*>(known)->AddMask(rule->GetMask());
        delete rule;
        return;
    }
    if (implicitRules->Add(rule) != nullptr) delete rule;
}

void FProgramUnit::ClearImplicitRules()
{
    if (implicitRules == nullptr) return;
    FImplicitType* none = FSymbolTable::ImplicitNoneIfMade();
    ForEach<FImplicitType>(implicitRules, [none](FImplicitType* r) {
        if (r != none) delete r;
    });
    delete implicitRules;
    implicitRules = nullptr;
}

bool FProgramUnit::HasImplicitNone() const
{
    return implicitRules && implicitRules->Find(FSymbolTable::ImplicitNoneIfMade()) != nullptr;
}

void FProgramUnit::AddLabel(FLabel* label)
{
    if (label == nullptr) return;
    label->SetFather(this);
    if (labels == nullptr) labels = new ET_OrdCollection(1);
    labels->Add(label);
}

void FProgramUnit::ApplyImplicitDefault(FVariable* variable)
{
    if (variable == nullptr || variable->IsExternal()) return;
    bool none = false;
    if (implicitRules) {
        FImplicitType* noneRule = FSymbolTable::ImplicitNoneIfMade();
        Iter next(implicitRules);
        while (Object* o = next()) {
            FImplicitType* rule = static_cast<FImplicitType*>(o);
            if (rule == noneRule) {
                none = true;
                break;
            }
            if (rule->Covers(variable)) {
                variable->SetType(rule->GetTypeBox());
                return;
            }
        }
    }
    // A letter for which a contained procedure has no rule of its own
    // follows its host's rules.
    FProgramUnit* host = FAs<FProgramUnit>(father);
    if (host && !none)
        host->ApplyImplicitDefault(variable);
    else
        ApplyDefaultRule(variable);
}

void FProgramUnit::ResolveCommonBlocks()
{
    // Once resolved, the set holds the file's shared blocks, which belong to
    // the symbol table: a second pass must not merge (and delete) them again.
    if (commonBlocks == nullptr || !ownsCommonBlocks) return;
    FSymbolTable* table = FSymbolTable::Instance();
    // Blocks that merge into an earlier one are deleted: walk a copy.
    std::vector<FCommonBlock*> own;
    ForEach<FCommonBlock>(commonBlocks, [&own](FCommonBlock* block) { own.push_back(block); });
    ET_Set* shared = new ET_Set(16);
    for (FCommonBlock* block : own) {
        block->ResolveMembers(variables);
        block->ComputeHash();
        if (FCommonBlock* same = table->FindCommonBlock(block)) {
            delete block;
            shared->Add(same);
        } else {
            table->RegisterCommonBlock(block);
            shared->Add(block);
        }
    }
    delete commonBlocks;
    commonBlocks = shared;
    ownsCommonBlocks = false;
}

void FProgramUnit::Resolve()
{
    ResolveTypes();
    ResolveCommonBlocks();
    ResolveAllReferences();
}

// ---- lookups ----------------------------------------------------------------

namespace {

// The USEs of the lookups under way, outermost first: a lookup takes its
// unit's USEs from the set before it visits their modules, so that no walk
// of a set stays active while a lookup goes deeper (every active walk makes
// the end of any other walk cost more).
std::vector<FUseSpecification*> gUsesUnderWay;

class UsesOfLookup {
public:
    explicit UsesOfLookup(ET_Set* uses) : first(gUsesUnderWay.size())
    {
        Iter next(uses);
        while (Object* o = next()) gUsesUnderWay.push_back(static_cast<FUseSpecification*>(o));
    }
    ~UsesOfLookup() { gUsesUnderWay.resize(first); }
    UsesOfLookup(const UsesOfLookup&) = delete;
    UsesOfLookup& operator=(const UsesOfLookup&) = delete;

    size_t Begin() const { return first; }
    // The end of this lookup's USEs: deeper lookups add theirs after it
    // and take them away before they return.
    size_t End() const { return gUsesUnderWay.size(); }

private:
    size_t first;
};

// Calls visit (use, module or null, name to search) for each USE that takes
// part in the lookup of name, until visit answers true.
template <class F>
bool ForEachUsedModule(ET_Set* uses, FIdent* name, F visit)
{
    if (uses == nullptr || name == nullptr) return false;
    FSymbolTable* table = FSymbolTable::Instance();
    UsesOfLookup own(uses);
    for (size_t i = own.Begin(), end = own.End(); i < end; ++i) {
        FUseSpecification* use = gUsesUnderWay[i];
        FIdent* mapped = use->LookupRename(name);
        if (use->GetOnly() && mapped == nullptr) continue;
        if (visit(use, table->FindModule(use), mapped ? mapped : name)) return true;
    }
    return false;
}

}  // namespace

FVariable* FProgramUnit::FindInCommonBlocks(FIdent* name, FCommonBlock** block)
{
    *block = nullptr;
    if (commonBlocks == nullptr || name == nullptr) return nullptr;
    Iter next(commonBlocks);
    while (Object* o = next()) {
        FCommonBlock* b = static_cast<FCommonBlock*>(o);
        if (FVariable* member = b->FindVariable(name)) {
            *block = b;
            return member;
        }
    }
    return nullptr;
}

FVariable* FProgramUnit::FindVariableLocal(FIdent* name, FDataUnit** unit, bool* dummy)
{
    *dummy = false;
    if (FVariable* v = FindVariable(name)) {
        *unit = this;
        return v;
    }
    FCommonBlock* block = nullptr;
    FVariable* member = FindInCommonBlocks(name, &block);
    *unit = block;
    return member;
}

FVariable* FProgramUnit::FindVariableInUsedModules(FIdent* name, FDataUnit** unit, FUseSpecification** use)
{
    FVariable* found = nullptr;
    ForEachUsedModule(useSpecifications, name, [&](FUseSpecification* u, FModule* module, FIdent* searched) {
        // A module that is not in the file may declare the name: its USE is
        // the best answer there is. A module of the file that does not
        // declare it is no answer at all.
        if (module == nullptr) {
            *use = u;
            return false;
        }
        bool dummy;
        found = module->FindVariableLocal(searched, unit, &dummy);
        if (found) *use = u;
        return found != nullptr;
    });
    return found;
}

// The lookups in scope go from the unit out through its hosts, as far as
// units nest: a loop, not a call per host.

FVariable* FProgramUnit::FindVariableInScope(FIdent* name, FDataUnit** unit, bool* dummy, FUseSpecification** use)
{
    for (FProgramUnit* scope = this; scope != nullptr; scope = FAs<FProgramUnit>(scope->father)) {
        if (FVariable* v = scope->FindVariableLocal(name, unit, dummy)) return v;
        if (FVariable* v = scope->FindVariableInUsedModules(name, unit, use)) return v;
    }
    return nullptr;
}

FVariable* FProgramUnit::FindVariableByIdent(Ident id, FDataUnit** unit, bool* dummy, FUseSpecification** use)
{
    FIdent name(1, id);
    return FindVariableInScope(&name, unit, dummy, use);
}

FSymbol* FProgramUnit::FindInUsedModules(FIdent* name, FModule** module)
{
    // A lookup that begins here with names that no module of the file
    // declares or renames keeps them through every module it walks, and
    // finds nothing: the walk, as long as the USEs go deep, is not needed.
    // (Only a whole lookup: one under way skips the modules it has seen.)
    if (ModuleLookup::IsOutermost()) {
        FSymbolTable* table = FSymbolTable::Instance();
        if (!ForEachUsedModule(useSpecifications, name, [table](FUseSpecification*, FModule* m, FIdent* searched) {
                return m != nullptr && table->ModulesMayAnswer(searched);
            }))
            return nullptr;
    }
    ModuleLookup lookup;
    FSymbol* found = nullptr;
    ForEachUsedModule(useSpecifications, name, [&](FUseSpecification*, FModule* m, FIdent* searched) {
        if (m == nullptr || !ModuleLookup::Visit(m)) return false;
        found = m->FindProcedure(searched);
        if (found) *module = m;
        return found != nullptr;
    });
    return found;
}

FSymbol* FProgramUnit::FindProcedure(FIdent* name)
{
    FDataUnit* unit = nullptr;
    bool dummy = false;
    FVariable* v = FindVariableLocal(name, &unit, &dummy);
    if (v && v->IsExternal()) return v;
    FModule* module = nullptr;
    return FindInUsedModules(name, &module);
}

FSymbol* FProgramUnit::FindCallee(FIdent* name)
{
    for (FProgramUnit* scope = this; scope != nullptr; scope = FAs<FProgramUnit>(scope->father))
        if (FSymbol* p = scope->FindProcedure(name)) return p;
    return FSymbolTable::Instance()->FindSubroutine(name);
}

FDerivedTypeDef* FProgramUnit::FindDerivedTypeInUsedModules(FIdent* name)
{
    ModuleLookup lookup;
    FDerivedTypeDef* found = nullptr;
    ForEachUsedModule(useSpecifications, name, [&](FUseSpecification*, FModule* m, FIdent* searched) {
        if (m == nullptr || !ModuleLookup::Visit(m)) return false;
        found = m->FindDerivedType(searched);
        return found != nullptr;
    });
    return found;
}

FDerivedTypeDef* FProgramUnit::FindDerivedType(FIdent* name)
{
    if (typeDefinitions && name)
        if (Object* d = typeDefinitions->Find(name)) return static_cast<FDerivedTypeDef*>(d);
    return FindDerivedTypeInUsedModules(name);
}

FDerivedTypeDef* FProgramUnit::FindDerivedTypeInScope(FIdent* name)
{
    for (FProgramUnit* scope = this; scope != nullptr; scope = FAs<FProgramUnit>(scope->father))
        if (FDerivedTypeDef* d = scope->FindDerivedType(name)) return d;
    return nullptr;
}

// ---- resolution -------------------------------------------------------------

void FProgramUnit::ResolveReferences()
{
    if (pendingReferences == nullptr) return;
    Iter next(pendingReferences);
    while (Object* o = next()) {
        FVarOrFuncRef* pending = static_cast<FVarOrFuncRef*>(o);
        int level = pending->FileLevel();
        Ident id = pending->GetIdent();
        int position = pending->GetPosition();
        FDataUnit* unit = nullptr;
        bool dummy = false;
        FUseSpecification* use = nullptr;
        FVariable* v = FindVariableInScope(pending, &unit, &dummy, &use);
        // A procedure that an interface body of the declaring unit describes
        // is called, CHARACTER-valued or not; so is any name ( ), and a
        // scalar CHARACTER name whose list holds no range (no substring).
        FProgUnitContProc* declaring = FAs<FProgUnitContProc>(unit);
        bool procedure = pending->IsWithoutArguments() || (declaring && declaring->FindInInterfaces(pending)) ||
                         (v && pending->IsNoSubstring() && v->IsCharacter() && !v->IsArray());
        FReference* resolved;
        if (v && !v->IsExternal() && !procedure && (v->IsArray() || v->IsCharacter())) {
            if (pending->HasArguments())
                resolved = new FDerTypeVarRef(level, id, position, pending->TakeArguments());
            else
                resolved = new FVariableRef(level, id, position);
            resolved->SetWriteAccess(pending->GetWriteAccess());
        } else if (FindStatementFunction(pending)) {
            resolved = new FStmtFctRef(level, id, position);
        } else if (pending->HasArguments()) {
            resolved = new FDerTypeFuncRef(level, id, position, 0, pending->TakeArguments());
            resolved->SetWriteAccess(pending->GetWriteAccess());
        } else {
            resolved = new FFunctionRef(level, id, position, 0);
        }
        AddReference(resolved);
    }
    DeletePendingReferences();
}

// ---- records ----------------------------------------------------------------

void FProgramUnit::SendUseSpecifications()
{
    ForEach<FUseSpecification>(useSpecifications, [this](FUseSpecification* u) { u->SendUnlessIncluded(this); });
}

void FProgramUnit::SendReferences()
{
    SendUseSpecifications();
    ForEach<FReference>(references, [this](FReference* r) { r->SendUnlessIncluded(this); });
}

void FProgramUnit::SendToQuarn()
{
    if (SendsReferences()) SendReferences();
    FDataUnit::SendToQuarn();
    SendLabels();
    SendDerivedTypes();
}

void FProgramUnit::SendDerivedTypes()
{
    ForEach<FDerivedTypeDef>(typeDefinitions, [](FDerivedTypeDef* d) { d->SendUnlessIncluded(); });
}

void FProgramUnit::SendLabels()
{
    ForEach<FLabel>(labels, [](FLabel* l) { l->SendUnlessIncluded(); });
}
