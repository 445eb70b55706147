// ET_HashTable: linear probing over a prime number of slots, growth and
// shrinking at fixed load marks, deletion without markers.

#include "HashTable.h"
#include "MathUtils.h"

ET_DEFINE_CLASS(ET_HashTable, Object, "Libs/Foundation/impl/body/CONTAINER/HashTable",
                "Libs/Foundation/impl/public/HashTable", __LINE__, 15, true)

ET_HashTable::ET_HashTable(int cap, EqualFunc equal, HashFunc hash, int* countLoc)
    : equalFunc(equal), hashFunc(hash)
{
    InitCapacity(cap);
    // Count reads and writes go through countLocation, which points at the caller's int when one
    // is given and at ownCount otherwise.
    countLocation = countLoc ? countLoc : &ownCount;
    *countLocation = 0;
}

ET_HashTable::~ET_HashTable() = default;

OStream& ET_HashTable::PrintOn(OStream& os)
{
    MayNotUse("PrintOn");
    return os;
}

IStream& ET_HashTable::ReadFrom(IStream& is)
{
    MayNotUse("ReadFrom");
    return is;
}

void ET_HashTable::InitCapacity(int n)
{
    // Capacity is a prime of at least 17; for capacity 17, lowWater is 17 (17 / 4 is below 17) and
    // highWater is 12.
    capacity = NextPrime(n > 17 ? n : 17);
    lowWater = capacity / 4 > 17 ? capacity / 4 : 17;
    highWater = capacity * 3 / 4;
    // maxShift bounds how far RemoveAt looks past a hole; a fresh capacity sets it to 0.
    maxShift = 0;
}

namespace {

// The probe loop over a key array, with the hash and equality adaptors
// known at compile time where they are the library's own.
template <class Hash, class Equal>
inline Object* ProbeSlots(Object** slots, size_t stride, int capacity, const Object* key, int* index, Hash hash,
                          Equal equal)
{
    // Probing starts at hash mod capacity and walks forward, wrapping to 0, until it reaches an
    // empty slot or an equal key; it ends because Add and AddAtKey grow the table once count
    // reaches highWater, below capacity, so a null slot remains.
    int i = int(hash(key) % unsigned(capacity));
    for (;;) {
        Object* e = slots[size_t(i) * stride];
        if (!e || equal(e, key)) {
            *index = i;
            return e;
        }
        if (++i == capacity) i = 0;
    }
}

}  // namespace

Object* ET_HashTable::Probe(const Object* key, int* index)
{
    if (Object** slots = keySlots) {
        const size_t stride = size_t(keyStride);
        if (hashFunc == ObjHash && equalFunc == ObjEqual)
            return ProbeSlots(slots, stride, capacity, key, index, [](const Object* k) { return k->Hash(); },
                              [](const Object* e, const Object* k) { return e->IsEqual(k); });
        if (hashFunc == PtrHash && equalFunc == PtrEqual)
            return ProbeSlots(slots, stride, capacity, key, index, PtrHash,
                              [](const Object* e, const Object* k) { return e == k; });
        return ProbeSlots(slots, stride, capacity, key, index, hashFunc, equalFunc);
    }
    // Without direct slot access, the same walk runs through the virtual HomeIndex and KeyAt.
    int i = HomeIndex(key);
    for (;;) {
        Object* e = KeyAt(i);
        if (!e || equalFunc(e, key)) {
            *index = i;
            return e;
        }
        if (++i == capacity) i = 0;
    }
}

Object* ET_HashTable::ProbePtr(const Object* key, int* index)
{
    Object* e = Probe(key, index);
    // Only the identical object is accepted, not just an equal one.
    return e == key ? e : nullptr;
}

void ET_HashTable::Empty(int)
{
    AbstractMethod("Empty");
}

Object* ET_HashTable::Add(Object* key)
{
    int i;
    // A key already present is returned, meaning nothing was added; nullptr means it was stored.
    if (Probe(key, &i)) return key;
    SetKeyAt(key, i);
    SetCount(Count() + 1);
    if (Count() >= highWater) Rehash(NewCapacity(true));
    NotifyChanged();
    return nullptr;
}

Object* ET_HashTable::Remove(Object* key, bool match)
{
    int i;
    Object* found = ProbeBy(key, match, &i);
    if (!found) return nullptr;
    RemoveAt(i);
    NotifyChanged();
    return found;
}

Object* ET_HashTable::Find(Object* key, bool match)
{
    int i;
    return ProbeBy(key, match, &i);
}

int ET_HashTable::IndexOf(Object* key, bool match)
{
    int i;
    return ProbeBy(key, match, &i) ? i : -1;
}

