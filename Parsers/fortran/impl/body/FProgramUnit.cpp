// FProgramUnit: declarations of a program unit, implicit typing and the
// merging of its common blocks into the file's shared blocks.

#include "FProgramUnit.h"

#include <vector>

#include "FCommonBlock.h"
#include "FDerivedTypeDef.h"
#include "FImplicitType.h"
#include "FLabel.h"
#include "FSymbolTable.h"
#include "FVariable.h"
#include "OrdColl.h"
#include "Set.h"

ET_DEFINE_CLASS(FProgramUnit, FDataUnit, "Parsers/fortran/impl/FProgramUnit",
                "Parsers/fortran/impl/public/FProgramUnit", 47, 46, false)

FProgramUnit::~FProgramUnit()
{
    if (commonBlocks) {
        if (ownsCommonBlocks) commonBlocks->FreeAll();
        delete commonBlocks;
    }
    if (typeDefinitions) {
        typeDefinitions->FreeAll();
        delete typeDefinitions;
    }
    ClearImplicitRules();
    if (labels) {
        labels->FreeAll();
        delete labels;
    }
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
    if (implicitRules) {
        FImplicitType* none = FSymbolTable::ImplicitNoneIfMade();
        Iter next(implicitRules);
        while (Object* o = next()) {
            FImplicitType* rule = static_cast<FImplicitType*>(o);
            if (rule == none) break;
            if (rule->Covers(variable)) {
                variable->SetType(rule->GetTypeBox());
                return;
            }
        }
    }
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
}

void FProgramUnit::SendToQuarn()
{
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
