#pragma once

#include <cstdint>

#include "FDataUnit.h"

// A COMMON block: its members are its variables. Blocks of the same name and
// members (by member hash) in several units of a file are one block.
class FCommonBlock : public FDataUnit {
    ET_DECLARE_CLASS(FCommonBlock)
public:
    FCommonBlock() = default;
    explicit FCommonBlock(ProtoTag p) : FDataUnit(p) {}
    FCommonBlock(int level, Ident ident, int begin, int end) : FDataUnit(level, ident, begin, end) {}

    void SendToQuarn() override;
    // A member listed twice is kept once (the second is deleted).
    void AddVariable(FVariable* variable) override { AddVariableOnce(variable); }

    // Takes the other block's members and deletes it.
    void AppendMembers(FCommonBlock* other);
    // Members declared in the unit take over the declaration (which leaves
    // the unit); the others get the unit's implicit type.
    void ResolveMembers(ET_Set* unitVariables);
    void TypeMembersByFather();
    uint32_t ComputeHash();
    uint32_t GetHash() const { return memberHash; }

private:
    uint32_t memberHash = 0;
};
