// Numbered strings and the list they are kept in.

#include <cstdlib>
#include <cstring>

#include "NumberedString.h"
#include "Strings.h"

// The text is kept as the result of StrSave and released with std::free in the destructor.
NumberedString::NumberedString(int n, const char* t) : text(StrSave(t, -1)), number(n)
{
}

// With Adopt the pointer is kept as given, and the destructor frees it with std::free, so it has
// to come from the malloc family.
NumberedString::NumberedString(int n, char* t, Adopt) : text(t), number(n)
{
}

NumberedString::~NumberedString()
{
    std::free(text);
    text = nullptr;
}

bool NumberedString::IsEqual(const Object* other) const
{
    const NumberedString* o = dynamic_cast<const NumberedString*>(other);
    if (!o) return false;
    // Only the texts are compared: two entries with different numbers but the same text are equal.
    return std::strcmp(Text(), o->Text()) == 0;
}

NumberedStringList::~NumberedStringList() = default;

const char* NumberedStringList::TextOf(int number)
{
    for (int i = 0; i < Count(); i++) {
        // Items that are not NumberedString are skipped rather than read as one.
        const NumberedString* s = dynamic_cast<const NumberedString*>(Items()[i]);
        if (s && s->Number() == number) return s->Text();
    }
    // An unknown number yields "" rather than null, so callers can use the result directly.
    return "";
}
