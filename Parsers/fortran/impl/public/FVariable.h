#pragma once

#include <cstdint>
#include <string>

#include "FSymbol.h"
#include "FTypeBox.h"

// Attribute word of a variable: the rank in bits 0-2, then flags.
constexpr uint32_t cFVarRankMask = 0x7;
constexpr uint32_t cFVarConstant = 0x8;
constexpr uint32_t cFVarPrivate = 0x10;
constexpr uint32_t cFVarPublic = 0x20;
constexpr uint32_t cFVarExternal = 0x40;
constexpr uint32_t cFVarPointer = 0x80;
// The flags that join when two declarations of one name merge.
constexpr uint32_t cFVarMergedFlags = 0xF8;

// One declared data entity: its type text, rank and attributes.
class FVariable : public FSymbol {
    ET_DECLARE_CLASS(FVariable)
public:
    FVariable() = default;
    explicit FVariable(ProtoTag p) : FSymbol(p) {}
    FVariable(int level, Ident ident, int begin, int end, uint32_t attributes = 0, int rank = 0,
              FTypeBox type = FTypeBox());

    void SendToQuarn() override;
    // A variable record; with a scope text its name is "scope:name".
    virtual void SendWithScope(const char* scope);
    virtual void SendWithScopeUnlessIncluded(const char* scope);

    uint32_t GetAttributes() const { return attributes; }
    void SetAttributes(uint32_t word) { attributes = word; }
    // Joins the flags; the rank is taken only when this variable has none.
    void AddAttributes(uint32_t bits);
    // Clamped to 0..7.
    void SetRank(int n);
    void SetRankIfNone(int n);
    int GetRank() const { return int(attributes & cFVarRankMask); }
    bool IsArray() const { return GetRank() != 0; }

    void SetType(FTypeBox box) { type = box; }
    void SetTypeText(const char* text) { type = FTypeBox::Of(text); }
    FTypeBox GetType() const { return type; }

    bool IsConstant() const { return (attributes & cFVarConstant) != 0; }
    bool IsPrivateAttr() const { return (attributes & cFVarPrivate) != 0; }
    bool IsPublicAttr() const { return (attributes & cFVarPublic) != 0; }
    bool IsExternal() const { return (attributes & cFVarExternal) != 0; }
    bool IsCharacter() const;

    // "TYPE(:,:)" for a typed array of rank 2 and so on; empty otherwise.
    std::string ArrayTypeText() const;
    // ArrayTypeText for an array, else the type text; empty without type.
    std::string RecordTypeText() const;
    uint32_t AccessFlags() const;

private:
    uint32_t attributes = 0;
    FTypeBox type;
};
