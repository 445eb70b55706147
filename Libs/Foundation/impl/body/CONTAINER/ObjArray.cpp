// ET_ObjArray: a sparse array of object slots with a lower bound.

#include <cstring>

#include "CLib.h"
#include "ObjArray.h"
#include "Stream.h"

ET_DEFINE_CLASS(ET_ObjArray, ET_SeqCollection, "Libs/Foundation/impl/body/CONTAINER/ObjArray",
                "Libs/Foundation/impl/public/ObjArray", __LINE__, 9, false)

static const char* const kOutOfBounds = "out of bounds %d size %d in 0x%lx";

// Turns the object's address into the integer printed by the %lx in error messages.
static unsigned long AddressOf(const void* p) { return static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(p)); }

ET_ObjArray::ET_ObjArray(int size, int lower) : lowerBound(lower)
{
    // A non-positive size becomes 10, and every slot counts toward count: ET_ObjArray(5, 1) has
    // count 5 with indices 1..5, all empty.
    if (size <= 0) size = 10;
    Reallocate(size);
    count = size;
}

ET_ObjArray::~ET_ObjArray()
{
    ZeroFilledFree(items);
    items = nullptr;
}

void ET_ObjArray::CloneStateFrom(const ET_ObjArray& src)
{
    // The source's buffer is not freed here; a new one is allocated and the element pointers are
    // copied, so both arrays share the same elements.
    items = nullptr;
    count = 0;
    lowerBound = src.lowerBound;
    if (src.count > 0 && src.items) {
        Reallocate(src.count);
        std::memcpy(items, src.items, sizeof(Object*) * size_t(src.count));
        count = src.count;
    }
}

void ET_ObjArray::Reallocate(int n)
{
    // New slots are cleared.
    Object** grown = static_cast<Object**>(ZeroFilledRealloc(items, sizeof(Object*) * size_t(n > 0 ? n : 1)));
    // When items was null, every slot is fresh; otherwise only those from count up are new. This
    // leaves count unchanged, so callers set it afterwards.
    for (int i = items ? count : 0; i < n; i++) grown[i] = nullptr;
    items = grown;
}

void ET_ObjArray::InitNew()
{
    // After InitNew there are 16 allocated slots but count is 0 and the lower bound is 0.
    ZeroFilledFree(items);
    items = nullptr;
    Reallocate(16);
    count = 0;
    lowerBound = 0;
}

void ET_ObjArray::Expand(int n)
{
    if (n < 0) {
        Error("Expand", "newSize < 0");
        return;
    }
    if (n == count) return;
    // Shrinking fails if it would drop a filled slot. With count 10 and slot 7 filled, Expand(5)
    // reports an error and changes nothing.
    for (int i = n; i < count; i++) {
        if (items[i]) {
            Error("Expand", "expand would cut off nonempty entries at %d", i);
            return;
        }
    }
    if (n > count) {
        int old = count;
        Object** grown = static_cast<Object**>(ZeroFilledRealloc(items, sizeof(Object*) * size_t(n)));
        for (int i = items ? old : 0; i < n; i++) grown[i] = nullptr;
        items = grown;
    }
    // Shrinking only lowers count and keeps the allocation, whose slots beyond n are already null.
    count = n;
}

bool ET_ObjArray::IndexOk(const char* method, int i) const
{
    // Indices are external: with lowerBound 1 and count 10, only 1..10 pass. The long keeps i -
    // lowerBound from overflowing.
    long slot = long(i) - lowerBound;
    if (items && slot >= 0 && slot < count) return true;
    Error(method, kOutOfBounds, i, count, AddressOf(this));
    return false;
}

Object* ET_ObjArray::AtPut(int i, Object* x)
{
    if (!IndexOk("AtPut", i)) return nullptr;
    Object*& slot = items[i - lowerBound];
    Object* old = slot;
    slot = x;
    NotifyChanged();
    // The previous occupant, possibly null, goes back to the caller, who still owns it.
    return old;
}

