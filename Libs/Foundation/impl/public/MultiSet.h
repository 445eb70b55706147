#pragma once

#include <unordered_set>
#include <vector>

#include "OrdColl.h"
#include "Set.h"

// The equal elements of one bag slot, in the order they were added. Hashes
// and compares like its first element, so the table probes it as one.
class EqualsOrdColl : public FastOrdCollection {
    ET_DECLARE_CLASS(EqualsOrdColl)
public:
    EqualsOrdColl() : FastOrdCollection(2) {}
    explicit EqualsOrdColl(ProtoTag p) : FastOrdCollection(p) {}
    ~EqualsOrdColl() override;
    unsigned Hash() const override;
    bool IsEqual(const Object* x) const override;
};

// The bag's table: a robust hash table whose slot objects can be replaced in place.
class DirectAccHashTable : public ET_RobustHashTable {
    ET_DECLARE_CLASS(DirectAccHashTable)
public:
    DirectAccHashTable(ET_Set* owner, int capacity, EqualFunc equal, HashFunc hash, int* countLocation = nullptr)
        : ET_RobustHashTable(owner, capacity, equal, hash, countLocation) {}
    explicit DirectAccHashTable(ProtoTag p) : ET_RobustHashTable(p) {}
    ~DirectAccHashTable() override;
    // Replaces the object of an occupied slot; its insertion order stays.
    void PutDirect(Object* object, int index) { ReplaceKeyAt(object, index); }
    void RemoveAtAndNotify(int index);
};

class MultiSetIter;

// MultiSet: a set that admits several equal elements (never one object
// twice). A slot holds a single element or, from the second equal one on, an
// EqualsOrdColl of them. Walks give the groups in the order of their first
// elements and, within a group, the elements in the order they came.
class MultiSet : public ET_Set {
    ET_DECLARE_CLASS(MultiSet)
public:
    explicit MultiSet(int capacity = 16);
    explicit MultiSet(ProtoTag p) : ET_Set(p) {}
    ~MultiSet() override;

    void FreeAll() override;
    Iterator* MakeIterator(bool forward = true) override;
    Object* Find(Object* x) override;
    Object* FindPtr(Object* x) override;
    int OccurrencesOf(Object* x) override;
    int OccurrencesOfPtr(Object* x) override;
    void Empty(int capacity) override;
    // Null when x went in; x itself when x is already in the bag.
    Object* Add(Object* x) override;
    // Takes out the most recently added element equal to x.
    Object* Remove(Object* x) override;
    Object* RemovePtr(Object* x) override;
    void InitTable(int capacity) override;
    void SavePositions(int index) override;
    void ResetPositions() override;

    // Takes every element equal to x out (into the collection when given).
    bool RemoveAllEquals(Object* x, ET_Collection* into = nullptr);
    // An iterator over the elements equal to x; the caller recycles it.
    Iterator* MakeAllEqualsIterator(Object* x);
    // The group of x's equals (first element into *first), or null for a
    // single element (then *first is it) or nothing stored.
    EqualsOrdColl* GetAllEquals(Object* x, Object** first);
    // Whether anything equal to x is stored (copied into the collection when given).
    bool FindAllEquals(Object* x, ET_Collection* into = nullptr);

    void ResetStatistics();
    int GetStatistics(int* adds, int* removes, int* groupsMade, int* groupsDissolved) const;

    DirectAccHashTable* BagTable() const { return static_cast<DirectAccHashTable*>(table); }
    static bool IsGroup(Object* o) { return o && o->IsA() == EqualsOrdColl::ClassRecord(); }

private:
    // Takes every slot object out of the table, iterators kept safe; answers them.
    std::vector<Object*> TakeAll(int capacity);
    // Takes the element out of a group of one in slot i; the group goes.
    Object* DissolveGroup(EqualsOrdColl* group, int i);
    // Counts the removal of e and tells the observers; answers e.
    Object* Removed(Object* e);

    // The groups the bag owns, so that its destructor deletes them without
    // asking elements that may already be gone what they are.
    std::unordered_set<Object*> groups;
    int adds = 0;
    int removes = 0;
    int groupsMade = 0;
    int groupsDissolved = 0;
};

// Walks a bag: slot by slot in insertion order, through each group.
class MultiSetIter : public Iterator {
public:
    explicit MultiSetIter(MultiSet* bag) : bag(bag) {}
    ~MultiSetIter() override;
    Object* operator()() override;
    void Reset() override;
    ET_Container* GetContainer() override { return bag; }
    void Detach() override;
    void SavePosition(int index);
    void ResetPosition();

private:
    void DropGroupIterator();
    MultiSet* bag = nullptr;
    DirectAccHashTable* table = nullptr;
    int position = 0;
    Object* saved = nullptr;
    Iterator* group = nullptr;
    Iterator* savedGroup = nullptr;
};

// Answers one element once.
class AllEqualsIterator : public Iterator {
public:
    explicit AllEqualsIterator(Object* element) : element(element) {}
    Object* operator()() override;
    void Reset() override { done = 0; }

private:
    Object* element = nullptr;
    unsigned char done = 0;
};
