#pragma once

#include "Container.h"
#include "FDataUnit.h"

class ET_OrdCollection;
class FCommonBlock;
class FDerivedTypeDef;
class FImplicitType;
class FLabel;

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
    virtual void AddLabel(FLabel* label);
    virtual void ResolveTypes() { TypeUntypedVariables(); }
    virtual void ResolveCommonBlocks();
    // Types first, then common blocks, over the unit and what it contains.
    virtual void Resolve();
    virtual bool SendsContainedUnits() const { return false; }
    virtual void SendDerivedTypes();
    virtual void SendLabels();
    virtual void ClearImplicitRules();

    bool HasImplicitNone() const;
    int GetSymbolId() const { return symbolId; }
    void SetSymbolId(int id) { symbolId = id; }

protected:
    // Walks a set or list, calling f on each element as T.
    template <class T, class F>
    static void ForEach(ET_Container* container, F f);

    ET_Set* commonBlocks = nullptr;
    ET_Set* typeDefinitions = nullptr;
    ET_Set* implicitRules = nullptr;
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
