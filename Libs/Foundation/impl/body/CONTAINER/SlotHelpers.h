#pragma once

// Pieces that the array-based collections share.

#include <vector>

#include "Object.h"

// Position of an element comparing equal to key among at(0) ... at(count - 1),
// sorted ascending by Object::Compare; a null slot met on the way answers its
// own position. -1 when there is none (or key is null).
template <class At>
int BinarySearchSlots(Object* key, int count, At at)
{
    if (!key) return -1;
    int lo = 0, hi = count - 1;
    while (hi >= lo) {
        int mid = lo + (hi - lo) / 2;
        Object* e = at(mid);
        if (!e) return mid;
        int c = key->Compare(e);
        if (c == 0) return mid;
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return -1;
}

// The element offset places from the first of at(0) ... at(count - 1) that
// matches, its position into *position; null (and -1) when nothing matches
// or that place lies outside the elements.
template <class At, class Match>
Object* FindRelative(int count, At at, Match matches, int offset, int* position)
{
    for (int i = 0; i < count; i++) {
        if (matches(at(i))) {
            int j = i + offset;
            if (j >= 0 && j < count) {
                if (position) *position = j;
                return at(j);
            }
            break;
        }
    }
    if (position) *position = -1;
    return nullptr;
}

// Halves an array of capacity slots (through setCapacity) when more than 16
// elements remain and they fill less than a quarter of it.
template <class SetCapacity>
void ShrinkWhenSparse(int count, int capacity, SetCapacity setCapacity)
{
    // count > 16 keeps the half above the count and above any minimum.
    if (count > 16 && count < capacity / 4) setCapacity(capacity / 2);
}

// Takes the elements at(0) ... at(count - 1) out, lets empty() empty the
// collection, then frees and deletes each element: an element's FreeAll that
// reaches back into the collection finds it empty.
template <class At, class Empty>
void FreeElementsTakenOut(int count, At at, Empty empty)
{
    std::vector<Object*> elements;
    elements.reserve(std::size_t(count > 0 ? count : 0));
    for (int i = 0; i < count; i++) elements.push_back(at(i));
    empty();
    for (Object* e : elements)
        if (e) {
            e->FreeAll();
            delete e;
        }
}

// The count a collection of that size asks to grow to by delta: at least 2
// more, never past INT_MAX. A negative delta is reported (as self's "GrowBy")
// and taken as size.
int GrownCount(const Object* self, int count, int size, int delta);
