// Dictionaries, frame descriptors and frames: keys in insertion order, found
// by identity (keys are interned strings), with a chained hash index once a
// dictionary has more than four keys.
#include "SimplePotImpl.h"

#include "CLib.h"
#include "Collection.h"
#include "MathUtils.h"
#include "PotFrameDescRegistry.h"
#include "PotImplFactory.h"
#include "RefCounted.h"

namespace {

// Bucket counts of the index, in the order it grows through them.
const uint32_t kBucketCounts[] = {31,     61,     97,     131,    151,    181,     223,    251,    509,
                                  1021,   2039,   3067,   4093,   8191,   16381,   32749,  49139,  65521,
                                  81919,  98299,  131071, 262139, 393209, 524287,  786431, 1048573};

// The low 32 bits of the key's address suffice and divide faster.
uint32_t KeyBucket(const PotImpl* key, uint32_t buckets) {
    // Two distinct keys in one dictionary may share low 32 bits; they then share a bucket and sit
    // on one chain, which the lookup walks comparing full pointers.
    return uint32_t(reinterpret_cast<uintptr_t>(key)) % buckets;
}

// The enroll and remove hooks, both null until set; Announce does nothing while the hook it is
// given is null.
PotFrameContextHooks gFrameHooks = {nullptr, nullptr};

}  // namespace

// The first count of the list above n; past the list the index keeps growing
// (to the next prime past twice n) instead of rebuilding at one size for ever.
uint32_t SimplePotDictImpl::NextBucketCount(uint32_t n) {
    // Example: n = 40 gives 61, and n = 1048573 leaves the list and gives NextPrime(2097147).
    for (uint32_t c : kBucketCounts)
        if (c > n)
            return c;
    // Past this bound 2 * n + 1 would leave the int range that NextPrime takes, so the count only
    // steps by two.
    if (n >= 0x3fffffffu)
        return n + 2;
    return uint32_t(NextPrime(int(2 * n + 1)));
}

PotFrameContextHooks SetPotFrameContextHooks(PotFrameContextHooks hooks) {
    // The previous pair is returned so that a caller can put it back later.
    PotFrameContextHooks previous = gFrameHooks;
    gFrameHooks = hooks;
    return previous;
}

// --- dictionaries ---

SimplePotDictImpl::SimplePotDictImpl(const PotArray& keyArray) {
    // Keys go through AppendKey rather than AddKey, so a key listed twice takes two positions.
    int n = keyArray.Len();
    for (int i = 0; i < n; i++) {
        Pot key = keyArray.At(i);
        AppendKey(key.Impl());
    }
}

SimplePotDictImpl::~SimplePotDictImpl() {
    // References to keys and values are dropped before the lists' storage is freed, because Free
    // only releases the item blocks.
    keys.ReleaseAll();
    values.ReleaseAll();
    FreeIndex();
    keys.Free();
    values.Free();
}

// A plain dictionary reports itself as a struct.
int SimplePotDictImpl::pot_Type() { return ePotStruct; }

void SimplePotDictImpl::FreeIndex() {
    // A dictionary whose lookups never went past four keys has no index, so this must accept null.
    if (index == nullptr)
        return;
    CLib::Free(index->buckets);
    CLib::Free(index->pool);
    CLib::Free(index);
    index = nullptr;
}

// Builds or rebuilds the index with a bucket count above `above`, retrying at the next larger
// count until every key fits without exhausting the node pool.
void SimplePotDictImpl::BuildIndex(uint32_t above) {
    if (index == nullptr)
        index = static_cast<SimplePotDictIndex*>(CLib::CAlloc(1, sizeof(SimplePotDictIndex)));
    uint32_t n = NextBucketCount(above);
    for (;;) {
        CLib::Free(index->buckets);
        CLib::Free(index->pool);
        // The buckets are chain heads and the pool supplies the extra chain nodes; both are
        // zero-filled, so a position of 0 marks an empty head and next starts null.
        index->buckets = static_cast<SimplePotDictIndex::Node*>(CLib::CAlloc(n, sizeof(SimplePotDictIndex::Node)));
        index->pool = static_cast<SimplePotDictIndex::Node*>(CLib::CAlloc(n, sizeof(SimplePotDictIndex::Node)));
        index->bucketCount = n;
        index->used = 0;
        bool complete = true;
        // Keys are entered from the last position to the first, so within a chain higher positions
        // lie nearer the head.
        for (int p = keys.count - 1; p >= 0 && complete; p--)
            complete = EnterKey(p);
        if (complete)
            return;
        // A pool that ran out means too many collisions at this size; the loop throws the partial
        // index away and starts over one size up.
        n = NextBucketCount(n);
    }
}

