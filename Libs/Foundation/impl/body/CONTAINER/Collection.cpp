// ET_Collection: the protocol of containers with single-element add and remove,
// written on top of MakeIterator, Add and Remove.

#include <climits>
#include <cstdarg>

#include "Stream.h"
#include "Collection.h"
#include "SlotHelpers.h"

ET_DEFINE_CLASS(ET_Collection, ET_Container, "Libs/Foundation/impl/body/CONTAINER/Collection",
                "Libs/Foundation/impl/public/Collection", __LINE__, 12, true)

ET_DEFINE_CLASS(ET_DeletedObject, Object, "Libs/Foundation/impl/body/CONTAINER/Collection",
                "Libs/Foundation/impl/public/Collection", __LINE__, 44, false)

void ET_Collection::FreeAll()
{
    // The walk survives the removals through the iterator adjustment.
    Iter next(this);
    // The object Remove hands back is the one freed, together with what it holds; a null result
    // leaves nothing to delete.
    while (Object* e = next()) {
        Object* r = Remove(e);
        if (r) {
            r->FreeAll();
            delete r;
        }
    }
}

Object* ET_Collection::Clone() const
{
    // A shallow copy: a fresh container of the same class that holds the same element pointers.
    ET_Collection* copy = static_cast<ET_Collection*>(NewOfMyClass());
    if (copy) copy->AddAll(const_cast<ET_Collection*>(this));
    return copy;
}

// The argument is ignored. Elements are removed but not deleted.
void ET_Collection::Empty(int)
{
    Iter next(this);
    while (Object* e = next()) Remove(e);
}

Object* ET_Collection::Add(Object*)
{
    // Reports the abstract call and adds nothing; every concrete collection must supply Add,
    // Remove and RemovePtr.
    AbstractMethod("Add");
    return nullptr;
}

Object* ET_Collection::Remove(Object*)
{
    AbstractMethod("Remove");
    return nullptr;
}

Object* ET_Collection::RemovePtr(Object*)
{
    AbstractMethod("RemovePtr");
    return nullptr;
}

// other may be any container class; its elements are added one at a time through this class's Add.
void ET_Collection::AddAll(ET_Container* other)
{
    if (!other) return;
    Iter next(other);
    while (Object* e = next()) Add(e);
}

void ET_Collection::RemoveAll(ET_Container* other)
{
    if (!other) return;
    Iter next(other);
    while (Object* e = next()) Remove(e);
}

void ET_Collection::RemoveAllPtr(ET_Container* other)
{
    if (!other) return;
    Iter next(other);
    while (Object* e = next()) RemovePtr(e);
}

// Each result of f is added to a fresh collection of this class. Without f the result stays empty.
ET_Collection* ET_Collection::Mapped(MapFunc f, void* data)
{
    ET_Collection* result = static_cast<ET_Collection*>(NewOfMyClass());
    if (!result || !f) return result;
    Iter next(this);
    while (Object* e = next()) result->Add(f(this, e, data));
    return result;
}

// The selected elements are shared with this collection, not copied.
ET_Collection* ET_Collection::Selected(SelectFunc f, void* data)
{
    ET_Collection* result = static_cast<ET_Collection*>(NewOfMyClass());
    if (!result || !f) return result;
    Iter next(this);
    while (Object* e = next())
        if (f(this, e, data)) result->Add(e);
    return result;
}

Object* ET_Collection::FirstMatching(SelectFunc f, void* data)
{
    if (!f) return nullptr;
    Iter next(this);
    while (Object* e = next())
        if (f(this, e, data)) return e;
    return nullptr;
}

// A negative delta is reported and replaced by size. The delta is then kept between 2 and INT_MAX
// - size. With count 10 and size 16, delta 0 gives 12 and delta -1 gives 26.
int GrownCount(const Object* self, int count, int size, int delta)
{
    if (delta < 0) {
        self->Error("GrowBy", "capDelta < 0");
        delta = size;
    }
    int room = INT_MAX - size;
    if (delta < 2)
        delta = 2;
    else if (delta > room)
        delta = room;
    // count + delta, kept from overflowing when the count exceeds the size.
    long long result = (long long)count + delta;
    // Computed in long long, so count + delta can't wrap, then capped at INT_MAX.
    return result > INT_MAX ? INT_MAX : int(result);
}

int ET_Collection::GrowBy(int delta)
{
    return GrownCount(this, count, Size(), delta);
}

// The argument list must end with a null pointer. x1 is added even when it is null, and the result
// is that of the last Add.
Object* ET_Collection::AddMany(Object* x1, ...)
{
    Object* last = Add(x1);
    va_list ap;
    va_start(ap, x1);
    while (Object* x = va_arg(ap, Object*)) last = Add(x);
    va_end(ap);
    return last;
}

void ET_Collection::AddVector(Object** vector)
{
    if (!vector) return;
    // The vector ends at its first null entry.
    for (; *vector; vector++) Add(*vector);
}

OStream& ET_Collection::PrintOn(OStream& os)
{
    // Every element is written, also one that is walking right now, so that
    // the count and the references agree.
    ET_Container::PrintOn(os);
    // ET_Container::PrintOn writes the count first; ReadFrom relies on it to know how many
    // references follow.
    Iter next(this);
    while (Object* e = next()) {
        StorePtr(e, os);
        os << ' ';
    }
    return os << '\n';
}

IStream& ET_Collection::ReadFrom(IStream& is)
{
    // Skips ET_Container::ReadFrom and reads the count itself: n only bounds the loop and isn't
    // stored in count.
    Object::ReadFrom(is);
    int n = 0;
    is >> n;
    // Reading stops with the stream: no element is made up for a reference
    // that never came.
    for (int i = 0; i < n && is; i++) {
        Object* x = nullptr;
        Object::LoadPtr(is, &x, Object::ClassRecord());
        if (!is) break;
        // A null reference is skipped rather than added.
        if (x) Add(x);
    }
    return is;
}
