// The concrete value classes: scalars, strings, arrays (and the registration
// of the dictionary and frame classes, whose bodies are in SimplePotDictImpl).
#include "SimplePotImpl.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "CLib.h"
#include "Collection.h"
#include "PotImplFactory.h"
#include "SimplePotStringTable.h"

#define SIMPLE_POT_SOURCE "Libs/Pot/impl/body/SimplePotImpl"
#define SIMPLE_POT_HEADER "Libs/Pot/impl/public/SimplePotImpl"
ET_DEFINE_CLASS(SimplePotIntImpl, PotIntImpl, SIMPLE_POT_SOURCE, SIMPLE_POT_HEADER, __LINE__, 11, false)
ET_DEFINE_CLASS(SimplePotBoolImpl, PotBoolImpl, SIMPLE_POT_SOURCE, SIMPLE_POT_HEADER, __LINE__, 22, false)
ET_DEFINE_CLASS(SimplePotDoubleImpl, PotDoubleImpl, SIMPLE_POT_SOURCE, SIMPLE_POT_HEADER, __LINE__, 33, false)
ET_DEFINE_CLASS(SimplePotProxyImpl, PotProxyImpl, SIMPLE_POT_SOURCE, SIMPLE_POT_HEADER, __LINE__, 46, false)
ET_DEFINE_CLASS(SimplePotStringImpl, PotStringImpl, SIMPLE_POT_SOURCE, SIMPLE_POT_HEADER, __LINE__, 62, false)
ET_DEFINE_CLASS(SimplePotStringOwnerImpl, PotStringImpl, SIMPLE_POT_SOURCE, SIMPLE_POT_HEADER, __LINE__, 91, false)
ET_DEFINE_CLASS(SimplePotArrayImpl, PotArrayImpl, SIMPLE_POT_SOURCE, SIMPLE_POT_HEADER, __LINE__, 106, false)
ET_DEFINE_CLASS(SimplePotNRArrayImpl, SimplePotArrayImpl, SIMPLE_POT_SOURCE, SIMPLE_POT_HEADER, __LINE__, 157, false)
ET_DEFINE_CLASS(SimplePotDictImpl, PotDictImpl, SIMPLE_POT_SOURCE, SIMPLE_POT_HEADER, __LINE__, 200, false)
ET_DEFINE_CLASS(SimplePotFrameDescImpl, SimplePotDictImpl, SIMPLE_POT_SOURCE, SIMPLE_POT_HEADER, __LINE__, 254, false)
ET_DEFINE_CLASS(SimplePotFrameImpl, PotAssocImpl, SIMPLE_POT_SOURCE, SIMPLE_POT_HEADER, __LINE__, 280, false)

// --- scalars ---

int SimplePotIntImpl::pot_AsInt() { return value; }
bool SimplePotBoolImpl::pot_AsBool() { return value; }
double SimplePotDoubleImpl::pot_AsDouble() { return value; }

// Only an owned pointer is freed, as raw storage: no destructor runs for what it points at.
SimplePotProxyImpl::~SimplePotProxyImpl() {
    if (pointer && owned)
        ::operator delete(pointer);
    pointer = nullptr;
}

void* SimplePotProxyImpl::pot_ProxyPtr() { return pointer; }

// --- strings ---

SimplePotStringImpl::SimplePotStringImpl(const char* text, int length) : length(length) {
    // The room behind the object came zero-filled: copying stops at a NUL.
    char* room = reinterpret_cast<char*>(this + 1);
    // The stored length stays as given even when the text ends early at a NUL.
    for (int i = 0; i < length && text[i]; i++)
        room[i] = text[i];
}

const char* SimplePotStringImpl::pot_AsString() { return Text(); }
int SimplePotStringImpl::pot_StrLen() { return length; }
// Every string of this class names the same table as its pool.
const void* SimplePotStringImpl::pot_StringPool() { return SimplePotStringTable::Instance(); }

bool SimplePotStringImpl::pot_IsEqual(PotImpl* other) {
    // Two strings from the same table are equal only when they are the same object; strings from
    // elsewhere are compared by the base class.
    if (other->pot_StringPool() == pot_StringPool())
        return other == this;
    return PotStringImpl::pot_IsEqual(other);
}

void SimplePotStringImpl::pot_DeleteAtZero() {
    // This never deletes the string; it only prints a warning when the count is not zero at this
    // point.
    if (refCount != 0)
        std::fprintf(stderr, "OOPS SimplePotStringImpl.pot_RefCnt()==%d\n", refCount);
}

