// ET_OrdCollection and FastOrdCollection; their iterators are IndexedSeqIter (OrdColl.h).

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "CLib.h"
#include "Error.h"
#include "OrdColl.h"
#include "SlotHelpers.h"

ET_DEFINE_CLASS(ET_OrdCollection, ET_SeqCollection, "Libs/Foundation/impl/body/CONTAINER/OrdColl",
                "Libs/Foundation/impl/public/OrdColl", __LINE__, 9, false)
ET_DEFINE_CLASS(FastOrdCollection, ET_OrdCollection, "Libs/Foundation/impl/body/CONTAINER/OrdColl",
                "Libs/Foundation/impl/public/OrdColl", __LINE__, 53, false)

static Object** NewItems(int n)
{
    // Slots start as null, which CheckInvariant expects beyond count.
    return static_cast<Object**>(ZeroFilledAlloc(sizeof(Object*) * size_t(n)));
}

ET_OrdCollection::ET_OrdCollection(int cap)
{
    // The capacity is never below 1.
    if (cap <= 0) cap = 1;
    capacity = cap;
    items = NewItems(cap);
}

ET_OrdCollection::~ET_OrdCollection()
{
    ZeroFilledFree(items);
    items = nullptr;
}

FastOrdCollection::~FastOrdCollection() = default;

void ET_OrdCollection::InitNew()
{
    ET_SeqCollection::InitNew();
    // A clone is made fresh from the factory, so any array here is its own.
    ZeroFilledFree(items);
    capacity = 1;
    // A fresh single-slot array replaces whatever was there; count is left to the base InitNew.
    items = NewItems(1);
}

Iterator* ET_OrdCollection::MakeIterator(bool forward)
{
    if (forward) return OrdCollIter::Make(this);
    return RevOrdCollIter::Make(this);
}

void ET_OrdCollection::SetCapacity(int n)
{
    // Fewer slots than elements would leave elements beyond the array.
    if (n < count) n = count;
    if (n < 1) n = 1;
    // The same capacity with an existing array is a no-op.
    if (n == capacity && items) return;
    Object** grown = static_cast<Object**>(ZeroFilledRealloc(items, sizeof(Object*) * size_t(n)));
    // New slots are zeroed so that slots beyond count stay null.
    if (n > capacity) std::memset(grown + capacity, 0, sizeof(Object*) * size_t(n - capacity));
    items = grown;
    capacity = n;
}

// The primitives trust their callers' checks, but a position outside the
// array changes nothing rather than moving memory it does not own.

Object* ET_OrdCollection::primAddAt(Object* x, int i)
{
    if (i < 0 || i > count) return x;
    // Growth is based on at least 8. A full array of 5 grows by GrowBy(8), not GrowBy(5).
    if (count >= capacity) SetCapacity(GrowBy(count > 8 ? count : 8));
    if (count >= capacity) return x;   // no room left at all
    // The tail moves right by one: with count 5 and i 2, three pointers shift.
    std::memmove(items + i + 1, items + i, sizeof(Object*) * size_t(count - i));
    items[i] = x;
    count++;
    // Iterators are told the insertion position so they can keep their place.
    ForEachActiveIterator([i](Iterator* it) { it->InsertedAt(i); });
    NotifyChanged();
    return nullptr;
}

Object* ET_OrdCollection::primRemoveAt(int i)
{
    if (i < 0 || i >= count) return nullptr;
    Object* e = items[i];
    count--;
    std::memmove(items + i, items + i + 1, sizeof(Object*) * size_t(count - i));
    // Clearing the vacated last slot keeps every slot beyond count null.
    items[count] = nullptr;
    // The capacity may drop once few slots remain in use.
    ShrinkWhenSparse(count, capacity, [this](int n) { SetCapacity(n); });
    ForEachActiveIterator([i](Iterator* it) { it->RemovedAt(i); });
    NotifyChanged();
    return e;
}

