// ET_RobustHashTable: a hash table that keeps insertion order on a linked list
// of its slots and keeps its owner's iterators valid across removals and growth.

#include "RobustHashTable.h"
#include "Set.h"

ET_DEFINE_CLASS(ET_RobustHashTable, ET_HashTable, "Libs/Foundation/impl/body/CONTAINER/RobustHashTable",
                "Libs/Foundation/impl/public/RobustHashTable", __LINE__, 11, false)

ET_RobustHashTable::ET_RobustHashTable(ET_Set* own, int cap, EqualFunc equal, HashFunc hash, int* countLoc)
    : ET_HashTable(cap, equal, hash, countLoc), owner(own)
{
    InitArrays();
}

ET_RobustHashTable::~ET_RobustHashTable()
{
    FreeArrays();
}

void ET_RobustHashTable::InitArrays()
{
    slots = static_cast<Entry*>(ZeroFilledAlloc(sizeof(Entry) * size_t(capacity + 1)));
    static_assert(sizeof(Entry) % sizeof(Object*) == 0, "entries hold whole pointers");
    keySlots = &slots[0].key;
    keyStride = int(sizeof(Entry) / sizeof(Object*));
}

void ET_RobustHashTable::FreeArrays()
{
    ZeroFilledFree(slots);
    slots = nullptr;
    keySlots = nullptr;
}

bool ET_RobustHashTable::OwnerHasActiveIterators() const
{
    return owner && owner->HasActiveIterators();
}

void ET_RobustHashTable::Empty(int n)
{
    FreeArrays();
    InitCapacity(n);
    SetCount(0);
    InitArrays();
    NotifyChanged();
}

Object* ET_RobustHashTable::NextIndex(int* position)
{
    if (!ValidPosition(*position)) {
        *position = capacity;
        return nullptr;
    }
    *position = Next(*position);
    return slots[*position].key;
}

Object* ET_RobustHashTable::PrevIndex(int* position)
{
    if (!ValidPosition(*position)) {
        *position = capacity;
        return nullptr;
    }
    *position = Prev(*position);
    return slots[*position].key;
}

int ET_RobustHashTable::StartIndex()
{
    return capacity;
}

Object* ET_RobustHashTable::KeyAt(int index)
{
    return ValidPosition(index) ? slots[index].key : nullptr;
}

int ET_RobustHashTable::PlaceNew(Object* key)
{
    int home = HomeIndex(key);
    int i = home;
    while (slots[i].key)
        if (++i == capacity) i = 0;
    slots[i].key = key;
    NoteShift(i - home);
    return i;
}

void ET_RobustHashTable::AddAllTo(ET_HashTable* other)
{
    // A fresh table of this kind with the same functions and room for every
    // element (what Rehash hands over): the elements are distinct, so they go
    // straight to free slots without equality tests. The table is read in slot
    // order and the insertion order is then carried over link by link, which
    // keeps the memory accesses independent of one another instead of
    // chasing the list through the old table.
    ET_RobustHashTable* o = dynamic_cast<ET_RobustHashTable*>(other);
    if (!o || o == this || o->Count() != 0 || o->equalFunc != equalFunc || o->hashFunc != hashFunc ||
        Count() >= o->HighWater()) {
        ET_HashTable::AddAllTo(other);
        return;
    }
    int* moved = static_cast<int*>(ZeroFilledAlloc(sizeof(int) * size_t(capacity + 1)));
    moved[capacity] = o->capacity;
    constexpr int ahead = 8;   // elements are hashed in slot order: fetch them early
    for (int i = 0; i < capacity; i++) {
        if (i + ahead < capacity && slots[i + ahead].key) __builtin_prefetch(slots[i + ahead].key);
        if (slots[i].key) moved[i] = o->PlaceNew(slots[i].key);
    }
    for (int i = 0; i <= capacity; i++)
        if (i == capacity || slots[i].key) o->SetLink(moved[i], moved[Prev(i)], moved[Next(i)]);
    o->SetCount(Count());
    ZeroFilledFree(moved);
}

void ET_RobustHashTable::SetKeyAt(Object* key, int i)
{
    if (i < 0 || i >= capacity || slots[i].key) return;   // outside the table, or taken
    slots[i].key = key;
    NoteSlot(key, i);
    int head = capacity;
    int last = Prev(head);
    SetLink(i, last, head);
    SetNext(last, i);
    SetPrev(head, i);
}

void ET_RobustHashTable::NullAt(int i)
{
    // An empty slot is not on the list: unlinking it would cut the list.
    if (i < 0 || i >= capacity || !slots[i].key) return;
    slots[i].key = nullptr;
    SetNext(Prev(i), Next(i));
    SetPrev(Next(i), Prev(i));
    SetLink(i, capacity, capacity);
}

void ET_RobustHashTable::Swap(int i, int j)
{
    if (i < 0 || i >= capacity || j < 0 || j >= capacity) return;
    Entry e = slots[i];
    slots[i] = slots[j];
    slots[j] = e;
    // The moved element keeps its place in the insertion order.
    SetNext(Prev(i), i);
    SetPrev(Next(i), i);
}

void ET_RobustHashTable::RemoveAt(int index)
{
    if (!OwnerHasActiveIterators()) {
        ET_HashTable::RemoveAt(index);
        return;
    }
    ET_Set* set = owner;
    set->SavePositions(index);
    ET_HashTable::RemoveAt(index);
    set->ResetPositions();
}

void ET_RobustHashTable::Rehash(int n)
{
    if (n <= capacity || !OwnerHasActiveIterators()) {
        ET_HashTable::Rehash(n);
        return;
    }
    ET_Set* set = owner;
    set->SavePositions(-1);
    ET_HashTable::Rehash(n);
    set->ResetPositions();
}

ET_HashTable* ET_RobustHashTable::MakeNew(int n)
{
    return new ET_RobustHashTable(owner, n, equalFunc, hashFunc);
}

void ET_RobustHashTable::TakeOver(ET_HashTable* other)
{
    ET_HashTable::TakeOver(other);
    ET_RobustHashTable* o = static_cast<ET_RobustHashTable*>(other);
    FreeArrays();
    slots = o->slots;
    keySlots = o->keySlots;
    keyStride = o->keyStride;
    o->slots = nullptr;
    o->keySlots = nullptr;
}
