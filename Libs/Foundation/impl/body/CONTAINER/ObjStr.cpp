// ObjString: a boxed copy of a C string.

#include <cstdlib>
#include <cstring>

#include "ObjStr.h"
#include "Strings.h"

ET_DEFINE_CLASS(ObjString, Object, "Libs/Foundation/impl/body/CONTAINER/ObjStr", "Libs/Foundation/impl/public/ObjStr",
                __LINE__, 6, false)

ObjString::ObjString(const char* t) : text(StrSave(t ? t : "", -1))
{
}

// The text is always released with std::free.
ObjString::~ObjString()
{
    std::free(text);
    text = nullptr;
}

void ObjString::CloneStateFrom(const ObjString& src)
{
    // The old text is released before the source's text is copied.
    std::free(text);
    text = StrSave(src.Str(), -1);
}

unsigned ObjString::Hash() const
{
    // Only the length is hashed, so equal strings always hash alike, and strings of equal length
    // share a bucket value.
    return unsigned(std::strlen(Str()));
}

bool ObjString::IsEqual(const Object* other) const
{
    if (!other || !other->IsA()->InheritsFrom(ClassRecord())) return false;
    // Any subclass instance with the same characters is equal.
    return std::strcmp(Str(), static_cast<const ObjString*>(other)->Str()) == 0;
}
