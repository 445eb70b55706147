#pragma once

#include "Collection.h"
#include "RobustHashTable.h"

class SetIter;

// ET_Set: each element once, sameness by the elements' Hash and IsEqual,
// elements handed out in insertion order. Size() is the table's capacity;
// ItemCount() and Count() are the number of elements.
class ET_Set : public ET_Collection {
    ET_DECLARE_CLASS(ET_Set)
public:
    explicit ET_Set(int capacity = 16);
    explicit ET_Set(ProtoTag p) : ET_Collection(p) {}
    ~ET_Set() override;

    void FreeAll() override;
    void InitNew() override;
    int Size() const override;
    Iterator* MakeIterator(bool forward = true) override;
    Object* Find(Object* x) override;
    Object* FindPtr(Object* x) override;
    int OccurrencesOf(Object* x) override;
    int OccurrencesOfPtr(Object* x) override;
    void Empty(int capacity) override;
    // Null when x went in; x itself when an equal element is already stored.
    Object* Add(Object* x) override;
    Object* Remove(Object* x) override;
    Object* RemovePtr(Object* x) override;
    virtual void InitTable(int capacity);   // 44

    // A walking iterator over set: from the pool of 32 when one is there.
    static SetIter* MakeSetIter(ET_Set* set);

    // Iterator protection around removals (index of the slot) and growth (-1).
    virtual void SavePositions(int index);
    virtual void ResetPositions();

    double AverageProbeLength() { return table ? table->AverageProbeLength() : 0; }
    ET_RobustHashTable* Table() const { return table; }

protected:
    struct NoTable {};
    // For subclasses that make a table of their own.
    explicit ET_Set(NoTable) {}

    ET_RobustHashTable* table = nullptr;
};

// A set of identities: equality is the same address, the hash is the address.
class ET_IdSet : public ET_Set {
    ET_DECLARE_CLASS(ET_IdSet)
public:
    explicit ET_IdSet(int capacity = 16);
    explicit ET_IdSet(ProtoTag p) : ET_Set(p) {}
    ~ET_IdSet() override;

    void InitNew() override;
    void InitTable(int capacity) override;
};

// Pooled iterator of a set: walks the table's insertion-order list.
class SetIter : public Iterator {
public:
    explicit SetIter(ET_Set* set) : set(set) {}
    ~SetIter() override;
    Object* operator()() override;
    void Reset() override;
    void Recycle() override;
    ET_Container* GetContainer() override { return set; }
    void Detach() override;

    // Before a change: remember the element to go on from (stepping back when
    // the current slot is the one being removed).
    void SavePosition(int index);
    // After it: find that element again, or go back to the list head.
    void ResetPosition();

    static SetIter* Make(ET_Set* set);
    static IteratorPool* Pool();

private:
    ET_Set* set = nullptr;
    ET_RobustHashTable* table = nullptr;
    int position = 0;
    Object* saved = nullptr;
};
