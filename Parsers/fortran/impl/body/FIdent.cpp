// FIdent: a name of the Fortran model.

#include "FIdent.h"

#include <cstring>

#include "FTypeBox.h"
#include "Symbol.h"

// Holds a name as an interned identifier. Hashing and equality use the identifier number, so names
// with equal text match in sets. FTypeBox wraps interned type text.
ET_DEFINE_CLASS(FIdent, Object, "Parsers/fortran/impl/FIdent",
                "Parsers/fortran/impl/public/FIdent", 32, 48, false)

FTypeBox FTypeBox::Of(const char* text)
{
    FTypeBox box;
    // Interning makes equal texts share one pointer, which FImplicitType relies on for its hash.
    box.text = ET_Symbol::Intern(text);
    return box;
}

bool FTypeBox::IsCharacter() const
{
    // This is a prefix test, so "CHARACTER*10" also counts as CHARACTER.
    return text && text[0] == 'C' && std::strncmp(text + 1, "HARACTER", 8) == 0;
}

FIdent::FIdent() : ident(kNoIdent)
{
    SetFlag(cFIdentMainFile);
}

FIdent::FIdent(int level, const char* text) : ident(text ? EnterName(text) : kNoIdent)
{
    if (level <= 0) SetFlag(cFIdentMainFile);
}

FIdent::FIdent(int level, Ident id) : ident(id)
{
    if (level <= 0) SetFlag(cFIdentMainFile);
}

Ident FIdent::EnterName(const char* text)
{
    size_t length = std::strlen(text);
    // Longer names are cut to kFNameBufferSize - 1 characters, so they always fit CopyName's
    // buffer with its terminator.
    if (length > size_t(kFNameBufferSize - 1)) length = kFNameBufferSize - 1;
    return EnterIdent(text, length);
}

unsigned FIdent::Hash() const
{
    // The hash agrees with IsEqual, which compares only identifier numbers.
    return unsigned(ident);
}

bool FIdent::IsEqual(const Object* other) const
{
    const FIdent* o = FAs<FIdent>(const_cast<Object*>(other));
    return o != nullptr && o->ident == ident;
}

int FIdent::CopyName(char* buffer) const
{
    return int(CopyIdentText(ident, buffer, kFNameBufferSize));
}

char* FIdent::NewNameCopy() const
{
    char buffer[kFNameBufferSize];
    int length = CopyName(buffer);
    // The caller owns the copy and frees it with delete[].
    char* copy = new char[length + 1];
    std::memcpy(copy, buffer, length + 1);
    return copy;
}

Ident FIdent::SetNameText(const char* text)
{
    // A null text returns 0. A failed entry (kNoIdent) leaves the current name unchanged.
    if (text == nullptr) return 0;
    Ident id = EnterName(text);
    if (id != kNoIdent) ident = id;
    return id;
}
