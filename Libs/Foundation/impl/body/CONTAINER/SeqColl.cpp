// ET_SeqCollection: the positional protocol on six primitives.

#include "SeqColl.h"

ET_DEFINE_CLASS(ET_SeqCollection, ET_Collection, "Libs/Foundation/impl/body/CONTAINER/SeqColl",
                "Libs/Foundation/impl/public/SeqColl", __LINE__, 12, true)

static const char* const kIndexMessage = "index error (= %d) < 0 or > Size() (= %d) - 1";
static const char* const kInsertIndexMessage = "index error (= %d) < 0 or > Size() (= %d)";

// Returns true when i is not an element index in 0 .. count - 1, after reporting it; callers stop
// on true.
bool ET_SeqCollection::CheckIndex(const char* method, int i) const
{
    if (i >= 0 && i < count) return false;
    Error(method, kIndexMessage, i, count);
    return true;
}

// Like CheckIndex but also allows i == count, the insert position after the last element.
bool ET_SeqCollection::CheckInsertIndex(const char* method, int i) const
{
    if (i >= 0 && i <= count) return false;
    Error(method, kInsertIndexMessage, i, count);
    return true;
}

// Only reports an error; nothing is removed.
void ET_SeqCollection::RemoveDeleted()
{
    Error("RemoveDeleted", "should not be called");
}

// ---- overridden container slots -------------------------------------------

Object* ET_SeqCollection::FirstElement()
{
    return First();
}

// Passes offset 0 where Before and After pass -1 and 1, and asks for no position.
Object* ET_SeqCollection::Find(Object* x)
{
    if (CheckNullArgument("Find", x)) return nullptr;
    return primIndexOf(x, 0, nullptr);
}

Object* ET_SeqCollection::FindPtr(Object* x)
{
    if (CheckNullArgument("FindPtr", x)) return nullptr;
    return primIndexOfPtr(x, 0, nullptr);
}

// Appends at count, the same as AddLast.
Object* ET_SeqCollection::Add(Object* x)
{
    if (CheckNullArgument("Add", x)) return nullptr;
    return primAddAt(x, count);
}

Object* ET_SeqCollection::Remove(Object* x)
{
    if (CheckNullArgument("Remove", x)) return nullptr;
    // Removes through RemoveRelative with offset 0, matching by equality; RemovePtr matches by
    // identity.
    return RemoveRelative(x, true, 0);
}

Object* ET_SeqCollection::RemovePtr(Object* x)
{
    if (CheckNullArgument("RemovePtr", x)) return nullptr;
    return RemoveRelative(x, false, 0);
}

// ---- adding ---------------------------------------------------------------

Object* ET_SeqCollection::AddFirst(Object* x)
{
    if (CheckNullArgument("AddFirst", x)) return nullptr;
    return primAddAt(x, 0);
}

Object* ET_SeqCollection::AddLast(Object* x)
{
    if (CheckNullArgument("AddLast", x)) return nullptr;
    return primAddAt(x, count);
}

Object* ET_SeqCollection::AddAt(Object* x, int i)
{
    if (CheckNullArgument("AddAt", x)) return nullptr;
    // A bad index returns x unchanged after the error, while a null x returns null.
    if (CheckInsertIndex("AddAt", i)) return x;
    return primAddAt(x, i);
}

Object* ET_SeqCollection::AddBefore(Object* x, Object* ref)
{
    if (CheckNullArgument("AddBefore - op", x) || CheckNullArgument("AddBefore - after", ref)) return x;
    // Offset 0 inserts at ref's own index, so x lands just before ref; AddAfter uses 1. When ref
    // is not found, x comes back.
    return AddRelative(x, true, 0, ref);
}

Object* ET_SeqCollection::AddBeforePtr(Object* x, Object* ref)
{
    if (CheckNullArgument("AddBeforePtr - op", x) || CheckNullArgument("AddBeforePtr - after", ref)) return x;
    return AddRelative(x, false, 0, ref);
}

Object* ET_SeqCollection::AddAfter(Object* x, Object* ref)
{
    if (CheckNullArgument("AddAfter - op", x) || CheckNullArgument("AddAfter - before", ref)) return x;
    return AddRelative(x, true, 1, ref);
}

Object* ET_SeqCollection::AddAfterPtr(Object* x, Object* ref)
{
    if (CheckNullArgument("AddAfterPtr - op", x) || CheckNullArgument("AddAfterPtr - before", ref)) return x;
    return AddRelative(x, false, 1, ref);
}

Object* ET_SeqCollection::PutAt(Object* x, int i)
{
    if (CheckNullArgument("PutAt", x)) return x;
    // PutAt needs an existing index, unlike AddAt, which may append at count.
    if (CheckIndex("PutAt", i)) return x;
    return primPutAt(x, i);
}

// ---- removing -------------------------------------------------------------

Object* ET_SeqCollection::RemoveFirst()
{
    // An empty collection gives null without an error, unlike RemoveAt.
    return count <= 0 ? nullptr : primRemoveAt(0);
}

