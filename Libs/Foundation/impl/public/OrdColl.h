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

    Object** Items() const { return items; }
    int Capacity() const { return capacity; }

private:
    // The iterators walk the slots directly.
    friend class OrdCollIterBase;
    template <class F>
    void Moved(F f) { ForEachActiveIterator(f); }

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

// What the forward and the reverse iterator of an ordered collection share:
// p is the index delivered last, step the direction of the walk.
class OrdCollIterBase : public Iterator {
public:
    ~OrdCollIterBase() override;
    Object* operator()() override;
    ET_Container* GetContainer() override { return coll; }
    void Detach() override;
    void InsertedAt(int index) override;

protected:
    OrdCollIterBase(ET_OrdCollection* coll, int step) : coll(coll), step(step), p(Start()) {}
    // The index a fresh walk starts from, just outside the elements.
    int Start() const { return step > 0 ? -1 : (coll ? coll->Count() : 0); }
    // An iterator of type It from its pool, made fresh for coll, or a new one.
    template <class It>
    static It* FromPool(ET_OrdCollection* coll);

    ET_OrdCollection* coll = nullptr;
    int step;
    int p;
};

// Forward iterator of an ordered collection.
class OrdCollIter : public OrdCollIterBase {
public:
    explicit OrdCollIter(ET_OrdCollection* coll) : OrdCollIterBase(coll, 1) {}
    void Recycle() override;
    void Rewind() override;
    void RemovedAt(int index) override;

    static OrdCollIter* Make(ET_OrdCollection* coll);
    static IteratorPool* Pool();
};

// Reverse iterator of an ordered collection.
class RevOrdCollIter : public OrdCollIterBase {
public:
    explicit RevOrdCollIter(ET_OrdCollection* coll) : OrdCollIterBase(coll, -1) {}
    void Recycle() override;
    void Rewind() override;
    void RemovedAt(int index) override;

    static RevOrdCollIter* Make(ET_OrdCollection* coll);
    static IteratorPool* Pool();
};
