#pragma once

#include <cstddef>
#include <cstdint>

#include "StdPotImpl.h"

// The concrete value classes the factory makes: storage and the accessors the
// standard classes build on.

class SimplePotIntImpl : public PotIntImpl {
    ET_DECLARE_CLASS(SimplePotIntImpl)
public:
    explicit SimplePotIntImpl(ProtoTag p) : PotIntImpl(p) {}
    explicit SimplePotIntImpl(int value) : value(value) {}
    int pot_AsInt() override;

private:
    int value = 0;
};

class SimplePotBoolImpl : public PotBoolImpl {
    ET_DECLARE_CLASS(SimplePotBoolImpl)
public:
    explicit SimplePotBoolImpl(ProtoTag p) : PotBoolImpl(p) {}
    explicit SimplePotBoolImpl(bool value) : value(value) {}
    bool pot_AsBool() override;

private:
    bool value = false;
};

class SimplePotDoubleImpl : public PotDoubleImpl {
    ET_DECLARE_CLASS(SimplePotDoubleImpl)
public:
    explicit SimplePotDoubleImpl(ProtoTag p) : PotDoubleImpl(p) {}
    explicit SimplePotDoubleImpl(double value) : value(value) {}
    double pot_AsDouble() override;

private:
    double value = 0;
};

// An owned pointer must come from the global operator new; it is released
// with the global operator delete (its pointee's destructor is not run).
class SimplePotProxyImpl : public PotProxyImpl {
    ET_DECLARE_CLASS(SimplePotProxyImpl)
public:
    explicit SimplePotProxyImpl(ProtoTag p) : PotProxyImpl(p) {}
    SimplePotProxyImpl(void* pointer, bool owned) : pointer(pointer), owned(owned) {}
    ~SimplePotProxyImpl() override;
    void* pot_ProxyPtr() override;

private:
    void* pointer = nullptr;
    bool owned = false;
};

// An interned string: the text lives inside the object. Owned by the intern
// table (SimplePotStringTable.h), which alone deletes it; at count 0 it stays
// there until the table's next growth.
class SimplePotStringImpl : public PotStringImpl {
    ET_DECLARE_CLASS(SimplePotStringImpl)
public:
    // Room for the object and length + 1 characters (at least one, for the
    // prototype the registry makes).
    static void* operator new(std::size_t size) { return Object::operator new(size + 1); }
    static void* operator new(std::size_t size, int length) { return Object::operator new(size + std::size_t(length) + 1); }
    static void operator delete(void* block) { Object::operator delete(block); }
    static void operator delete(void* block, int) { Object::operator delete(block); }

    explicit SimplePotStringImpl(ProtoTag p) : PotStringImpl(p) {}
    // Copies up to length characters or to the first NUL; the rest stays zero.
    SimplePotStringImpl(const char* text, int length);

    const char* pot_AsString() override;
    int pot_StrLen() override;
    const void* pot_StringPool() override;
    bool pot_IsEqual(PotImpl* other) override;
    // Stays: the table decides. A count that is not 0 is a release too many.
    void pot_DeleteAtZero() override;

    int Length() const { return length; }
    const char* Text() const { return reinterpret_cast<const char*>(this + 1); }

private:
    int length = 0;
};

// A string that owns its buffer (from CLib::CAlloc or CLib::MAlloc).
class SimplePotStringOwnerImpl : public PotStringImpl {
    ET_DECLARE_CLASS(SimplePotStringOwnerImpl)
public:
    explicit SimplePotStringOwnerImpl(ProtoTag p) : PotStringImpl(p), length(-1) {}
    // Length -1: counted on first use.
    SimplePotStringOwnerImpl(char* buffer, int length) : length(length), text(buffer) {}
    ~SimplePotStringOwnerImpl() override;
    const char* pot_AsString() override;
    int pot_StrLen() override;

private:
    int length = -1;
    char* text = nullptr;
};

