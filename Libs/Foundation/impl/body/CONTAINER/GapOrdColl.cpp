// GapOrdCollection; its iterators are IndexedSeqIter (OrdColl.h).
#include "GapOrdColl.h"

#include <climits>
#include <cstring>

#include "CLib.h"
#include "Error.h"
#include "ObjectMemory.h"
#include "SlotHelpers.h"

#include <vector>

ET_DEFINE_CLASS(GapOrdCollection, ET_SeqCollection, "Libs/Foundation/impl/body/CONTAINER/GapOrdColl",
                "Libs/Foundation/impl/public/GapOrdColl", __LINE__, 9, false)

namespace {

Object** NewItems(int n) { return static_cast<Object**>(ZeroFilledAlloc(sizeof(Object*) * std::size_t(n))); }

}  // namespace

// Elements live in items[0, gapStart) and items[gapStart + gapSize, capacity), with count equal to
// capacity - gapSize and every gap slot null; a new collection is all gap.
GapOrdCollection::GapOrdCollection(int cap) {
    if (cap <= 0) cap = 1;
    capacity = cap;
    items = NewItems(cap);
    gapStart = 0;
    gapSize = cap;
}

GapOrdCollection::~GapOrdCollection() {
    ZeroFilledFree(items);
    items = nullptr;
}

void GapOrdCollection::InitNew() {
    ET_SeqCollection::InitNew();
    ZeroFilledFree(items);
    capacity = 1;
    items = NewItems(1);
    gapStart = 0;
    gapSize = 1;
}

Iterator* GapOrdCollection::MakeIterator(bool forward) {
    if (forward) return GapOrdCollIter::Make(this);
    return RevGapOrdCollIter::Make(this);
}

void GapOrdCollection::MoveGap(int start) {
    if (start < 0) start = 0;
    // start is clamped to 0..count; with no gap nothing moves and only the new gap position is
    // recorded.
    if (start > count) start = count;
    if (gapSize == 0) {
        gapStart = start;
        return;
    }
    // Only the slots the moved elements leave inside the new gap are cleared.
    int clearFrom, clearTo;
    // Moving left, for example gapStart 5, gapSize 3, start 2: slots 2-4 are copied to 5-7 and
    // slots 2-4 cleared; the rest of the old gap was already null.
    if (start < gapStart) {
        int n = gapStart - start;
        std::memmove(items + start + gapSize, items + start, sizeof(Object*) * std::size_t(n));
        clearFrom = start;
        clearTo = gapStart < start + gapSize ? gapStart : start + gapSize;
        moved += n;
    } else if (start > gapStart) {
        int n = start - gapStart;
        std::memmove(items + gapStart, items + gapStart + gapSize, sizeof(Object*) * std::size_t(n));
        clearFrom = gapStart + gapSize > start ? gapStart + gapSize : start;
        clearTo = start + gapSize;
        moved += n;
    } else {
        return;
    }
    gapStart = start;
    if (clearTo > clearFrom) std::memset(items + clearFrom, 0, sizeof(Object*) * std::size_t(clearTo - clearFrom));
}

void GapOrdCollection::SetCapacity(int n) {
    if (n < count) n = count;
    if (n < 1) n = 1;
    // Parking the gap at the end makes the elements contiguous, so realloc can extend or cut the
    // tail without splitting them; this happens even when the size stays the same.
    MoveGap(count);
    if (n == capacity) return;
    Object** grown = static_cast<Object**>(ZeroFilledRealloc(items, sizeof(Object*) * std::size_t(n)));
    // New tail slots are zeroed here so the grown gap keeps every slot null.
    if (n > capacity) std::memset(grown + capacity, 0, sizeof(Object*) * std::size_t(n - capacity));
    items = grown;
    capacity = n;
    gapSize = n - count;
}

