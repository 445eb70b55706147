// ET_RobustHashTable: a hash table that keeps insertion order on a linked list
// of its slots and keeps its owner's iterators valid across removals and growth.

#include <new>

#include "RobustHashTable.h"
#include "Set.h"

ET_DEFINE_CLASS(ET_RobustHashTable, ET_HashTable, "Libs/Foundation/impl/body/CONTAINER/RobustHashTable",
                "Libs/Foundation/impl/public/RobustHashTable", __LINE__, 10, false)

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
    keys = static_cast<Object**>(ZeroFilledAlloc(sizeof(Object*) * size_t(capacity + 1)));
    links = static_cast<Link*>(ZeroFilledAlloc(sizeof(Link) * size_t(capacity + 1)));
    for (int i = 0; i <= capacity; i++) links[i] = Link{capacity, capacity};
}

void ET_RobustHashTable::FreeArrays()
{
    ZeroFilledFree(keys);
    ZeroFilledFree(links);
    keys = nullptr;
    links = nullptr;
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
    *position = links[*position].next;
    return keys[*position];
}

Object* ET_RobustHashTable::PrevIndex(int* position)
{
    if (!ValidPosition(*position)) {
        *position = capacity;
        return nullptr;
    }
    *position = links[*position].prev;
    return keys[*position];
}

int ET_RobustHashTable::StartIndex()
{
    return capacity;
}

Object* ET_RobustHashTable::KeyAt(int index)
{
    return ValidPosition(index) ? keys[index] : nullptr;
}

void ET_RobustHashTable::SetKeyAt(Object* key, int i)
{
    keys[i] = key;
    int head = capacity;
    int last = links[head].prev;
    links[i] = Link{last, head};
    links[last].next = i;
    links[head].prev = i;
}

void ET_RobustHashTable::NullAt(int i)
{
    if (!keys[i]) return;   // not on the list: unlinking it would cut the list
    keys[i] = nullptr;
    links[links[i].prev].next = links[i].next;
    links[links[i].next].prev = links[i].prev;
    links[i] = Link{capacity, capacity};
}

void ET_RobustHashTable::Swap(int i, int j)
{
    Object* k = keys[i];
    keys[i] = keys[j];
    keys[j] = k;
    Link l = links[i];
    links[i] = links[j];
    links[j] = l;
    // The moved element keeps its place in the insertion order.
    links[links[i].prev].next = i;
    links[links[i].next].prev = i;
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
    keys = o->keys;
    links = o->links;
    o->keys = nullptr;
    o->links = nullptr;
}