// Enters the key at this position and returns false when the pool has no node left, telling the
// caller to rebuild.
bool SimplePotDictImpl::EnterKey(int position) {
    SimplePotDictIndex::Node* node = &index->buckets[KeyBucket(keys.items[position], index->bucketCount)];
    if (node->position == 0) {
        // Positions are stored plus one so that zero can mean an empty head, including one emptied
        // by IndexRemove.
        node->position = uint32_t(position) + 1;
        node->key = keys.items[position];
        return true;
    }
    // The head is taken, so a pool node is linked at the tail of the chain.
    SimplePotDictIndex::Node* fresh = &index->pool[index->used++];
    fresh->position = uint32_t(position) + 1;
    fresh->key = keys.items[position];
    fresh->next = nullptr;
    while (node->next)
        node = node->next;
    node->next = fresh;
    // Example: with 31 buckets, the call that takes pool node 30 raises used to 31 and returns
    // false, although this key has been entered.
    return index->used < index->bucketCount;
}

// Keeps the index in step with the key list after the entry at position was removed and later keys
// moved down by one.
void SimplePotDictImpl::IndexRemove(int position) {
    // Example: removing position 2 clears the node storing 3 and turns a stored 5 into 4; nodes
    // stay linked, so cleared heads can be reused and cleared pool nodes stay in their chains.
    uint32_t removed = uint32_t(position) + 1;
    auto adjust = [removed](SimplePotDictIndex::Node& node) {
        if (node.position == removed) {
            node.position = 0;
            node.key = nullptr;
        }
        else if (node.position > removed)
            node.position--;
    };
    // Every bucket and every used pool node is visited, so a removal costs time in proportion to
    // the index size, not the chain length.
    for (uint32_t i = 0; i < index->bucketCount; i++)
        adjust(index->buckets[i]);
    for (uint32_t i = 0; i < index->used; i++)
        adjust(index->pool[i]);
}

namespace {

// Position of the first of up to four keys that is key, or -1, without a
// branch per key: a lookup in a small dictionary asks for any of its keys at
// random, and a mispredicted exit costs more than the comparisons.
inline int ScanFour(PotImpl* const* items, int n, PotImpl* key) {
    // The checks run from the fourth key down and each match overwrites the earlier one, so the
    // lowest matching position wins.
    int position = -1;
    switch (n) {
    case 4: position = items[3] == key ? 3 : position; [[fallthrough]];
    case 3: position = items[2] == key ? 2 : position; [[fallthrough]];
    case 2: position = items[1] == key ? 1 : position; [[fallthrough]];
    case 1: position = items[0] == key ? 0 : position; [[fallthrough]];
    default: break;
    }
    return position;
}

}  // namespace

// Up to four keys are scanned; beyond that the index answers, and it is built on the first lookup
// that needs it.
int SimplePotDictImpl::KeyPosition(PotImpl* key) {
    int n = keys.count;
    if (n <= 4)
        return ScanFour(keys.items, n, key);
    // Once built, the index is kept up to date by AppendKey and pot_RemoveSlot, even if the key
    // count later drops back to four or fewer.
    if (index == nullptr)
        BuildIndex(uint32_t(n));
    // Only a node whose stored position is nonzero counts: a removal leaves cleared nodes in
    // chains.
    for (SimplePotDictIndex::Node* node = &index->buckets[KeyBucket(key, index->bucketCount)]; node; node = node->next)
        if (node->key == key && node->position != 0)
            return int(node->position - 1);
    return -1;
}

int SimplePotDictImpl::pot_Slot2Pos(const PotSlot& slot) {
    int n = keys.count;
    if (n <= 4) {
        // The hint answers when it names the key; otherwise the scan.
        int hint = slot.Pos();
        // The unsigned comparison also rejects a negative hint; example: n = 3 and hint = -1 make
        // a huge unsigned value, so the scan's answer is used.
        bool hinted = unsigned(hint) < unsigned(n) && keys.items[hint] == slot.Key();
        int scanned = ScanFour(keys.items, n, slot.Key());
        return hinted ? hint : scanned;
    }
    return KeyPosition(slot.Key());
}