Object* GapOrdCollection::primAddAt(Object* x, int i) {
    if (i < 0 || i > count) return x;
    // A full array grows by GrowBy of at least 8 before any insertion.
    if (gapSize < 1) SetCapacity(GrowBy(capacity > 8 ? capacity : 8));
    if (gapSize < 1) return x;   // no room left at all
    // In each case x lands at logical index i: at the gap's start, at the start after moving the
    // gap to i, or in the gap's last slot, just before the elements that follow.
    if (i == gapStart) {
        items[i] = x;
        gapStart = i + 1;
    } else if (i < gapStart) {
        MoveGap(i);
        items[gapStart] = x;
        gapStart++;
    } else {
        MoveGap(i);
        items[gapStart + gapSize - 1] = x;
    }
    gapSize--;
    count++;
    ForEachActiveIterator([i](Iterator* it) { it->InsertedAt(i); });
    NotifyChanged();
    return nullptr;
}

Object* GapOrdCollection::primRemoveAt(int i) {
    if (i < 0 || i >= count) return nullptr;
    int slot;
    // The element's physical slot comes from four cases: just before the gap (the gap grows left),
    // just after it, further left (the gap moves to i + 1 so element i ends up just before it), or
    // further right (the gap moves to i so element i follows it).
    if (i == gapStart - 1) {
        gapStart = i;
        slot = i;
    } else if (i == gapStart) {
        slot = i + gapSize;
    } else if (i < gapStart) {
        MoveGap(i + 1);
        gapStart--;
        slot = gapStart;
    } else {
        MoveGap(i);
        slot = gapStart + gapSize;
    }
    Object* e = items[slot];
    // The vacated slot joins the gap and must be null.
    items[slot] = nullptr;
    gapSize++;
    count--;
    ShrinkWhenSparse(count, capacity, [this](int n) { SetCapacity(n); });
    // Iterators hear of the removal after any shrink, with count already reduced.
    ForEachActiveIterator([i](Iterator* it) { it->RemovedAt(i); });
    NotifyChanged();
    return e;
}

Object* GapOrdCollection::primPutAt(Object* x, int i) {
    if (i < 0 || i >= count) return x;
    Object*& slot = items[PhysicalIndex(i)];
    Object* old = slot;
    slot = x;
    NotifyChanged();
    return old;
}

Object* GapOrdCollection::primAt(int i) { return (i >= 0 && i < count) ? items[PhysicalIndex(i)] : nullptr; }

Object* GapOrdCollection::primIndexOf(Object* x, int offset, int* position) {
    return FindRelative(
        count, [this](int i) { return ElementAt(i); }, [x](Object* e) { return e->IsEqual(x); }, offset, position);
}

Object* GapOrdCollection::primIndexOfPtr(Object* x, int offset, int* position) {
    return FindRelative(
        count, [this](int i) { return ElementAt(i); }, [x](Object* e) { return e == x; }, offset, position);
}

void GapOrdCollection::CheckInvariant() {}

void GapOrdCollection::Empty(int cap) {
    if (cap < 0) {
        Warning("Empty", "newCapacity (%d) < 0", cap);
        cap = 1;
    }
    // A negative capacity warns and becomes 1, as does zero; iterators are rewound because every
    // position is gone.
    if (cap == 0) cap = 1;
    ZeroFilledFree(items);
    items = NewItems(cap);
    capacity = cap;
    gapStart = 0;
    gapSize = cap;
    count = 0;
    ForEachActiveIterator([](Iterator* it) { it->Rewind(); });
}

void GapOrdCollection::FreeAll() {
    // Elements are read through primAt, and Empty(1) then resets the array.
    FreeElementsTakenOut(count, [this](int i) { return primAt(i); }, [this] { Empty(1); });
}

void GapOrdCollection::Sort(SlotCompareFunc cmp) {
    if (!cmp) cmp = ObjPtrCompare;
    // Sort and BinarySearch first park the gap at the end, so items[0, count) holds the sequence
    // in order and can be handled as a plain array; the comparison defaults to ObjPtrCompare.
    MoveGap(count);
    CLib::QSort(items, std::size_t(count), sizeof(Object*), cmp);
    NotifyChanged();
}

int GapOrdCollection::BinarySearch(Object* key) {
    // A null key returns -1 before the gap is touched.
    if (!key) return -1;
    MoveGap(count);
    return BinarySearchSlots(key, count, [this](int i) { return items[i]; });
}
