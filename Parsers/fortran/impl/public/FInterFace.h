#pragma once

#include <cstdint>

#include "FUnit.h"

class ET_Set;
class FSubroutine;

// An interface block: its procedure bodies, and a function record when the
// block has a (generic) name.
class FInterFace : public FUnit {
    ET_DECLARE_CLASS(FInterFace)
public:
    FInterFace() = default;
    explicit FInterFace(ProtoTag p) : FUnit(p) {}
    FInterFace(int level, Ident ident, int begin, int end) : FUnit(level, ident, begin, end), nameEnd(end) {}
    ~FInterFace() override;

    void SendToQuarn() override;
    virtual void ResolveProcedureTypes();
    virtual void SendDeclaration();
    virtual void SendDeclarationUnlessIncluded();

    // False when the interface already holds a procedure of that name: the
    // unit is then not kept by the interface.
    bool AddProcedure(FSubroutine* unit);
    FSubroutine* FindProcedureOf(FIdent* name);
    ET_Set* GetProcedures() const { return procedures; }
    uint32_t InterfaceAccessFlags() const;

private:
    // Name, its length, and the end offset of the name in the records.
    int NameAndNameEnd(char* buffer, int* last) const;

    ET_Set* procedures = nullptr;
    int nameEnd = 0;
};