Object* ET_HashTable::NextIndex(int* position)
{
    // Positions run from -1 (before the first slot) to capacity (after the last); on exhaustion
    // the position is left at capacity, so repeated calls keep returning null.
    int i = *position < -1 ? -1 : *position;
    while (++i < capacity) {
        if (Object* e = KeyAt(i)) {
            *position = i;
            return e;
        }
    }
    *position = capacity;
    return nullptr;
}

Object* ET_HashTable::PrevIndex(int* position)
{
    // Mirrors NextIndex: starts from capacity at most and ends at -1.
    int i = *position > capacity ? capacity : *position;
    while (--i >= 0) {
        if (Object* e = KeyAt(i)) {
            *position = i;
            return e;
        }
    }
    *position = -1;
    return nullptr;
}

int ET_HashTable::StartIndex()
{
    return -1;
}

Object* ET_HashTable::KeyAt(int)
{
    AbstractMethod("KeyAt");
    return nullptr;
}

void ET_HashTable::SetKeyAt(Object*, int)
{
    AbstractMethod("SetKeyAt");
}

void ET_HashTable::NullAt(int)
{
    AbstractMethod("NullAt");
}

void ET_HashTable::Swap(int, int)
{
    AbstractMethod("Swap");
}

void ET_HashTable::RemoveAt(int index)
{
    if (index < 0 || index >= capacity || !KeyAt(index)) return;   // nothing stored there
    NullAt(index);
    // Removal without markers: after nulling, each following element within maxShift slots is
    // probed again; since the hole is now null, an element whose path crosses it stops there (k ==
    // hole), swaps in and leaves a new hole at its old slot. Example: A and B both hash to 3 and
    // sit in slots 3 and 4; removing A makes hole 3, B's probe stops at 3, they swap and the hole
    // moves to 4; slot 5 is null, so the scan ends.
    int hole = index;
    int j = index;
    for (;;) {
        if (++j == capacity) j = 0;
        // Elements this far past the hole have their homes past it.
        int past = j - hole;
        if (past < 0) past += capacity;
        if (past > maxShift) break;
        Object* e = KeyAt(j);
        if (!e) break;
        // An element whose probe path runs through the hole moves into it.
        int k;
        Probe(e, &k);
        if (k == hole) {
            Swap(hole, j);
            hole = j;
        }
    }
    SetCount(Count() - 1);
    // Shrinking is skipped at 17 elements or fewer; with capacity 97, lowWater is 24, so dropping
    // to 24 elements rehashes toward 48, rounded up to a prime.
    if (Count() <= lowWater && Count() > 17) Rehash(NewCapacity(false));
}

void ET_HashTable::Rehash(int n)
{
    // MakeNew builds an empty table of the concrete class; the elements are copied into it,
    // TakeOver moves its storage and counts here, and the emptied shell is deleted. A null result
    // leaves the table as it was.
    ET_HashTable* fresh = MakeNew(n);
    if (!fresh) return;
    AddAllTo(fresh);
    TakeOver(fresh);
    delete fresh;
}

void ET_HashTable::AddAllTo(ET_HashTable* other)
{
    int pos = StartIndex();
    while (Object* e = NextIndex(&pos)) other->Add(e);
}

ET_HashTable* ET_HashTable::MakeNew(int)
{
    AbstractMethod("HashTable::MakeNew");
    return nullptr;
}

void ET_HashTable::TakeOver(ET_HashTable* other)
{
    lowWater = other->lowWater;
    highWater = other->highWater;
    capacity = other->capacity;
    maxShift = other->maxShift;
    SetCount(other->Count());
}

int ET_HashTable::NewCapacity(bool grow)
{
    // This only doubles or halves; InitCapacity in the new table rounds the result up to a prime
    // of at least 17.
    return grow ? capacity * 2 : capacity / 2;
}

int ET_HashTable::ProbeLength(Object* key)
{
    int i;
    if (!key || !Probe(key, &i)) return 0;
    int h = HomeIndex(key);
    // Counts slots from home to found, including the wrap: capacity 17, home 15, found at 1 gives
    // 1 + 17 - 15 + 1 = 4; an absent or null key gives 0.
    return (i < h ? i + capacity : i) - h + 1;
}

double ET_HashTable::AverageProbeLength()
{
    // Mean probe length over all stored keys; an empty table gives 0.
    if (Count() <= 0) return 0;
    long sum = 0;
    int pos = StartIndex();
    while (Object* e = NextIndex(&pos)) sum += ProbeLength(e);
    return double(sum) / Count();
}
