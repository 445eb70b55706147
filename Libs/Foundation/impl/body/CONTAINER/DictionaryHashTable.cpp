// ET_DictionaryHashTable: key and value arrays side by side, walked in slot order.

#include "DictionaryHashTable.h"

ET_DEFINE_CLASS(ET_DictionaryHashTable, ET_HashTable, "Libs/Foundation/impl/body/CONTAINER/DictionaryHashTable",
                "Libs/Foundation/impl/public/DictionaryHashTable", __LINE__, 6, false)

ET_DictionaryHashTable::ET_DictionaryHashTable(int cap, EqualFunc equal, HashFunc hash, int* countLoc)
    : ET_HashTable(cap, equal, hash, countLoc)
{
    InitArrays();
}

ET_DictionaryHashTable::~ET_DictionaryHashTable()
{
    FreeArrays();
}

void ET_DictionaryHashTable::InitArrays()
{
    // Both arrays get capacity + 1 zero-filled entries, so every slot starts empty; the index
    // checks below only ever touch slots 0 to capacity - 1.
    keys = static_cast<Object**>(ZeroFilledAlloc(sizeof(Object*) * size_t(capacity + 1)));
    values = static_cast<Object**>(ZeroFilledAlloc(sizeof(Object*) * size_t(capacity + 1)));
    // With keySlots set, ET_HashTable::Probe scans the key array directly instead of calling KeyAt
    // for each slot.
    keySlots = keys;
}

void ET_DictionaryHashTable::FreeArrays()
{
    ZeroFilledFree(keys);
    ZeroFilledFree(values);
    // Nulling all three leaves no stale pointer behind; with keySlots null, Probe falls back to
    // its KeyAt loop.
    keys = nullptr;
    values = nullptr;
    keySlots = nullptr;
}

void ET_DictionaryHashTable::Empty(int n)
{
    FreeArrays();
    // InitCapacity must run before InitArrays, which sizes both arrays from the new capacity;
    // Empty(0) gives the minimum capacity, a prime of at least 17.
    InitCapacity(n);
    SetCount(0);
    InitArrays();
    NotifyChanged();
}

Object* ET_DictionaryHashTable::KeyAt(int index)
{
    return (index >= 0 && index < capacity) ? keys[index] : nullptr;
}

// Slot operations outside the table change nothing.

void ET_DictionaryHashTable::SetKeyAt(Object* key, int index)
{
    if (index < 0 || index >= capacity) return;
    keys[index] = key;
    if (key) NoteSlot(key, index);
}

void ET_DictionaryHashTable::NullAt(int index)
{
    if (index < 0 || index >= capacity) return;
    keys[index] = nullptr;
    // Both entries are cleared so a removed slot keeps no value for a later key to inherit.
    values[index] = nullptr;
}

void ET_DictionaryHashTable::Swap(int i, int j)
{
    // Keys and values move together; RemoveAt in the base class shifts entries into a hole through
    // this method.
    if (i < 0 || i >= capacity || j < 0 || j >= capacity) return;
    Object* k = keys[i];
    keys[i] = keys[j];
    keys[j] = k;
    Object* v = values[i];
    values[i] = values[j];
    values[j] = v;
}

void ET_DictionaryHashTable::AddAllTo(ET_HashTable* other)
{
    ET_DictionaryHashTable* o = static_cast<ET_DictionaryHashTable*>(other);
    // Rehash passes in a table made by MakeNew, which is of this class, so the cast holds there;
    // replace is false because Add and AddAtKey never store a key twice.
    for (int i = 0; i < capacity; i++)
        if (keys[i]) o->AddAtKey(values[i], keys[i], false);
}

ET_HashTable* ET_DictionaryHashTable::MakeNew(int n)
{
    return new ET_DictionaryHashTable(n, equalFunc, hashFunc);
}

void ET_DictionaryHashTable::TakeOver(ET_HashTable* other)
{
    ET_HashTable::TakeOver(other);
    ET_DictionaryHashTable* o = static_cast<ET_DictionaryHashTable*>(other);
    // The base call copies capacity, water marks and count; the arrays are then taken over and the
    // other table's pointers nulled, so deleting it afterwards frees nothing still in use.
    FreeArrays();
    keys = o->keys;
    values = o->values;
    keySlots = keys;
    o->keys = nullptr;
    o->values = nullptr;
    o->keySlots = nullptr;
}

Object* ET_DictionaryHashTable::AddAtKey(Object* value, Object* key, bool replace)
{
    int i;
    if (Probe(key, &i)) {
        // An existing key with replace false is left alone and the passed value is returned,
        // marking it as not stored.
        if (!replace) return value;
        Object* old = values[i];
        SetValueAt(value, i);
        NotifyChanged();
        return old;
    }
    SetKeyAt(key, i);
    SetValueAt(value, i);
    SetCount(Count() + 1);
    // Growth comes after storing: with capacity 17, highWater is 12, so the twelfth key triggers
    // Rehash(34), which InitCapacity rounds up to a prime; i is stale after that and is not used
    // again.
    if (Count() >= highWater) Rehash(NewCapacity(true));
    NotifyChanged();
    return nullptr;
}

Object* ET_DictionaryHashTable::RemoveKey(Object* key, Object** value, bool match)
{
    int i;
    Object* found = ProbeBy(key, match, &i);
    if (!found) return nullptr;
    // The value is read before RemoveAt, which may swap later entries into slot i or rehash the
    // arrays.
    if (value) *value = values[i];
    RemoveAt(i);
    NotifyChanged();
    return found;
}

Object* ET_DictionaryHashTable::AtKey(Object* key, bool match)
{
    int i;
    return ProbeBy(key, match, &i) ? values[i] : nullptr;
}

Object* ET_DictionaryHashTable::AssocAt(Object* key, Object** value, bool match)
{
    int i;
    Object* found = ProbeBy(key, match, &i);
    // On a miss the out value is set to null rather than left untouched.
    if (value) *value = found ? values[i] : nullptr;
    return found;
}

Object* ET_DictionaryHashTable::ValueAt(int index)
{
    return (index >= 0 && index < capacity) ? values[index] : nullptr;
}

void ET_DictionaryHashTable::SetValueAt(Object* value, int index)
{
    if (index < 0 || index >= capacity) return;
    values[index] = value;
}
