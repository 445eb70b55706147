#pragma once

#include "FSubroutine.h"

// A FUNCTION unit: a subroutine with a result type and a result name.
class FFunction : public FSubroutine {
    ET_DECLARE_CLASS(FFunction)
public:
    FFunction() = default;
    explicit FFunction(ProtoTag p) : FSubroutine(p) {}
    // Without a RESULT clause the result identifier is the empty text's.
    FFunction(int level, Ident ident, int begin, int end, FTypeBox resultType, Ident resultIdent);

    // The type of the FUNCTION statement, else that of the result variable,
    // else the unit's implicit type for the result name.
    void DetermineResultType() override;
    FTypeBox GetResultType() const override { return resultType; }
    Ident GetResultIdent() const { return resultIdent; }

private:
    FTypeBox resultType;
    Ident resultIdent = kNoIdent;
};