Object* ET_OrdCollection::primPutAt(Object* x, int i)
{
    if (i < 0 || i >= count) return x;
    Object* old = items[i];
    items[i] = x;
    NotifyChanged();
    return old;
}

Object* ET_OrdCollection::primAt(int i)
{
    return (i >= 0 && i < count) ? items[i] : nullptr;
}

Object* ET_OrdCollection::primIndexOf(Object* x, int offset, int* position)
{
    return FindRelative(
        count, [this](int i) { return items[i]; }, [x](Object* e) { return e->IsEqual(x); }, offset, position);
}

Object* ET_OrdCollection::primIndexOfPtr(Object* x, int offset, int* position)
{
    return FindRelative(
        count, [this](int i) { return items[i]; }, [x](Object* e) { return e == x; }, offset, position);
}

int ET_OrdCollection::FastIndexOfPtr(Object* x) const
{
    // Unlike the external indices, this returns a raw 0-based slot, or -1.
    for (int i = 0; i < count; i++)
        if (items[i] == x) return i;
    return -1;
}

void ET_OrdCollection::CheckInvariant()
{
    // The check runs only above debug level 9. It flags null slots inside count and filled slots
    // beyond it.
    if (DebugLevel() <= 9) return;
    for (int i = 0; i < capacity; i++) {
        if (i < count && !items[i]) Error("CheckInvariant", "null element at %d", i);
        if (i >= count && items[i]) Error("CheckInvariant", "element beyond the count at %d", i);
    }
}

void ET_OrdCollection::Empty(int cap)
{
    if (cap < 0) {
        Warning("Empty", "newCapacity (%d) < 0", cap);
        cap = 1;
    }
    // A zero or negative capacity becomes 1.
    if (cap == 0) cap = 1;
    if (cap != capacity || !items) {
        ZeroFilledFree(items);
        items = NewItems(cap);
        capacity = cap;
    } else {
        // Only the first count slots need clearing, since the rest are already null.
        std::memset(items, 0, sizeof(Object*) * size_t(count));
    }
    count = 0;
    // Every active iterator goes back to the start.
    ForEachActiveIterator([](Iterator* it) { it->Rewind(); });
}

void ET_OrdCollection::FreeAll()
{
    // The elements are taken out before any is deleted: a destructor that
    // removes its element from this collection by equality compares only
    // with elements still alive.
    std::vector<Object*> elements;
    elements.reserve(size_t(count > 0 ? count : 0));
    for (int i = 0; i < count; i++)
        if (items[i]) elements.push_back(items[i]);
    Empty(1);
    for (Object* e : elements) {
        e->FreeAll();
        delete e;
    }
}

void ET_OrdCollection::FreeAllAndEmpty(int cap)
{
    // A cap of 0 keeps the current capacity.
    if (cap == 0) cap = capacity;
    for (int i = 0; i < count; i++) {
        if (items[i]) {
            items[i]->FreeAll();
            // FreeAll may have taken the element out of this very slot.
            if (i < count && items[i]) {
                delete items[i];
                items[i] = nullptr;
            }
        }
    }
    if (cap == capacity) {
        // Same capacity: the buffer is kept and zeroed.
        std::memset(items, 0, sizeof(Object*) * size_t(capacity));
        count = 0;
        ForEachActiveIterator([](Iterator* it) { it->Rewind(); });
    } else {
        Empty(cap);
    }
}

void ET_OrdCollection::Sort(SlotCompareFunc cmp)
{
    // Without a comparator, ObjPtrCompare orders the elements.
    if (!cmp) cmp = ObjPtrCompare;
    CLib::QSort(items, size_t(count), sizeof(Object*), cmp);
    NotifyChanged();
}

int ET_OrdCollection::BinarySearch(Object* key)
{
    // The search covers only the count filled slots, and the array must already be sorted by Sort.
    return BinarySearchSlots(key, count, [this](int i) { return items[i]; });
}
