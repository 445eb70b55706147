#pragma once

#include "OrdColl.h"

// GapOrdCollection: a sequence in a gap buffer. The free slots of the array
// form one gap that moves to where the edits happen, so a run of insertions
// or removals at one place costs one move of the gap. Position i is slot i
// before the gap and slot i + gap size behind it; gap slots hold null.
class GapOrdCollection : public ET_SeqCollection {
    ET_DECLARE_CLASS(GapOrdCollection)
public:
    explicit GapOrdCollection(int capacity = 1);
    explicit GapOrdCollection(ProtoTag p) : ET_SeqCollection(p) {}
    ~GapOrdCollection() override;

    void FreeAll() override;
    void InitNew() override;
    Iterator* MakeIterator(bool forward = true) override;
    void Empty(int capacity) override;
    Object* primAddAt(Object* x, int i) override;
    Object* primRemoveAt(int i) override;
    Object* primPutAt(Object* x, int i) override;
    Object* primAt(int i) override;
    Object* primIndexOf(Object* x, int offset, int* position) override;
    Object* primIndexOfPtr(Object* x, int offset, int* position) override;
    virtual void CheckInvariant();   // 76

    // Moves the gap so that it begins at position start.
    void MoveGap(int start);
    // Resizes the array to n slots (never fewer than the elements), the gap at the end.
    void SetCapacity(int n);
    void Sort(SlotCompareFunc cmp);
    void Sort() { Sort(ObjPtrCompare); }
    // Position of an element comparing equal to key (ascending order), or -1.
    int BinarySearch(Object* key);
    int PhysicalIndex(int i) const { return i < gapStart ? i : i + gapSize; }
    // No check: the caller keeps i within 0 ... count - 1.
    Object* ElementAt(int i) const { return items[PhysicalIndex(i)]; }
    int LogicalIndex(int j) const { return j < gapStart ? j : j - gapSize; }

    int Capacity() const { return capacity; }
    int GapStart() const { return gapStart; }
    int GapSize() const { return gapSize; }
    // How many element slots MoveGap has moved so far (for tests and benchmarks).
    long MovedSlots() const { return moved; }

private:
    Object** items = nullptr;
    int capacity = 0;
    int gapStart = 0;
    int gapSize = 0;
    long moved = 0;
};

using GapOrdCollIter = IndexedSeqIter<GapOrdCollection, 1>;
using RevGapOrdCollIter = IndexedSeqIter<GapOrdCollection, -1>;