SimplePotStringOwnerImpl::~SimplePotStringOwnerImpl() { text = static_cast<char*>(CLib::Free(text)); }

// A null text reads as the empty string.
const char* SimplePotStringOwnerImpl::pot_AsString() { return text ? text : ""; }

int SimplePotStringOwnerImpl::pot_StrLen() {
    // A negative length means not yet known; it is measured once and kept.
    if (length < 0)
        length = text ? int(std::strlen(text)) : 0;
    return length;
}

// --- arrays ---

// The prototype owns no block: the registry releases prototypes without
// running their destructors. Its first store allocates one.
SimplePotArrayImpl::SimplePotArrayImpl(ProtoTag p) : PotArrayImpl(p) {}

// The capacity is clamped to the range 1 to MaxCapacity, and the zero-filled block keeps every
// slot past count null.
SimplePotArrayImpl::SimplePotArrayImpl(int capacity) : capacity(capacity) {
    if (this->capacity < 1)
        this->capacity = 1;
    if (this->capacity > MaxCapacity())
        this->capacity = MaxCapacity();
    items = static_cast<PotImpl**>(CLib::CAlloc(this->capacity, sizeof(PotImpl*)));
}

// Each non-null element read from the source gets a reference of its own in the new array.
SimplePotArrayImpl::SimplePotArrayImpl(int n, int c, PotImpl* source) : SimplePotArrayImpl(c > n ? c : n) {
    for (int i = 0; i < n; i++) {
        Pot element = source->pot_At(i);
        if (PotImpl* e = element.Impl()) {
            e->pot_Ref();
            items[i] = e;
        }
    }
    count = n;
}

SimplePotArrayImpl::~SimplePotArrayImpl() { items = static_cast<PotImpl**>(CLib::Free(items)); }

void SimplePotArrayImpl::Resize(int newCapacity) {
    // The byte count is computed in long so that a large capacity does not overflow int; new slots
    // are then nulled, keeping the null tail.
    items = static_cast<PotImpl**>(CLib::ReAlloc(items, long(newCapacity) * long(sizeof(PotImpl*))));
    for (int i = capacity; i < newCapacity; i++)
        items[i] = nullptr;
    capacity = newCapacity;
}

// Makes room for needed slots, doubling the capacity when that is more; example: capacity 5 and
// needed 6 give 10, and a prototype's capacity 0 with needed 1 gives 1.
bool SimplePotArrayImpl::Grow(int needed, const char* method) {
    // An index or count whose storage would not fit is refused like a
    // negative index; doubling stops at the limit.
    if (needed < 0 || needed > MaxCapacity()) {
        // needed is a count, so the index reported is one less.
        Error(method, "%s index(%d) out of range", method, needed - 1);
        return false;
    }
    if (capacity < needed) {
        long doubled = 2L * capacity;
        if (doubled > MaxCapacity())
            doubled = MaxCapacity();
        Resize(doubled > needed ? int(doubled) : needed);
    }
    return true;
}

// counted is false only for the arrays that hold their elements without references.
void SimplePotArrayImpl::Store(int index, PotImpl* object, bool counted) {
    if (counted) {
        if (object)
            object->pot_Ref();   // first: the old element may be the same object
        if (items[index])
            items[index]->pot_Unref();
    }
    items[index] = object;
}

int SimplePotArrayImpl::pot_Len() { return count; }

Pot SimplePotArrayImpl::pot_At(int index) {
    if (index < 0 || index >= count)
        return Pot();
    return Pot(items[index]);
}

void SimplePotArrayImpl::pot_Expand(int n) {
    // Expanding never shrinks; the new slots read as null because slots past count are kept null.
    if (n <= count)
        return;
    if (!Grow(n, "pot_Expand"))
        return;
    count = n;
}

void SimplePotArrayImpl::pot_AtPut(int index, const Pot& value) { PutAt(index, value, true); }

void SimplePotArrayImpl::PutAt(int index, const Pot& value, bool counted) {
    // An index whose storage would not fit (index + 1 may not even be an
    // int) is refused like a negative one.
    if (index < 0 || (index >= count && index >= MaxCapacity())) {
        Error("pot_AtPut", "pot_AtPut index(%d) out of range", index);
        return;
    }
    if (index >= count)
        pot_Expand(index + 1);
    // An index below count replaces an element; past it the array first expands, so the gap in
    // between reads as null.
    Store(index, value.Impl(), counted);
}

void SimplePotArrayImpl::pot_Append(const Pot& value) { pot_AtPut(count, value); }