// The dictionary takes a reference to the key; its value starts null.
void SimplePotDictImpl::AppendKey(PotImpl* key) {
    if (key)
        key->pot_Ref();
    keys.Add(key);
    values.Add(nullptr);
    // The index grows when its pool runs out, and also when the keys
    // outnumber the buckets, which keeps the chains short.
    if (index && (!EnterKey(keys.count - 1) || uint32_t(keys.count) > index->bucketCount))
        BuildIndex(index->bucketCount);
}

// Returns the existing position of a key already present, comparing by identity, and appends it
// only otherwise.
int SimplePotDictImpl::AddKey(PotImpl* key) {
    for (int i = 0; i < keys.count; i++)
        if (keys.items[i] == key)
            return i;
    AppendKey(key);
    return keys.count - 1;
}

Pot SimplePotDictImpl::pot_At(const PotSlot& slot) {
    // The qualified name makes this call skip virtual dispatch.
    int position = SimplePotDictImpl::pot_Slot2Pos(slot);
    return position < 0 ? Pot() : Pot(values.items[position]);
}

Pot SimplePotDictImpl::At(int slot) {
    // An out-of-range position reads as a null value.
    if (slot < 0 || slot >= keys.count)
        return Pot();
    return Pot(values.items[slot]);
}

void SimplePotDictImpl::pot_AtPut(int slot, const Pot& value) {
    // A negative slot is reported, while a slot past the end is ignored silently: storing never
    // adds a position.
    if (slot < 0) {
        Error("pot_AtSlotPutPOS", "illegal slot index (%d).", slot);
        return;
    }
    if (slot >= values.count)
        return;
    PotImpl* object = value.Impl();
    // The new value gets its reference before the old one loses its own, so storing the object
    // already held does not free it.
    if (object)
        object->pot_Ref();
    if (PotImpl* old = values.items[slot])
        old->pot_Unref();
    values.items[slot] = object;
}

void SimplePotDictImpl::pot_AtSlotPut(const PotSlot& slot, const Pot& value) {
    int position = pot_Slot2Pos(slot);
    // An unknown key is appended first, so storing under a new key grows the dictionary.
    if (position == -1) {
        AppendKey(slot.Key());
        position = keys.count - 1;
    }
    pot_AtPut(position, value);
}

void SimplePotDictImpl::pot_RemoveSlot(int slot) {
    if (slot < 0 || slot >= keys.count)
        return;
    // Key and value come out of their lists at the same position, keeping the two lists aligned,
    // and the index is corrected before the references go.
    PotImpl* key = keys.RemoveAt(slot);
    PotImpl* value = values.RemoveAt(slot);
    if (index)
        IndexRemove(slot);
    if (key)
        key->pot_Unref();
    if (value)
        value->pot_Unref();
}

Pot SimplePotDictImpl::pot_Indices() {
    // Keys come out in position order, so the result follows insertion order.
    PotArray result(PotImplFactory::Instance()->MakeArray(keys.count));
    for (int i = 0; i < keys.count; i++)
        result.AtPut(i, Pot(keys.items[i]));
    return result;
}

int SimplePotDictImpl::pot_SlotCount() { return keys.count; }

// Equal only when the keys are the same objects in the same order and each value is the very same
// object; values are not compared by content.
bool SimplePotDictImpl::pot_IsEqual(PotImpl* other) {
    if (!other->IsA()->InheritsFrom(SimplePotDictImpl::ClassRecord()))
        return false;
    SimplePotDictImpl* o = static_cast<SimplePotDictImpl*>(other);
    if (o->keys.count != keys.count)
        return false;
    for (int i = 0; i < keys.count; i++)
        if (o->keys.items[i] != keys.items[i] || o->values.items[i] != values.items[i])
            return false;
    return true;
}

namespace {

// Any fixed order of classes: by the identity of their records.
int ClassOrder(PotImpl* a, PotImpl* b) {
    // Compares the addresses of class records, giving a fixed order within a run but no meaning
    // beyond it.
    uintptr_t x = reinterpret_cast<uintptr_t>(a->IsA());
    uintptr_t y = reinterpret_cast<uintptr_t>(b->IsA());
    return x == y ? 0 : (x < y ? -1 : 1);
}

}  // namespace

