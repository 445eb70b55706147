#pragma once

#include "FFunctionRef.h"

class ET_OrdCollection;
class FDerTypeCompRef;

// f(...)%c: the function reference, then the components selected from its
// result.
class FDerTypeFuncRef : public FFunctionRef {
    ET_DECLARE_CLASS(FDerTypeFuncRef)
public:
    FDerTypeFuncRef() = default;
    explicit FDerTypeFuncRef(ProtoTag p) : FFunctionRef(p) {}
    // Takes the component list (innermost first) and its elements.
    FDerTypeFuncRef(int level, Ident ident, int position, int unused, ET_OrdCollection* list);
    ~FDerTypeFuncRef() override;
    FDerTypeFuncRef(const FDerTypeFuncRef&) = delete;
    FDerTypeFuncRef& operator=(const FDerTypeFuncRef&) = delete;

    void SetWriteAccess(bool on) override { writeAccess = on; }
    bool GetWriteAccess() const override { return writeAccess; }
    void SendToQuarn(FProgramUnit* unit) override;

    FDerTypeCompRef* GetChain() const { return chain; }

protected:
    void SetResultType(FTypeBox box) override { resultType = box; }

private:
    FDerTypeCompRef* chain = nullptr;
    FTypeBox resultType;
    bool writeAccess = false;
};
