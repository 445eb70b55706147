// FImplicitType: a rule of an IMPLICIT statement.

#include "FImplicitType.h"

#include <cctype>
#include <cstdint>

#include "FVariable.h"

// One IMPLICIT rule: a type and a 32-bit mask of first letters. Rules with the same type are
// equal, so a unit can merge their masks.
ET_DEFINE_CLASS(FImplicitType, Object, "Parsers/fortran/impl/FImplicitType",
                "Parsers/fortran/impl/public/FImplicitType", 26, 38, false)

FImplicitType::FImplicitType(const char* typeName)
{
    SetTypeName(typeName);
}

unsigned FImplicitType::Hash() const
{
    // This hashes the interned text pointer, so equal type names hash alike.
    return unsigned(reinterpret_cast<uintptr_t>(type.Text()));
}

bool FImplicitType::IsEqual(const Object* other) const
{
    if (other == nullptr || !other->IsA()->InheritsFrom(ClassRecord())) return false;
    const FImplicitType* o = static_cast<const FImplicitType*>(other);
    // Two rules without a type are never equal.
    return type.IsSet() && o->type.IsSet() && type == o->type;
}

uint32_t FImplicitType::LetterBit(char c)
{
    int upper = std::toupper(static_cast<unsigned char>(c));
    // Case is ignored and the shift is masked to 0 to 31. For example 'c' becomes 'C', which gives
    // bit 2.
    return uint32_t(1) << ((upper - 'A') & 31);
}

void FImplicitType::AddLetters(char first, char last)
{
    // Compared as signed characters; int keeps the loop finite at 127.
    for (int c = static_cast<signed char>(first); c <= static_cast<signed char>(last); c++)
        letters |= LetterBit(char(c));
}

bool FImplicitType::Covers(const FVariable* variable) const
{
    if (variable == nullptr) return false;
    char name[kFNameBufferSize];
    variable->CopyName(name);
    // The test uses only the variable name's first character.
    return (letters & LetterBit(name[0])) != 0;
}

void FImplicitType::SetTypeName(const char* name)
{
    if (name && *name) type = FTypeBox::Of(name);
}

void FImplicitType::SetTypeBox(FTypeBox box)
{
    if (box.IsSet()) type = box;
}
