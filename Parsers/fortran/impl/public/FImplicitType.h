#pragma once

#include <cstdint>

#include "Class.h"
#include "FTypeBox.h"

class FVariable;

// One rule of an IMPLICIT statement: a type text and the set of first letters
// it covers. Rules are keyed by their type text.
class FImplicitType : public Object {
    ET_DECLARE_CLASS(FImplicitType)
public:
    FImplicitType() = default;
    explicit FImplicitType(ProtoTag p) : Object(p) {}
    FImplicitType(FTypeBox box, uint32_t letters) : type(box), letters(letters) {}
    // A present, non-empty name gives the rule its interned type text.
    explicit FImplicitType(const char* typeName);
    FImplicitType(const FImplicitType&) = delete;
    FImplicitType& operator=(const FImplicitType&) = delete;

    unsigned Hash() const override;
    bool IsEqual(const Object* other) const override;

    static uint32_t LetterBit(char c);
    void AddLetters(char first, char last);
    void AddMask(uint32_t bits) { letters |= bits; }
    uint32_t GetMask() const { return letters; }
    bool Covers(const FVariable* variable) const;

    void SetTypeName(const char* name);
    // An empty box changes nothing.
    void SetTypeBox(FTypeBox box);
    FTypeBox GetTypeBox() const { return type; }

private:
    FTypeBox type;
    uint32_t letters = 0;
};
