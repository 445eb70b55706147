#pragma once

#include "FReference.h"
#include "FTypeBox.h"

// A variable read or written: sent as a dummy argument ("da"), constant
// ("pa"), local ("lv"), function result ("rv"), common member ("block:name")
// or module variable (the module as class text), as its lookup decides.
class FVariableRef : public FReference {
    ET_DECLARE_CLASS(FVariableRef)
public:
    FVariableRef() = default;
    explicit FVariableRef(ProtoTag p) : FReference(p) {}
    FVariableRef(int level, Ident ident, int position) : FReference(level, ident, position) {}
    FVariableRef(const FVariableRef&) = delete;
    FVariableRef& operator=(const FVariableRef&) = delete;

    void SetWriteAccess(bool on) override { writeAccess = on; }
    bool GetWriteAccess() const override { return writeAccess; }
    void SendToQuarn(FProgramUnit* unit) override;
    // The type of the referenced variable, for a reference that selects
    // components from it; a plain variable reference ignores it.
    virtual void SetComponentType(FTypeBox) {}

protected:
    bool writeAccess = false;
};