Object* ET_SeqCollection::RemoveLast()
{
    return count <= 0 ? nullptr : primRemoveAt(count - 1);
}

Object* ET_SeqCollection::RemoveAt(int i)
{
    if (CheckIndex("RemoveAt", i)) return nullptr;
    return primRemoveAt(i);
}

Object* ET_SeqCollection::RemoveBefore(Object* x)
{
    if (CheckNullArgument("RemoveBefore", x)) return nullptr;
    return RemoveRelative(x, true, -1);
}

Object* ET_SeqCollection::RemoveBeforePtr(Object* x)
{
    if (CheckNullArgument("RemoveBeforePtr", x)) return nullptr;
    return RemoveRelative(x, false, -1);
}

Object* ET_SeqCollection::RemoveAfter(Object* x)
{
    if (CheckNullArgument("RemoveAfter", x)) return nullptr;
    return RemoveRelative(x, true, 1);
}

Object* ET_SeqCollection::RemoveAfterPtr(Object* x)
{
    if (CheckNullArgument("RemoveAfterPtr", x)) return nullptr;
    return RemoveRelative(x, false, 1);
}

// ---- access ---------------------------------------------------------------

Object* ET_SeqCollection::At(int i)
{
    if (CheckIndex("At", i)) return nullptr;
    return primAt(i);
}

Object* ET_SeqCollection::Before(Object* x)
{
    // A null x gives null without the error that Find reports.
    return x ? primIndexOf(x, -1, nullptr) : nullptr;
}

Object* ET_SeqCollection::BeforePtr(Object* x)
{
    return x ? primIndexOfPtr(x, -1, nullptr) : nullptr;
}

Object* ET_SeqCollection::After(Object* x)
{
    return x ? primIndexOf(x, 1, nullptr) : nullptr;
}

Object* ET_SeqCollection::AfterPtr(Object* x)
{
    return x ? primIndexOfPtr(x, 1, nullptr) : nullptr;
}

Object* ET_SeqCollection::First()
{
    return count <= 0 ? nullptr : primAt(0);
}

Object* ET_SeqCollection::Last()
{
    return count <= 0 ? nullptr : primAt(count - 1);
}

int ET_SeqCollection::IndexOf(Object* x)
{
    if (!x) return -1;
    // p stays -1 for an absent x unless primIndexOf writes a position, so -1 means not found.
    int p = -1;
    primIndexOf(x, 0, &p);
    return p;
}

int ET_SeqCollection::IndexOfPtr(Object* x)
{
    if (!x) return -1;
    int p = -1;
    primIndexOfPtr(x, 0, &p);
    return p;
}

// ---- primitives -----------------------------------------------------------

Object* ET_SeqCollection::primAddAt(Object* x, int)
{
    // primAddAt, primRemoveAt, primPutAt and the two index lookups only report an abstract method
    // here; subclasses supply them.
    AbstractMethod("primAddAt");
    return x;
}

Object* ET_SeqCollection::primRemoveAt(int)
{
    AbstractMethod("primRemoveAt");
    return nullptr;
}

Object* ET_SeqCollection::primPutAt(Object* x, int)
{
    AbstractMethod("primPutAt");
    return x;
}

Object* ET_SeqCollection::primAt(int i)
{
    // This default walks an iterator from the first element, so it costs i steps; an i past the
    // end gives null.
    int step = 0;
    Iter next(this);
    while (Object* e = next()) {
        if (step == i) return e;
        step++;
    }
    return nullptr;
}

Object* ET_SeqCollection::primIndexOf(Object*, int, int* position)
{
    AbstractMethod("primIndexOf");
    // The position is set to -1, so callers such as IndexOf see not found.
    if (position) *position = -1;
    return nullptr;
}

Object* ET_SeqCollection::primIndexOfPtr(Object*, int, int* position)
{
    AbstractMethod("primIndexOfPtr");
    if (position) *position = -1;
    return nullptr;
}

Object* ET_SeqCollection::AddRelative(Object* x, bool byEquality, int after, Object* ref)
{
    // Finds ref by equality or identity, then inserts x at ref's index plus after; x comes back
    // unchanged when ref is absent or the index leaves 0 .. count. E.g. ref at index 2 with after
    // 1 inserts at 3.
    int p = -1;
    if (byEquality)
        primIndexOf(ref, 0, &p);
    else
        primIndexOfPtr(ref, 0, &p);
    if (p < 0 || p + after < 0 || p + after > count) return x;
    return primAddAt(x, p + after);
}

Object* ET_SeqCollection::RemoveRelative(Object* x, bool byEquality, int delta)
{
    // Removes the element delta places from the first match of x; e.g. RemoveBefore on the first
    // element gives p - 1 = -1 and returns null.
    int p = -1;
    if (byEquality)
        primIndexOf(x, 0, &p);
    else
        primIndexOfPtr(x, 0, &p);
    if (p < 0 || p + delta < 0 || p + delta >= count) return nullptr;
    return primRemoveAt(p + delta);
}
