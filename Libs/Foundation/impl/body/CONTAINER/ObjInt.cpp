// ET_ObjInt: an observable boxed int.

#include "Stream.h"
#include "ObjInt.h"
#include "Strings.h"

ET_DEFINE_CLASS(ET_ObjInt, Object, "Libs/Foundation/impl/body/CONTAINER/ObjInt", "Libs/Foundation/impl/public/ObjInt",
                __LINE__, 6, false)

ET_ObjInt::~ET_ObjInt() = default;

unsigned ET_ObjInt::Hash() const
{
    // The value itself is the hash, so equal values always hash alike.
    return unsigned(value);
}

bool ET_ObjInt::IsEqual(const Object* other) const
{
    if (!other || !other->IsA()->InheritsFrom(ClassRecord())) return false;
    // Any instance of a subclass with the same value counts as equal.
    return static_cast<const ET_ObjInt*>(other)->value == value;
}

int ET_ObjInt::Compare(const Object* other) const
{
    // Anything but an ET_ObjInt is reported (Guard) rather than read as one.
    const ET_ObjInt* o = static_cast<const ET_ObjInt*>(Guard(const_cast<Object*>(other), ClassRecord()));
    if (!o) return 0;
    // The sign of the difference orders the two: 3 against 5 gives -2. A non-ET_ObjInt compares as
    // 0.
    return value - o->value;
}

const char* ET_ObjInt::AsString() const
{
    return foundation::form("%d", value);
}

int ET_ObjInt::SetValue(int v)
{
    value = v;
    // Each change, including setting the value it already had, sends cPartChanged to dependents.
    Send(-1, cPartChanged, nullptr);
    return value;
}

int ET_ObjInt::Increment()
{
    value++;
    Send(-1, cPartChanged, nullptr);
    return value;
}

int ET_ObjInt::Decrement()
{
    value--;
    Send(-1, cPartChanged, nullptr);
    return value;
}

OStream& ET_ObjInt::PrintOn(OStream& os)
{
    Object::PrintOn(os);
    // A trailing space separates the value from what follows. ReadFrom reads it back without
    // sending any change.
    return os << value << ' ';
}

IStream& ET_ObjInt::ReadFrom(IStream& is)
{
    Object::ReadFrom(is);
    return is >> value;
}