// Orders non-dictionaries by class, then dictionaries by key count, then by their values in sorted
// key order, so the insertion order of keys does not matter.
int SimplePotDictImpl::pot_Compare(PotImpl* other) {
    if (!other->IsA()->InheritsFrom(SimplePotDictImpl::ClassRecord()))
        return ClassOrder(this, other);
    SimplePotDictImpl* o = static_cast<SimplePotDictImpl*>(other);
    if (keys.count != o->keys.count)
        return keys.count < o->keys.count ? -1 : 1;
    PotArray sorted(pot_Indices());
    sorted.Sort();
    for (int i = 0; i < sorted.Len(); i++) {
        PotSlot slot(sorted.At(i));
        Pot mine = pot_At(slot);
        // A key this dictionary has but the other lacks reads as a null value there.
        Pot theirs = o->pot_At(slot);
        int order = PotElementOrder(mine.Impl(), theirs.Impl());
        if (order != 0)
            return order < 0 ? -1 : 1;
    }
    return 0;
}

Pot SimplePotDictImpl::CopyWith(bool deep) {
    // The static cast requires the factory to return a SimplePotDictImpl.
    PotDict copy(PotImplFactory::Instance()->MakeDict());
    SimplePotDictImpl* target = static_cast<SimplePotDictImpl*>(copy.Impl());
    for (int i = 0; i < keys.count; i++) {
        Pot value(values.items[i]);
        // Appending keys in order keeps position i for key i, which the store on the next line
        // relies on.
        target->AppendKey(keys.items[i]);
        target->pot_AtPut(i, deep ? value.DeepCopy() : value);
    }
    return copy;
}

Pot SimplePotDictImpl::pot_Copy() { return CopyWith(false); }
Pot SimplePotDictImpl::pot_DeepCopy() { return CopyWith(true); }
// Neither method has anything to do for a dictionary.
void SimplePotDictImpl::pot_FreeContents() {}
void SimplePotDictImpl::CollectParts(ET_Collection*) {}

// --- frame descriptors ---

SimplePotFrameDescImpl::SimplePotFrameDescImpl(ProtoTag p) : SimplePotDictImpl(p), name(PotString()) {}
// The name is kept as a string and is what frames of this descriptor report as their type name.
SimplePotFrameDescImpl::SimplePotFrameDescImpl(const Pot& name) : name(PotString(name)) {}
SimplePotFrameDescImpl::~SimplePotFrameDescImpl() { name = Pot(); }

int SimplePotFrameDescImpl::pot_Type() { return ePotFrameDesc; }
Pot SimplePotFrameDescImpl::pot_TypeName() { return name; }
// Descriptors are shared by their frames, so both copies return the same descriptor.
Pot SimplePotFrameDescImpl::pot_Copy() { return Pot(this); }
Pot SimplePotFrameDescImpl::pot_DeepCopy() { return Pot(this); }

// --- frames ---

SimplePotFrameImpl::SimplePotFrameImpl(RefCounted* context, SimplePotFrameDescImpl* desc) : desc(desc) {
    // Frames hold a reference to their context and to their descriptor, both dropped in the
    // destructor.
    RefCounted::Assign(&this->context, context);
    if (desc) {
        desc->pot_Ref();
        // Values start as one null slot per slot the descriptor has now; keys added later make the
        // descriptor longer than this list.
        values.Resize(desc->pot_SlotCount());
    }
}

SimplePotFrameImpl::~SimplePotFrameImpl() {
    if (context)
        RefCounted::Unref(context);
    context = nullptr;
    if (desc)
        desc->pot_Unref();
    desc = nullptr;
    values.ReleaseAll();
    values.Free();
}

void SimplePotFrameImpl::Announce(PotFrameContextHook hook) {
    // A frame without a context, or a hook left unset, announces nothing.
    if (context == nullptr || hook == nullptr)
        return;
    // The count is raised for the announcement, so that the frame handle it
    // passes does not delete the frame when it goes.
    refCount++;
    {
        // The handle lives in an inner block so it is gone before the count is lowered again.
        Pot frame(this, ePotFrame);
        hook(context, frame);
    }
    refCount--;
}

