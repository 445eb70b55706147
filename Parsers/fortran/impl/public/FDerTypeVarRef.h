#pragma once

#include "FVariableRef.h"

class ET_OrdCollection;
class FDerTypeCompRef;

// a%b%c: the variable a, then its component chain.
class FDerTypeVarRef : public FVariableRef {
    ET_DECLARE_CLASS(FDerTypeVarRef)
public:
    FDerTypeVarRef() = default;
    explicit FDerTypeVarRef(ProtoTag p) : FVariableRef(p) {}
    // Takes the component list (innermost first) and its elements.
    FDerTypeVarRef(int level, Ident ident, int position, ET_OrdCollection* list);
    ~FDerTypeVarRef() override;
    FDerTypeVarRef(const FDerTypeVarRef&) = delete;
    FDerTypeVarRef& operator=(const FDerTypeVarRef&) = delete;

    void SendToQuarn(FProgramUnit* unit) override;
    void SetComponentType(FTypeBox box) override { type = box; }

    FDerTypeCompRef* GetChain() const { return chain; }

private:
    FDerTypeCompRef* chain = nullptr;
    FTypeBox type;
};