void ET_ObjArray::AtPutAndExpand(int i, Object* x)
{
    long slot = long(i) - lowerBound;
    if (slot < 0) {
        Error("AtPutAndExpand", "out of bounds at %d in %lx", i, AddressOf(this));
        return;
    }
    if (!items) {
        Reallocate(10);
        count = 10;
    }
    if (slot >= count) {
        int grow = GrowBy(count);
        // Grows to at least slot + 1 or GrowBy(count), whichever is larger. With count 10 and slot
        // 25, that is Expand(max(26, GrowBy(10))).
        Expand(int(slot + 1 > grow ? slot + 1 : grow));
    }
    items[slot] = x;
    NotifyChanged();
}

// Uses pointer identity, not IsEqual. A match returns its external index; otherwise x goes into
// the first empty slot, or just past the old end after growing.
int ET_ObjArray::IndexOfOrAdd(Object* x)
{
    if (!items) {
        Reallocate(10);
        count = 10;
    }
    int firstEmpty = -1;
    for (int i = 0; i < count; i++) {
        if (items[i] == x) return i + lowerBound;
        if (!items[i] && firstEmpty < 0) firstEmpty = i;
    }
    if (firstEmpty < 0) {
        firstEmpty = count;
        Expand(GrowBy(count));
    }
    items[firstEmpty] = x;
    return firstEmpty + lowerBound;
}

Object** ET_ObjArray::operator[](int i)
{
    if (!IndexOk("operator[]", i)) return nullptr;
    // Returns the slot's address so the caller can write into it; null on a bad index.
    return &items[i - lowerBound];
}

Object* ET_ObjArray::Add(Object* x)
{
    if (!items) {
        Reallocate(10);
        count = 10;
    }
    int slot = -1;
    // Reached only when count is 0 with items allocated, as after InitNew or FreeAll.
    if (count < 1) {
        Expand(GrowBy(count));
        slot = 0;
    } else {
        for (int i = 0; i < count && slot < 0; i++)
            if (!items[i]) slot = i;
        if (slot < 0) {
            slot = count;
            Expand(GrowBy(count));
        }
    }
    items[slot] = x;
    NotifyChanged();
    // Add always returns null, even when it had to grow the array.
    return nullptr;
}

Object* ET_ObjArray::Remove(Object* x)
{
    for (int i = 0; i < count; i++) {
        // This is the stored element's IsEqual applied to x. Only the first match is cleared, and
        // no later slot shifts down.
        if (items[i] && items[i]->IsEqual(x)) {
            Object* old = items[i];
            items[i] = nullptr;
            NotifyChanged();
            return old;
        }
    }
    return nullptr;
}

Object* ET_ObjArray::RemovePtr(Object* x)
{
    for (int i = 0; i < count; i++) {
        // Identity only, and the result is x itself.
        if (items[i] && items[i] == x) {
            items[i] = nullptr;
            NotifyChanged();
            return x;
        }
    }
    return nullptr;
}

Object* ET_ObjArray::RemoveAt(int i)
{
    if (!IndexOk("RemoveAt", i)) return nullptr;
    Object* old = items[i - lowerBound];
    items[i - lowerBound] = nullptr;
    NotifyChanged();
    return old;
}

Object* ET_ObjArray::At(int i)
{
    if (!IndexOk("At", i)) return nullptr;
    return items[i - lowerBound];
}

int ET_ObjArray::IndexOf(Object* x)
{
    if (!x) return -1;
    for (int i = 0; i < count; i++)
        if (items[i] && x->IsEqual(items[i])) return i + lowerBound;
    return -1;
}

int ET_ObjArray::IndexOfPtr(Object* x)
{
    for (int i = 0; i < count; i++)
        if (items[i] == x) return i + lowerBound;
    return -1;
}

Object* ET_ObjArray::primAt(int i)
{
    // The i-th element of a walk, which skips empty slots.
    for (int s = 0; s < count; s++)
        if (items[s] && i-- == 0) return items[s];
    return nullptr;
}

void ET_ObjArray::FreeAll()
{
    for (int i = 0; i < count; i++) {
        Object* e = items[i];
        if (!e) continue;
        e->FreeAll();
        // The slot is checked again because e->FreeAll may already have cleared it through this
        // array.
        if (items[i] == e) {
            items[i] = nullptr;
            delete e;
        }
    }
    // The buffer is kept, but count drops to 0.
    count = 0;
}

