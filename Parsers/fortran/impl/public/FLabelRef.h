#pragma once

#include "FReference.h"

// A statement label jumped to or named; sent as "unit:label".
class FLabelRef : public FReference {
    ET_DECLARE_CLASS(FLabelRef)
public:
    FLabelRef() = default;
    explicit FLabelRef(ProtoTag p) : FReference(p) {}
    FLabelRef(int level, Ident ident, int position) : FReference(level, ident, position) {}

    void SendToQuarn(FProgramUnit* unit) override;
};
