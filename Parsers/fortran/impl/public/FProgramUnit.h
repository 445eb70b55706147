#pragma once

#include "Container.h"
#include "FDataUnit.h"

class ET_OrdCollection;
class FCommonBlock;
class FDerivedTypeDef;
class FImplicitType;
class FLabel;
class FModule;
class FReference;
class FStatementFunction;
class FSymbol;
class FUseSpecification;
class FVarOrFuncRef;

// Common base of the program units that own declarations and statements:
// main program, module, subroutine, function, block data.
class FProgramUnit : public FDataUnit {
    ET_DECLARE_CLASS(FProgramUnit)
public:
    FProgramUnit() = default;
    explicit FProgramUnit(ProtoTag p) : FDataUnit(p) {}
    FProgramUnit(int level, Ident ident, int begin, int end) : FDataUnit(level, ident, begin, end) {}
    ~FProgramUnit() override;

    void SendToQuarn() override;
    void ApplyImplicitDefault(FVariable* variable) override;

    // The block that receives the members: the given one, or the unit's
    // earlier block of that name (the given one is then deleted).
    virtual FCommonBlock* AddCommonBlock(FCommonBlock* block);
    // False when the unit already holds a type of that name: the definition
    // is then not kept by the unit.
    virtual bool AddDerivedTypeDef(FDerivedTypeDef* definition);
    virtual void AddImplicitRule(FImplicitType* rule);
    // A second USE of a module merges into the first and is deleted.
    virtual void AddUseSpecification(FUseSpecification* use);
    virtual void AddReference(FReference* reference);
    virtual void AddPendingReference(FVarOrFuncRef* reference);
    virtual void AddLabel(FLabel* label);

    // Name lookups of the references. The used modules are searched in the
    // order of the USE statements, each name mapped through the renames;
    // a USE with ONLY takes part only for the names it lists. One lookup
    // visits each module once, so modules that use each other end.
    virtual FSymbol* FindInUsedModules(FIdent* name, FModule** module);
    virtual FSymbol* FindProcedure(FIdent* name);
    // The procedure of this unit or its hosts, else a top-level subroutine
    // or function of the file.
    virtual FSymbol* FindCallee(FIdent* name);
    virtual FDerivedTypeDef* FindDerivedTypeInUsedModules(FIdent* name);
    virtual FDerivedTypeDef* FindDerivedType(FIdent* name);
    virtual FDerivedTypeDef* FindDerivedTypeInScope(FIdent* name);
    // *use is the USE whose module answered; when none did, the last USE
    // that took part whose module is not in the file (it may declare the
    // name there). A module of the file that does not declare the name is
    // no answer.
    virtual FVariable* FindVariableInUsedModules(FIdent* name, FDataUnit** unit, FUseSpecification** use);
    // The unit's own variable, else a member of its common blocks (*unit
    // is the block, or null when none has it).
    virtual FVariable* FindVariableLocal(FIdent* name, FDataUnit** unit, bool* dummy);
    virtual FVariable* FindVariableInScope(FIdent* name, FDataUnit** unit, bool* dummy, FUseSpecification** use);
    FVariable* FindVariableByIdent(Ident ident, FDataUnit** unit, bool* dummy, FUseSpecification** use);
    virtual FStatementFunction* FindStatementFunction(FIdent*) { return nullptr; }
    FVariable* FindInCommonBlocks(FIdent* name, FCommonBlock** block);

    // Decides what each pending name(...) is.
    virtual void ResolveReferences();
    virtual void ResolveTypes() { TypeUntypedVariables(); }
    virtual void ResolveCommonBlocks();
    virtual void ResolveAllReferences() { ResolveReferences(); }
    // Types, then common blocks, then references, over the unit and what it
    // contains.
    virtual void Resolve();
    virtual bool SendsContainedUnits() const { return false; }
    virtual bool SendsReferences() const { return false; }
    virtual void SendDerivedTypes();
    virtual void SendUseSpecifications();
    virtual void SendReferences();
    virtual void SendLabels();
    virtual void DeletePendingReferences();
    virtual void ClearImplicitRules();

    bool HasImplicitNone() const;
    ET_OrdCollection* GetPendingReferences() const { return pendingReferences; }
    ET_OrdCollection* GetReferences() const { return references; }
    ET_Set* GetUseSpecifications() const { return useSpecifications; }
    int GetSymbolId() const { return symbolId; }
    void SetSymbolId(int id) { symbolId = id; }

protected:
    // Walks a set or list, calling f on each element as T.
    template <class T, class F>
    static void ForEach(ET_Container* container, F f);

    ET_Set* useSpecifications = nullptr;
    ET_Set* commonBlocks = nullptr;
    ET_Set* typeDefinitions = nullptr;
    ET_Set* implicitRules = nullptr;
    ET_OrdCollection* references = nullptr;
    ET_OrdCollection* pendingReferences = nullptr;
    int symbolId = -1;
    ET_OrdCollection* labels = nullptr;
    // The blocks are the unit's own until ResolveCommonBlocks hands them to
    // the symbol table (a unit that is never resolved deletes them itself).
    bool ownsCommonBlocks = true;
};

template <class T, class F>
void FProgramUnit::ForEach(ET_Container* container, F f)
{
    if (container == nullptr) return;
    Iter next(container);
    while (Object* o = next()) f(static_cast<T*>(o));
}
