#pragma once

#include "FProgramUnit.h"

// A BLOCK DATA unit: a "BLOCK DATA" user object when named, and its types;
// its common blocks are sent with the file's blocks.
class FBlockData : public FProgramUnit {
    ET_DECLARE_CLASS(FBlockData)
public:
    FBlockData() = default;
    explicit FBlockData(ProtoTag p) : FProgramUnit(p) {}
    FBlockData(int level, Ident ident, int begin, int end) : FProgramUnit(level, ident, begin, end) {}

    void SendToQuarn() override;
    bool SendsConstants() const override { return false; }
    bool SendsVariables() const override { return false; }
    void AddLabel(FLabel* label) override;
    // A block data unit sends no references: they are deleted.
    void AddReference(FReference* reference) override;
    void ResolveReferences() override { DeletePendingReferences(); }
};
