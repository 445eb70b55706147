#pragma once

#include "FUnit.h"

// A statement function name(arguments) = expression, sent as a macro named
// "unit:name" (or by its own name in an unnamed unit).
class FStatementFunction : public FUnit {
    ET_DECLARE_CLASS(FStatementFunction)
public:
    FStatementFunction() = default;
    explicit FStatementFunction(ProtoTag p) : FUnit(p) {}
    FStatementFunction(int level, Ident ident, int begin, int end) : FUnit(level, ident, begin, end) {}

    void SendToQuarn() override;
};
