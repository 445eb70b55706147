#pragma once

#include "FReference.h"

class ET_Dictionary;

// USE module [, ONLY:] [local => name, ...]: its identifier is the module's
// name; the renames map local names to the module's names.
class FUseSpecification : public FReference {
    ET_DECLARE_CLASS(FUseSpecification)
public:
    FUseSpecification() = default;
    explicit FUseSpecification(ProtoTag p) : FReference(p) {}
    // Takes the dictionary with its keys and values.
    FUseSpecification(int level, Ident ident, int position, bool only, ET_Dictionary* renames)
        : FReference(level, ident, position), only(only), renames(renames) {}
    ~FUseSpecification() override;
    FUseSpecification(const FUseSpecification&) = delete;
    FUseSpecification& operator=(const FUseSpecification&) = delete;

    void SendToQuarn(FProgramUnit* unit) override;

    bool GetOnly() const { return only; }
    ET_Dictionary* GetRenames() const { return renames; }
    // Joins a second USE of the same module: ONLY stays only when both have
    // it; the other's renames move here (a local name already mapped takes
    // the later mapping). The other owns no renames afterwards.
    void Merge(FUseSpecification* other);
    // The module's name that the local name stands for, or null.
    FIdent* LookupRename(FIdent* name) const;

private:
    bool only = false;
    ET_Dictionary* renames = nullptr;
};