class SimplePotArrayImpl : public PotArrayImpl {
    ET_DECLARE_CLASS(SimplePotArrayImpl)
public:
    explicit SimplePotArrayImpl(ProtoTag p);
    explicit SimplePotArrayImpl(int capacity);
    // Copy of the first count elements of source, each referenced.
    SimplePotArrayImpl(int count, int capacity, PotImpl* source);
    ~SimplePotArrayImpl() override;

    int pot_Len() override;
    using PotArrayImpl::pot_At;
    Pot pot_At(int index) override;
    void pot_AtPut(int index, const Pot& value) override;
    void pot_Append(const Pot& value) override;
    void pot_AppendArray(const PotArray& array) override;
    void pot_Remove(int index) override;
    void pot_Insert(int index, const Pot& value) override;
    void pot_Expand(int count) override;
    void pot_Empty(int capacity) override;
    void pot_Sort() override;
    int pot_Find(const Pot& value) override;
    Pot pot_FindAll(const Pot& value) override;
    bool pot_IsEqual(PotImpl* other) override;
    int pot_Compare(PotImpl* other) override;
    void pot_FreeContents() override;
    Pot pot_Copy() override;
    void CollectParts(ET_Collection* collection) override;
    void pot_DeleteAtZero() override;

    virtual void pot_ReleaseElements();

    int Capacity() const { return capacity; }
    // Largest capacity whose storage size stays in the int range.
    static int MaxCapacity() { return int(0x7fffffff / sizeof(PotImpl*)); }

protected:
    // The element slots' new capacity for count elements; false (and a
    // report under method) when that storage would not fit.
    bool Grow(int needed, const char* method);
    // Element moves with or without reference counting (the NR array's).
    void Store(int index, PotImpl* object, bool counted);
    void PutAt(int index, const Pot& value, bool counted);
    void RemoveAt(int index, bool counted);
    void InsertAt(int index, const Pot& value, bool counted);
    void Resize(int newCapacity);

    PotImpl** items = nullptr;
    int capacity = 0;
    int count = 0;
};

class SimplePotNRArrayImpl : public SimplePotArrayImpl {
    ET_DECLARE_CLASS(SimplePotNRArrayImpl)
public:
    explicit SimplePotNRArrayImpl(ProtoTag p) : SimplePotArrayImpl(p) {}
    SimplePotNRArrayImpl() : SimplePotArrayImpl(1) {}
    void pot_AtPut(int index, const Pot& value) override;
    void pot_Append(const Pot& value) override;
    void pot_Insert(int index, const Pot& value) override;
    void pot_Remove(int index) override;
    void pot_Empty(int capacity) override;
    void pot_FreeContents() override;
    void pot_ReleaseElements() override;
};

// A list of implementation pointers, grown with spare room.
struct PotWordList {
    PotImpl** items;
    int count;
    int capacity;

    // n entries, the new ones null; n <= 0 empties the list.
    void Resize(int n);
    void Add(PotImpl* object);
    PotImpl* RemoveAt(int i);
    // Drops a reference from every entry and clears it (count stays).
    void ReleaseAll();
    void Free();
};

// Chained hash index over a dictionary's key identities. Each node also
// keeps its key, so that a lookup compares without reading the key list.
struct SimplePotDictIndex {
    struct Node {
        PotImpl* key;
        uint32_t position;   // key position + 1, 0 for none
        Node* next;
    };
    Node* buckets;
    Node* pool;
    uint32_t bucketCount;
    uint32_t used;
};

class SimplePotDictImpl : public PotDictImpl {
    ET_DECLARE_CLASS(SimplePotDictImpl)
public:
    explicit SimplePotDictImpl(ProtoTag p) : PotDictImpl(p) {}
    SimplePotDictImpl() = default;
    // Keys from the array's elements (interned strings), values null.
    explicit SimplePotDictImpl(const PotArray& keys);
    ~SimplePotDictImpl() override;

