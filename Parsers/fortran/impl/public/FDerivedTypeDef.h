#pragma once

#include "FDataUnit.h"

// A derived TYPE, sent as a struct; its variables are the components and its
// private flag is the components' default accessibility.
class FDerivedTypeDef : public FDataUnit {
    ET_DECLARE_CLASS(FDerivedTypeDef)
public:
    FDerivedTypeDef() = default;
    explicit FDerivedTypeDef(ProtoTag p) : FDataUnit(p) {}
    FDerivedTypeDef(int level, Ident ident, int begin, int end) : FDataUnit(level, ident, begin, end) {}

    void SendToQuarn() override;
    // A component declared twice is kept once (the second is deleted).
    void AddVariable(FVariable* variable) override { AddVariableOnce(variable); }
};
