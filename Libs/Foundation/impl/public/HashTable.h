#pragma once

#include "Container.h"

// ET_HashTable: open addressing with linear probing over a prime number of
// slots (at least 17). The owner supplies the equality and hash functions.
// Grows to NextPrime(2 * capacity) when the count reaches three quarters of
// the slots, shrinks to NextPrime(capacity / 2) when a removal leaves at most
// the low-water mark (and at least 18) elements. Removal re-inserts the rest
// of the probe cluster instead of leaving deletion markers.
//
// Slot storage belongs to the subclasses behind KeyAt, SetKeyAt, NullAt, Swap
// and MakeNew. Match flags: true = a stored element the equality function
// accepts, false = the same object.
class ET_HashTable : public Object {
    ET_DECLARE_CLASS(ET_HashTable)
public:
    ET_HashTable(int capacity, EqualFunc equal, HashFunc hash, int* countLocation = nullptr);
    explicit ET_HashTable(ProtoTag p) : Object(p) {}
    ET_HashTable(const ET_HashTable&) = delete;
    ET_HashTable& operator=(const ET_HashTable&) = delete;
    ~ET_HashTable() override;

    OStream& PrintOn(OStream& os) override;
    IStream& ReadFrom(IStream& is) override;

    virtual void Empty(int capacity);                    // 26
    // Null when key went in; key itself when a matching element is stored.
    virtual Object* Add(Object* key);                    // 27
    // The stored element removed, or null.
    virtual Object* Remove(Object* key, bool match);     // 28
    virtual Object* Find(Object* key, bool match);       // 29
    virtual int IndexOf(Object* key, bool match);        // 30
    // Moves *position to the next (previous) occupied slot and answers its
    // element; null at the end of the walk.
    virtual Object* NextIndex(int* position);            // 31
    virtual Object* PrevIndex(int* position);            // 32
    virtual int StartIndex();                            // 33
    virtual Object* KeyAt(int index);                    // 34
    virtual void SetKeyAt(Object* key, int index);       // 35
    virtual void NullAt(int index);                      // 36
    virtual void Swap(int index, int other);             // 37
    virtual void RemoveAt(int index);                    // 38
    virtual void Rehash(int capacity);                   // 39
    virtual void AddAllTo(ET_HashTable* other);          // 40
    virtual ET_HashTable* MakeNew(int capacity);         // 41
    virtual void TakeOver(ET_HashTable* other);          // 42
    virtual int NewCapacity(bool grow);                  // 43

    int HomeIndex(const Object* key) const { return int(hashFunc(key) % unsigned(capacity)); }
    int Count() const { return *countLocation; }
    int Capacity() const { return capacity; }
    int LowWater() const { return lowWater; }
    int HighWater() const { return highWater; }
    Object* At(int index) { return KeyAt(index); }

    // Probe steps from the home slot to the key's slot (0 when absent), and
    // their average over all elements.
    int ProbeLength(Object* key);
    double AverageProbeLength();

protected:
    void InitCapacity(int n);
    // Walks from the key's home slot to the first empty slot or a stored
    // element the equality function accepts; answers it (null for the empty
    // slot) with its index.
    Object* Probe(const Object* key, int* index);
    // As Probe, but counts only the key object itself.
    Object* ProbePtr(const Object* key, int* index);
    Object* ProbeBy(const Object* key, bool match, int* index) {
        return match ? Probe(key, index) : ProbePtr(key, index);
    }
    void SetCount(int n) { *countLocation = n; }
    // Called for every element put into a slot: keeps maxShift a bound of
    // every element's distance from its home slot.
    void NoteSlot(const Object* key, int index) { NoteShift(index - HomeIndex(key)); }
    void NoteShift(int shift) {
        if (shift < 0) shift += capacity;
        if (shift > maxShift) maxShift = shift;
    }
    void NotifyChanged() {
        if (HasObservers()) Send(-1, cPartChanged, nullptr);
    }

    // Where the subclass keeps the key of slot i: keySlots[i * keyStride]
    // (so the probe loop reads slots without a virtual call); null means KeyAt.
    Object** keySlots = nullptr;
    int keyStride = 1;
    EqualFunc equalFunc = nullptr;
    HashFunc hashFunc = nullptr;
    int lowWater = 0;
    int highWater = 0;
    int capacity = 0;
    // No element stands farther than this from its home slot (moves in a
    // removal only bring elements closer): a removal looks no farther past
    // the hole for elements that may move into it, so that taking names out
    // of one long run of neighbouring slots does not walk the run each time.
    int maxShift = 0;
    int ownCount = 0;
    int* countLocation = nullptr;
};