void SimplePotArrayImpl::pot_AppendArray(const PotArray& array) {
    // Read the length first: appending an array to itself doubles it once.
    int n = array.Len();
    for (int i = 0; i < n; i++)
        pot_Append(array.At(i));
}

// Removing shifts later elements down by one, unlike dictionaries, which also shift.
void SimplePotArrayImpl::pot_Remove(int index) { RemoveAt(index, true); }

void SimplePotArrayImpl::RemoveAt(int index, bool counted) {
    if (index < 0 || index >= count)
        return;
    PotImpl* old = items[index];
    // Later elements move down one place and the vacated last slot is nulled, keeping the tail
    // past count null.
    std::memmove(items + index, items + index + 1, sizeof(PotImpl*) * size_t(count - index - 1));
    items[--count] = nullptr;
    if (old && counted)
        old->pot_Unref();
}

void SimplePotArrayImpl::pot_Insert(int index, const Pot& value) { InsertAt(index, value, true); }

void SimplePotArrayImpl::InsertAt(int index, const Pot& value, bool counted) {
    // index equal to count is allowed and appends.
    if (index < 0 || index > count)
        return;
    if (!Grow(count + 1, "pot_Insert"))
        return;
    // Elements from index on move up one place into the slot Grow guaranteed.
    std::memmove(items + index + 1, items + index, sizeof(PotImpl*) * size_t(count - index));
    count++;
    PotImpl* object = value.Impl();
    if (object && counted)
        object->pot_Ref();
    items[index] = object;
}

void SimplePotArrayImpl::pot_Empty(int n) {
    if (n > MaxCapacity()) {
        Error("pot_Empty", "pot_Empty capacity(%d) out of range", n);
        return;
    }
    // Elements are released first so that their references are dropped before the block is reused;
    // the new block is at least one slot and all null.
    pot_ReleaseElements();
    int newCapacity = n <= 0 ? 1 : n;
    items = static_cast<PotImpl**>(CLib::ReAlloc(items, long(newCapacity) * long(sizeof(PotImpl*))));
    for (int i = 0; i < newCapacity; i++)
        items[i] = nullptr;
    capacity = newCapacity;
    count = 0;
}

namespace {

// qsort hands over pointers to slots, so each is dereferenced to the element stored there.
int ElementOrderOfSlots(const void* a, const void* b) {
    return PotElementOrder(*static_cast<PotImpl* const*>(a), *static_cast<PotImpl* const*>(b));
}

}  // namespace

void SimplePotArrayImpl::pot_Sort() {
    if (count > 1)
        CLib::QSort(items, size_t(count), sizeof(PotImpl*), ElementOrderOfSlots);
}

// Matches by element order, not identity; returns the first match or -1.
int SimplePotArrayImpl::pot_Find(const Pot& value) {
    PotImpl* v = value.Impl();
    for (int i = 0; i < count; i++)
        if (PotElementOrder(items[i], v) == 0)
            return i;
    return -1;
}

Pot SimplePotArrayImpl::pot_FindAll(const Pot& value) {
    PotImpl* v = value.Impl();
    // The result starts with room for one element and grows as matches are appended.
    PotArray found(PotImplFactory::Instance()->MakeArray(1));
    for (int i = 0; i < count; i++) {
        if (PotElementOrder(items[i], v) == 0) {
            Pot element(items[i]);
            element.BindNull();
            found.Append(element);
        }
    }
    return found;
}

bool SimplePotArrayImpl::pot_IsEqual(PotImpl* other) {
    // Arrays are equal when lengths match and each pair is the same object, or of one type and
    // equal, or a null slot against an element whose type is null.
    if (other->pot_Type() != ePotArray || other->pot_Len() != count)
        return false;
    for (int i = 0; i < count; i++) {
        PotImpl* mine = items[i];
        Pot theirsHandle = other->pot_At(i);
        PotImpl* theirs = theirsHandle.Impl();
        if (mine == theirs)
            continue;
        if (mine && theirs) {
            if (mine->pot_Type() != theirs->pot_Type() || !mine->pot_IsEqual(theirs))
                return false;
        } else if ((mine ? mine : theirs)->pot_Type() != ePotNull) {
            return false;
        }
    }
    return true;
}

int SimplePotArrayImpl::pot_Compare(PotImpl* other) {
    // Elements are compared pairwise with the shorter side padded with nulls; only if all agree
    // does the shorter array order first.
    int theirLength = other->pot_Len();
    int n = count > theirLength ? count : theirLength;
    for (int i = 0; i < n; i++) {
        PotImpl* mine = i < count ? items[i] : nullptr;
        Pot theirs = other->pot_At(i);
        int order = PotElementOrder(mine, theirs.Impl());
        if (order != 0)
            return order < 0 ? -1 : 1;
    }
    return count == theirLength ? 0 : (count < theirLength ? -1 : 1);
}

