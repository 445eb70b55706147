#pragma once

#include "Collection.h"

// ET_SimpleOrdCollection: an ordered collection for what mostly holds zero or
// one element. Capacity 0 is inline mode: a single element sits in the
// collection itself; the second element brings an array (array mode), and a
// removal that leaves one element goes back inline. Iterators are not
// tracked: changes during a walk shift what they deliver.
class ET_SimpleOrdCollection : public ET_Collection {
    ET_DECLARE_CLASS(ET_SimpleOrdCollection)
public:
    explicit ET_SimpleOrdCollection(int capacity = 0);
    explicit ET_SimpleOrdCollection(ProtoTag p) : ET_Collection(p) {}
    ~ET_SimpleOrdCollection() override;

    void FreeAll() override;
    void InitNew() override;
    Iterator* MakeIterator(bool forward = true) override;
    Object* Find(Object* x) override;
    Object* FindPtr(Object* x) override;
    int OccurrencesOf(Object* x) override;
    int OccurrencesOfPtr(Object* x) override;
    void Empty(int capacity) override;
    Object* Add(Object* x) override;
    Object* Remove(Object* x) override;
    Object* RemovePtr(Object* x) override;
    void AddAll(ET_Container* other) override;
    ET_Collection* Mapped(MapFunc f, void* data) override;
    ET_Collection* Selected(SelectFunc f, void* data) override;
    Object* FirstMatching(SelectFunc f, void* data) override;
    int GrowBy(int delta) override;

    // No check: the caller keeps i within 0 ... count - 1.
    Object* ElementAt(int i) const { return capacity > 0 ? items[i] : single; }
    void InsertAt(Object* x, int i);
    Object* RemoveAt(int i);
    int IndexOf(Object* x);
    int IndexOfPtr(Object* x);
    void SetCapacity(int n);
    void Sort(SlotCompareFunc cmp);
    void Sort() { Sort(ObjPtrCompare); }
    int BinarySearch(Object* key);

    int Capacity() const { return capacity; }
    bool IsInline() const { return capacity == 0; }

private:
    union {
        Object* single;   // inline mode
        Object** items;   // array mode
    };
    int capacity = 0;
};

// Forward walk: the element at the position, then the next one.
class SimpleOrdCollIter : public Iterator {
public:
    explicit SimpleOrdCollIter(ET_SimpleOrdCollection* coll) : coll(coll) {}
    Object* operator()() override;
    void Reset() override { position = 0; }
    ET_Container* GetContainer() override { return coll; }

private:
    ET_SimpleOrdCollection* coll;
    int position = 0;
};

// Reverse walk from the last element.
class RevSimpleOrdCollIter : public Iterator {
public:
    explicit RevSimpleOrdCollIter(ET_SimpleOrdCollection* coll) : coll(coll), position(coll->Count() - 1) {}
    Object* operator()() override;
    void Reset() override { position = coll->Count() - 1; }
    ET_Container* GetContainer() override { return coll; }

private:
    ET_SimpleOrdCollection* coll;
    int position;
};
