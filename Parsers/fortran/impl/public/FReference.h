#pragma once

#include <cstdint>

#include "FIdent.h"

class FProgramUnit;

// Flags of the member references that the references send.
constexpr uint32_t cFRefRead = 0x401000;
constexpr uint32_t cFRefWritten = 0x801000;
constexpr uint32_t cFRefExternal = 0x800800;
constexpr uint32_t cFRefUse = 0xC20000;
constexpr uint32_t cFRefLabel = 0x408000;
constexpr uint32_t cFRefStatementFunction = 0x402000;
constexpr uint32_t cFRefCall = 0x400800;

// One use of a name inside a program unit. The unit keeps it until it is
// resolved; when the unit sends itself, the reference becomes a member
// reference of the unit's function in the request's cross-reference file.
class FReference : public FIdent {
    ET_DECLARE_CLASS(FReference)
public:
    FReference() = default;
    explicit FReference(ProtoTag p) : FIdent(p) {}
    // position: 1-based character position of the referencing name.
    FReference(int level, Ident ident, int position) : FIdent(level, ident), position(position) {}
    FReference(const FReference&) = delete;
    FReference& operator=(const FReference&) = delete;

    virtual void SetWriteAccess(bool on);
    virtual bool GetWriteAccess() const;
    // The position relative to the unit's begin; 0 before the begin or
    // without a unit.
    virtual int RelativeOffset(const FProgramUnit* unit) const;
    virtual void SendToQuarn(FProgramUnit* unit);
    // Nothing for a reference made in an included file.
    virtual void SendUnlessIncluded(FProgramUnit* unit);

    int GetPosition() const { return position; }
    // 1 for a reference from an included file, else 0.
    int FileLevel() const { return IsFromInclude() ? 1 : 0; }

protected:
    // One member reference of the unit's function at this reference's offset.
    void SendMember(FProgramUnit* unit, const char* name, uint32_t flags, const char* classText) const;

    int position = 0;
};
