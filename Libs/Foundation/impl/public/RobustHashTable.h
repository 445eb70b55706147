#pragma once

#include "HashTable.h"

class ET_Set;

// Hash table whose occupied slots are threaded on a circular doubly linked
// list in insertion order (headed by entry `capacity`). Walks follow the
// list, rehashing and deletion keep the order, and the owning set's active
// iterators are saved and restored around removals and growth.
class ET_RobustHashTable : public ET_HashTable {
    ET_DECLARE_CLASS(ET_RobustHashTable)
public:
    // One slot: its element and its links on the insertion-order list, in
    // one cache line. The links are stored XOR-ed with the capacity, so a
    // zero-filled array is an empty list with every slot off it
    // ({capacity, capacity}).
    struct Entry {
        Object* key;
        int prev;
        int next;
    };

    ET_RobustHashTable(ET_Set* owner, int capacity, EqualFunc equal, HashFunc hash, int* countLocation = nullptr);
    explicit ET_RobustHashTable(ProtoTag p) : ET_HashTable(p) {}
    ~ET_RobustHashTable() override;

    void Empty(int capacity) override;
    Object* NextIndex(int* position) override;
    Object* PrevIndex(int* position) override;
    int StartIndex() override;
    Object* KeyAt(int index) override;
    void SetKeyAt(Object* key, int index) override;
    void NullAt(int index) override;
    void Swap(int index, int other) override;
    void RemoveAt(int index) override;
    void Rehash(int capacity) override;
    ET_HashTable* MakeNew(int capacity) override;
    void TakeOver(ET_HashTable* other) override;
    void AddAllTo(ET_HashTable* other) override;

    ET_Set* Owner() const { return owner; }
    // True when index names a slot or the list head.
    bool ValidPosition(int index) const { return index >= 0 && index <= capacity; }

protected:
    // Replaces the element of an occupied slot in place: the slot keeps its
    // place in the insertion order. The new element must hash like the old.
    void ReplaceKeyAt(Object* key, int index) {
        if (index >= 0 && index < capacity && slots[index].key && key) slots[index].key = key;
    }

private:
    // Puts an element known to be absent into the first free slot from its
    // home (no equality test, no growth, no links); answers the slot.
    int PlaceNew(Object* key);
    int Prev(int i) const { return slots[i].prev ^ capacity; }
    int Next(int i) const { return slots[i].next ^ capacity; }
    void SetLink(int i, int prev, int next) {
        slots[i].prev = prev ^ capacity;
        slots[i].next = next ^ capacity;
    }
    void SetPrev(int i, int prev) { slots[i].prev = prev ^ capacity; }
    void SetNext(int i, int next) { slots[i].next = next ^ capacity; }
    void InitArrays();
    void FreeArrays();
    bool OwnerHasActiveIterators() const;

    Entry* slots = nullptr;   // capacity + 1 entries; entry capacity heads the list
    ET_Set* owner = nullptr;
};
