#pragma once

#include "SeqColl.h"

// ET_OrdCollection: the growable-array sequence. items[0 .. count - 1] hold the
// elements in order, items[count .. capacity - 1] are null. Grows by the
// larger of the count and 8; shrinks by halves when more than 16 elements
// remain and fewer than a quarter of the slots are used.
class ET_OrdCollection : public ET_SeqCollection {
    ET_DECLARE_CLASS(ET_OrdCollection)
public:
    explicit ET_OrdCollection(int capacity = 1);
    explicit ET_OrdCollection(ProtoTag p) : ET_SeqCollection(p) {}
    ~ET_OrdCollection() override;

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
    // Consistency check of the slots, run only at debug levels above 9.
    virtual void CheckInvariant();   // 76

    // Ascending by cmp (Object::Compare through ObjPtrCompare by default).
    void Sort(SlotCompareFunc cmp);
    void Sort() { Sort(ObjPtrCompare); }
    // Index of an element that compares equal to key in a collection sorted
    // ascending by Object::Compare; -1 when none (or key is null).
    int BinarySearch(Object* key);
    // Resizes the items array to n slots (never below the count, never below 1).
    void SetCapacity(int n);
    // FreeAll of each element, then deletes it; then empties the collection.
    void FreeAllAndEmpty(int capacity = 0);
    int FastIndexOfPtr(Object* x) const;
    bool ShouldShrink() const { return count > 16 && count < capacity / 4; }

    // No check: the caller keeps i within 0 ... count - 1.
    Object* ElementAt(int i) const { return items[i]; }
    Object** Items() const { return items; }
    int Capacity() const { return capacity; }

private:
    Object** items = nullptr;
    int capacity = 0;
};

// Registered subclass without behaviour of its own.
class FastOrdCollection : public ET_OrdCollection {
    ET_DECLARE_CLASS(FastOrdCollection)
public:
    explicit FastOrdCollection(int capacity = 1) : ET_OrdCollection(capacity) {}
    explicit FastOrdCollection(ProtoTag p) : ET_OrdCollection(p) {}
    ~FastOrdCollection() override;
};

// The pooled iterators of an index-based sequence Coll (Count() and an
// unchecked ElementAt(i)): p is the position delivered last, Step the
// direction of the walk (1 forward, -1 reverse). The collection tells its
// iterators of insertions and removals, so a walk goes on past them; each
// instantiation recycles its iterators through a pool of its own.
template <class Coll, int Step>
class IndexedSeqIter : public Iterator {
public:
    explicit IndexedSeqIter(Coll* coll) : coll(coll), p(Start()) {}
    ~IndexedSeqIter() override { Terminate(); }

    Object* operator()() override
    {
        if (!active) {
            if (!Activate()) return nullptr;
            p = Start();
        }
        if (terminated || !coll) return nullptr;
        p += Step;
        if (p >= 0 && p < coll->Count()) return coll->ElementAt(p);
        Terminate();
        return nullptr;
    }
    ET_Container* GetContainer() override { return coll; }
    void Detach() override
    {
        coll = nullptr;
        Iterator::Detach();
    }
    void Recycle() override
    {
        Terminate();
        Pool()->Put(this);
    }
    void Rewind() override
    {
        if (IsActive()) p = Step > 0 ? -1 : 0;
    }
    void InsertedAt(int i) override
    {
        if (IsActive() && p >= i) p++;
    }
    void RemovedAt(int i) override
    {
        if (IsActive() && (Step > 0 ? p >= i : p > i)) p--;
    }

    // An iterator from the pool, made fresh for coll, or a new one.
    static IndexedSeqIter* Make(Coll* coll)
    {
        IndexedSeqIter* it = static_cast<IndexedSeqIter*>(Pool()->Get());
        if (!it) return new IndexedSeqIter(coll);
        it->coll = coll;
        it->p = it->Start();
        return it;
    }
    static IteratorPool* Pool()
    {
        static IteratorPool* pool = new IteratorPool(32);
        return pool;
    }

private:
    // The position a fresh walk starts from, just outside the elements.
    int Start() const { return Step > 0 ? -1 : (coll ? coll->Count() : 0); }

    Coll* coll = nullptr;
    int p;
};

// Forward and reverse iterators of an ordered collection.
using OrdCollIter = IndexedSeqIter<ET_OrdCollection, 1>;
using RevOrdCollIter = IndexedSeqIter<ET_OrdCollection, -1>;