// Called after a frame is complete so the context's enroll hook sees its values.
void SimplePotFrameImpl::Enroll() { Announce(gFrameHooks.enroll); }

void SimplePotFrameImpl::pot_DeleteAtZero() {
    // Runs with the count at zero, and Announce lifts it to one for the hook's duration, so the
    // remove hook still gets a live frame.
    Announce(gFrameHooks.remove);
    delete this;
}

int SimplePotFrameImpl::pot_Type() { return ePotFrame; }
Pot SimplePotFrameImpl::pot_TypeName() { return desc ? desc->pot_TypeName() : PotString(); }

PotImpl* SimplePotFrameImpl::pot_ConvertTo(int type) {
    // Asked for a descriptor, a frame hands out its own.
    if (type == ePotFrameDesc && desc)
        return desc;
    return PotAssocImpl::pot_ConvertTo(type);
}

// Frames have no keys of their own: positions, keys and slot count all come from the descriptor,
// and a frame without one has none.
int SimplePotFrameImpl::pot_Slot2Pos(const PotSlot& slot) { return desc ? desc->pot_Slot2Pos(slot) : -1; }
Pot SimplePotFrameImpl::pot_Indices() { return desc ? desc->pot_Indices() : Pot(); }
int SimplePotFrameImpl::pot_SlotCount() { return desc ? desc->pot_SlotCount() : 0; }

Pot SimplePotFrameImpl::At(int slot) {
    // A descriptor position past this frame's values reads as null, as happens after another frame
    // added a key.
    if (slot < 0 || slot >= values.count)
        return Pot();
    return Pot(values.items[slot]);
}

void SimplePotFrameImpl::pot_AtSlotPut(const PotSlot& slot, const Pot& value) {
    if (desc == nullptr)
        return;
    int position = desc->pot_Slot2Pos(slot);
    // An unknown key is added to the shared descriptor, so every frame of that descriptor gains
    // the slot.
    if (position == -1)
        position = desc->AddKey(slot.Key());
    PotImpl* object = value.Impl();
    if (object)
        object->pot_Ref();
    if (values.count < position + 1)
        values.Resize(position + 1);
    if (PotImpl* old = values.items[position])
        old->pot_Unref();
    values.items[position] = object;
}

// Removing only stores null; the key stays in the shared descriptor.
void SimplePotFrameImpl::pot_RemoveSlot(const PotSlot& slot) { pot_AtSlotPut(slot, Pot()); }

int SimplePotFrameImpl::pot_Compare(PotImpl* other) {
    if (!other->IsA()->InheritsFrom(SimplePotFrameImpl::ClassRecord()))
        return ClassOrder(this, other);
    SimplePotFrameImpl* o = static_cast<SimplePotFrameImpl*>(other);
    // Frames of different descriptors are ordered by type name alone.
    if (o->desc != desc)
        return pot_TypeName().Compare(o->pot_TypeName());
    int n = values.count > o->values.count ? values.count : o->values.count;
    for (int i = 0; i < n; i++) {
        // The shorter values list is treated as padded with nulls, so missing trailing slots
        // compare like null ones.
        PotImpl* mine = i < values.count ? values.items[i] : nullptr;
        PotImpl* theirs = i < o->values.count ? o->values.items[i] : nullptr;
        int order = PotElementOrder(mine, theirs);
        if (order != 0)
            return order < 0 ? -1 : 1;
    }
    return 0;
}

Pot SimplePotFrameImpl::CopyWith(bool deep) {
    // The copy shares the context and descriptor; holding it in result first keeps it alive and
    // frees it if later steps end early.
    SimplePotFrameImpl* copy = new SimplePotFrameImpl(context, desc);
    Pot result(copy);
    // Sized to this frame's values, which may be fewer than the descriptor's slots set by the
    // constructor.
    copy->values.Resize(values.count);
    for (int i = 0; i < values.count; i++) {
        Pot value(values.items[i]);
        Pot stored = deep ? value.DeepCopy() : value;
        if (PotImpl* object = stored.Impl()) {
            object->pot_Ref();
            copy->values.items[i] = object;
        }
    }
    // The copy is enrolled only once all its values are in place.
    copy->Enroll();
    return result;
}

Pot SimplePotFrameImpl::pot_Copy() { return CopyWith(false); }
Pot SimplePotFrameImpl::pot_DeepCopy() { return CopyWith(true); }
