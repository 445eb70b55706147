#pragma once

#include "FReference.h"

// A call of a statement function of the unit; sent as "unit:name".
class FStmtFctRef : public FReference {
    ET_DECLARE_CLASS(FStmtFctRef)
public:
    FStmtFctRef() = default;
    explicit FStmtFctRef(ProtoTag p) : FReference(p) {}
    FStmtFctRef(int level, Ident ident, int position) : FReference(level, ident, position) {}

    void SendToQuarn(FProgramUnit* unit) override;
};