    int pot_Type() override;
    int pot_Slot2Pos(const PotSlot& slot) override;
    using PotDictImpl::pot_At;
    // The value at the slot's position, without the detour through At(int).
    Pot pot_At(const PotSlot& slot) override;
    Pot At(int slot) override;
    void pot_AtPut(int slot, const Pot& value) override;
    void pot_AtSlotPut(const PotSlot& slot, const Pot& value) override;
    using PotDictImpl::pot_RemoveSlot;
    void pot_RemoveSlot(int slot) override;
    Pot pot_Indices() override;
    int pot_SlotCount() override;
    bool pot_IsEqual(PotImpl* other) override;
    int pot_Compare(PotImpl* other) override;
    Pot pot_Copy() override;
    Pot pot_DeepCopy() override;
    void pot_FreeContents() override;
    void CollectParts(ET_Collection* collection) override;

    // Position of a key object, or -1.
    int KeyPosition(PotImpl* key);
    // Position of a key object, the key added (with a null value) when new.
    int AddKey(PotImpl* key);
    PotImpl* KeyAt(int i) const { return keys.items[i]; }
    // Buckets of the index; 0 until a lookup builds it.
    uint32_t IndexBuckets() const { return index ? index->bucketCount : 0; }
    // The bucket count an index grows to from n buckets (or, first, n keys).
    static uint32_t NextBucketCount(uint32_t n);

protected:
    Pot CopyWith(bool deep);
    void AppendKey(PotImpl* key);

private:
    void BuildIndex(uint32_t above);
    // False when the pool ran out.
    bool EnterKey(int position);
    void IndexRemove(int position);
    void FreeIndex();

    PotWordList keys{};
    PotWordList values{};
    SimplePotDictIndex* index = nullptr;
};

class SimplePotFrameDescImpl : public SimplePotDictImpl {
    ET_DECLARE_CLASS(SimplePotFrameDescImpl)
public:
    explicit SimplePotFrameDescImpl(ProtoTag p);
    explicit SimplePotFrameDescImpl(const Pot& name);
    ~SimplePotFrameDescImpl() override;
    int pot_Type() override;
    Pot pot_TypeName() override;
    Pot pot_Copy() override;
    Pot pot_DeepCopy() override;

private:
    Pot name;
};

// Called with a frame's value context when the frame is made and when its
// count falls to 0. Contexts and their enrolment belong to the value store;
// until one installs its hooks, frames are announced to nobody.
using PotFrameContextHook = void (*)(RefCounted* context, const Pot& frame);
struct PotFrameContextHooks {
    PotFrameContextHook enroll;
    PotFrameContextHook remove;
};
// Answers the previous hooks.
PotFrameContextHooks SetPotFrameContextHooks(PotFrameContextHooks hooks);

class SimplePotFrameImpl : public PotAssocImpl {
    ET_DECLARE_CLASS(SimplePotFrameImpl)
public:
    explicit SimplePotFrameImpl(ProtoTag p) : PotAssocImpl(p) {}
    // Holds the context and the descriptor; values sized to its slots.
    SimplePotFrameImpl(RefCounted* context, SimplePotFrameDescImpl* desc);
    ~SimplePotFrameImpl() override;

    int pot_Type() override;
    Pot pot_TypeName() override;
    PotImpl* pot_ConvertTo(int type) override;
    int pot_Slot2Pos(const PotSlot& slot) override;
    Pot pot_Indices() override;
    int pot_SlotCount() override;
    Pot At(int slot) override;
    void pot_AtSlotPut(const PotSlot& slot, const Pot& value) override;
    using PotAssocImpl::pot_RemoveSlot;
    void pot_RemoveSlot(const PotSlot& slot) override;
    int pot_Compare(PotImpl* other) override;
    Pot pot_Copy() override;
    Pot pot_DeepCopy() override;
    void pot_DeleteAtZero() override;

    // Announces the frame to its context (once, after it is made).
    void Enroll();
    SimplePotFrameDescImpl* Desc() const { return desc; }
    RefCounted* Context() const { return context; }

private:
    Pot CopyWith(bool deep);
    void Announce(PotFrameContextHook hook);

    RefCounted* context = nullptr;
    SimplePotFrameDescImpl* desc = nullptr;
    PotWordList values{};
};