void SimplePotArrayImpl::pot_FreeContents() {
    // The count reads 0 during the walk, so a cycle that leads back here
    // finds nothing to free.
    int n = count;
    count = 0;
    for (int i = 0; i < n; i++) {
        if (PotImpl* e = items[i]) {
            e->pot_FreeContents();
            items[i] = nullptr;
            e->pot_Unref();
        }
    }
    // The count is restored, but every slot is null by now.
    count = n;
}

// A shallow copy: the new array refers to the same elements, each with an added reference.
Pot SimplePotArrayImpl::pot_Copy() { return Pot(new SimplePotArrayImpl(count, count, this)); }

void SimplePotArrayImpl::CollectParts(ET_Collection* collection) {
    // Only elements that give back an Object are collected.
    for (int i = 0; i < count; i++)
        if (items[i])
            if (Object* part = items[i]->pot_AsObject())
                collection->Add(part);
}

void SimplePotArrayImpl::pot_ReleaseElements() {
    for (int i = 0; i < count; i++) {
        if (PotImpl* e = items[i]) {
            items[i] = nullptr;
            e->pot_Unref();
        }
    }
    count = 0;
}

void SimplePotArrayImpl::pot_DeleteAtZero() {
    // References are dropped before the array itself is deleted.
    pot_ReleaseElements();
    delete this;
}

// Like the base array except that elements gain and lose no references, and a negative index is
// ignored without an error.
void SimplePotNRArrayImpl::pot_AtPut(int index, const Pot& value) {
    if (index < 0)
        return;
    PutAt(index, value, false);
}

void SimplePotNRArrayImpl::pot_Append(const Pot& value) { PutAt(count, value, false); }
void SimplePotNRArrayImpl::pot_Insert(int index, const Pot& value) { InsertAt(index, value, false); }
void SimplePotNRArrayImpl::pot_Remove(int index) { RemoveAt(index, false); }

void SimplePotNRArrayImpl::pot_Empty(int n) {
    // Zeroing count first leaves the release step inside the base call no elements to unref.
    count = 0;
    SimplePotArrayImpl::pot_Empty(n);
}

void SimplePotNRArrayImpl::pot_FreeContents() {
    // Slots are only nulled: this array holds no references to drop.
    for (int i = 0; i < count; i++)
        items[i] = nullptr;
}

void SimplePotNRArrayImpl::pot_ReleaseElements() {
    for (int i = 0; i < count; i++)
        items[i] = nullptr;
    count = 0;
}

// --- word lists ---

void PotWordList::Resize(int n) {
    // A count of zero or less keeps the storage and only empties the list.
    if (n <= 0) {
        count = 0;
        return;
    }
    if (n > capacity) {
        // Growth is to at least four slots, then doubling with INT_MAX as the cap; example:
        // capacity 4 and n = 5 give 8.
        int grown = capacity < 4 ? 4 : (capacity > INT_MAX / 2 ? INT_MAX : capacity * 2);
        if (grown < n)
            grown = n;
        items = static_cast<PotImpl**>(items ? CLib::ReAlloc(items, long(grown) * long(sizeof(PotImpl*)))
                                             : CLib::CAlloc(grown, sizeof(PotImpl*)));
        capacity = grown;
    }
    // Slots made visible by the new count start null.
    for (int i = count; i < n; i++)
        items[i] = nullptr;
    count = n;
}

void PotWordList::Add(PotImpl* object) {
    Resize(count + 1);
    items[count - 1] = object;
}

PotImpl* PotWordList::RemoveAt(int i) {
    // The caller must pass 0 ≤ i < count; the removed item is returned with its reference still
    // held.
    PotImpl* removed = items[i];
    std::memmove(items + i, items + i + 1, sizeof(PotImpl*) * size_t(count - i - 1));
    count--;
    return removed;
}

void PotWordList::ReleaseAll() {
    // References are dropped and slots nulled, but count stays; Free must follow to empty the
    // list.
    for (int i = 0; i < count; i++) {
        if (PotImpl* e = items[i]) {
            items[i] = nullptr;
            e->pot_Unref();
        }
    }
}

void PotWordList::Free() {
    items = static_cast<PotImpl**>(CLib::Free(items));
    // The list is back to empty and can be grown again by Resize.
    count = capacity = 0;
}