unsigned ET_ObjArray::Hash() const
{
    ContainerWalk walk;
    // Nesting too deep hashes as 0. XOR makes the hash independent of slot order.
    if (walk.TooDeep()) return 0;
    unsigned h = 0;
    for (int i = 0; i < count; i++)
        if (items[i]) h ^= items[i]->Hash();
    return h;
}

bool ET_ObjArray::IsEqual(const Object* other) const
{
    if (!other || !other->IsA()->InheritsFrom(ClassRecord())) return false;
    const ET_ObjArray* o = static_cast<const ET_ObjArray*>(other);
    // Arrays with a different count or lower bound are never equal. An empty slot matches only
    // another empty slot.
    if (o->count != count || o->lowerBound != lowerBound) return false;
    if (o == this) return true;
    ContainerWalk walk;
    if (walk.TooDeep()) return false;
    for (int i = 0; i < count; i++) {
        Object* a = items[i];
        Object* b = o->items[i];
        if (!a || !b) {
            if (a != b) return false;
        } else if (!a->IsEqual(b)) {
            return false;
        }
    }
    return true;
}

int ET_ObjArray::Compare(const Object*) const
{
    MayNotUse("Compare");
    // Ordering arrays is refused; -2 is the value returned after the error.
    return -2;
}

OStream& ET_ObjArray::PrintOn(OStream& os)
{
    Object::PrintOn(os);
    os << count << ' ';
    for (int i = 0; i < count; i++) {
        // Empty slots are stored too, so the count written matches the slots that follow.
        StorePtr(items[i], os);
        os << ' ';
    }
    return os << '\n';
}

IStream& ET_ObjArray::ReadFrom(IStream& is)
{
    Object::ReadFrom(is);
    int n = 0;
    is >> n;
    ZeroFilledFree(items);
    items = nullptr;
    count = 0;
    // The slots grow as references arrive: a size from the stream is not
    // trusted with an allocation of its own.
    Reallocate(n > 0 && n < 1024 ? n : 16);
    // Reallocate leaves count alone, so it is reset here and then raised as each slot is filled.
    count = 0;
    for (int i = 0; i < n && is; i++) {
        Object* x = nullptr;
        Object::LoadPtr(is, &x, Object::ClassRecord());
        if (!is) break;
        AtPutAndExpand(i + lowerBound, x);
        // AtPutAndExpand may have grown count past i + 1; this only raises it.
        if (count < i + 1) count = i + 1;
    }
    // A failed stream leaves the slots read so far; the size is at least
    // what was asked only when every reference arrived.
    if (is && count < n) Expand(n);
    return is;
}

Iterator* ET_ObjArray::MakeIterator(bool forward)
{
    // Only forward iteration exists; a reverse request gives an error and null.
    if (!forward) {
        Error("MakeIterator", "no reversed iterator");
        return nullptr;
    }
    return new ObjArrayIter(this);
}

Object* ObjArrayIter::operator()()
{
    if (!array) return nullptr;
    while (position < array->count) {
        Object* e = array->items[position++];
        // Empty slots are passed over; position always moves past them.
        if (e) return e;
    }
    return nullptr;
}

void ET_ObjArray::Sort(int upTo)
{
    // upTo is an external index bound: with lowerBound 1 and upTo 6, the first five slots are
    // sorted.
    int n = upTo - lowerBound;
    if (n > count) n = count;
    if (n <= 1 || !items) return;
    CLib::QSort(items, size_t(n), sizeof(Object*), ObjPtrCompare);
}

int ET_ObjArray::BinarySearch(Object* key, int upTo)
{
    if (!key || !items) return -1;
    int n = upTo - lowerBound;
    if (n > count) n = count;
    int lo = 0, hi = n - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        Object* e = items[mid];
        int c = e ? e->Compare(key) : 0;
        if (c == 0) return mid + lowerBound;
        // A negative Compare means the element sorts before the key, so the search goes right. The
        // result is an external index.
        if (c < 0) lo = mid + 1;
        else hi = mid - 1;
    }
    return -1;
}
