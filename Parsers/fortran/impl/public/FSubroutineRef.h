#pragma once

#include "FReference.h"
#include "FTypeBox.h"

class FSubroutine;

// CALL name: sent with the name of the module that holds the callee as
// class text, or as "if name" for an intrinsic that the file does not
// define.
class FSubroutineRef : public FReference {
    ET_DECLARE_CLASS(FSubroutineRef)
public:
    FSubroutineRef() = default;
    explicit FSubroutineRef(ProtoTag p) : FReference(p) {}
    // The last argument is not kept.
    FSubroutineRef(int level, Ident ident, int position, int) : FReference(level, ident, position) {}
    FSubroutineRef(const FSubroutineRef&) = delete;
    FSubroutineRef& operator=(const FSubroutineRef&) = delete;

    void SendToQuarn(FProgramUnit* unit) override;
    // Whether the name is an intrinsic of this kind of reference.
    virtual bool IsIntrinsic(const char* name) const { return IsIntrinsicSubroutine(name); }

    // Any letter case; null or a name over 99 characters is no intrinsic.
    static bool IsIntrinsicSubroutine(const char* name);
    static bool IsIntrinsicFunction(const char* name);

protected:
    // The result type of a module function that the reference calls.
    virtual void SetResultType(FTypeBox) {}
};
