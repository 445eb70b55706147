#pragma once

#include <string>

#include "FSymbol.h"

// A scoped symbol: it knows the unit that encloses it.
class FUnit : public FSymbol {
    ET_DECLARE_CLASS(FUnit)
public:
    FUnit() = default;
    explicit FUnit(ProtoTag p) : FSymbol(p) {}
    FUnit(int level, Ident ident, int begin, int end) : FSymbol(level, ident, begin, end) {}

    virtual void End(int offset) { SetEnd(offset); }

    FUnit* GetFather() const { return father; }
    void SetFather(FUnit* unit) { father = unit; }

protected:
    FUnit* father = nullptr;
};

// The record name of a symbol scoped by its unit: "father:name" when the
// father has a name, else the name; empty for a symbol without a name.
std::string FScopedRecordName(const FUnit* symbol);
