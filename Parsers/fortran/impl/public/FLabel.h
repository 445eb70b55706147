#pragma once

#include "FUnit.h"

// A statement label: its name is the label's digits; sent as an enum named
// "unit:label".
class FLabel : public FUnit {
    ET_DECLARE_CLASS(FLabel)
public:
    FLabel() = default;
    explicit FLabel(ProtoTag p) : FUnit(p) {}
    FLabel(int level, Ident ident, int begin, int end) : FUnit(level, ident, begin, end) {}

    void SendToQuarn() override;
};
